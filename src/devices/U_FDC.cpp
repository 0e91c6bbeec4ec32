// Placeholder: hook points only.
#include "devices/U_FDC.h"

void FdcInit() {}
void FdcPowerOn() {}
void FdcReset() {}
void FdcDone() {}
void FdcTerminalCount(bool) {}
void FdcInfo(TInfoList&) {}
void FdcSaveState(TLista&) {}
void FdcLoadState(const TLista&) {}
void FdcDiscRemoved(int) {}
