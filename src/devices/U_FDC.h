// The floppy disc controller (uPD765 style).
#pragma once

#include "core/U_PCW.h"

class TLista;

void FdcInit();
void FdcPowerOn();
void FdcReset();
void FdcDone();
void FdcTerminalCount(bool level);
void FdcInfo(TInfoList& list);
void FdcSaveState(TLista& list);
void FdcLoadState(const TLista& list);
// A drive is about to lose its disc.
void FdcDiscRemoved(int drive);
