// Placeholder: hook points only.
#include "devices/U_Dktronics.h"

void AyInit() {}
void AyFrameStart() {}
void AyFrameEnd() {}
void AyInfo(TInfoList&) {}
void AySaveState(TLista&) {}
void AyLoadState(const TLista&) {}
