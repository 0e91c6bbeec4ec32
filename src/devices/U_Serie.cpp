// Placeholder: hook points only.
#include "devices/U_Serie.h"

void SerialPowerOn() {}
void SerialReset() {}
void SerialSaveState(TLista&) {}
void SerialLoadState(const TLista&) {}
void SerialReceive(int, uint8_t) {}
bool SerialCanReceive() { return false; }
void PowerButton(bool) {}
