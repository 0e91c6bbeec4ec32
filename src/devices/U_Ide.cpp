// Placeholder: hook points only.
#include "devices/U_Ide.h"

void IdePowerOn() {}
void IdeReset() {}
void IdeDone() {}
void IdeInfo(TInfoList&) {}
