// The IDE interface (ports 0x08-0x0F and 0x11).
#pragma once

#include "core/U_PCW.h"

void IdePowerOn();
void IdeReset();
void IdeDone();
void IdeInfo(TInfoList& list);
