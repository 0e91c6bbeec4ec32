// The sound and joystick expansion on the parallel port.
#pragma once

#include "core/U_PCW.h"

class TLista;

void AyInit();
void AyFrameStart();
void AyFrameEnd();
void AyInfo(TInfoList& list);
void AySaveState(TLista& list);
void AyLoadState(const TLista& list);
