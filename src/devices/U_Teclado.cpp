// Placeholder: hook points only.
#include "devices/U_Teclado.h"

TKbdRegs KbdRegs;

void KeyboardInit() {}
void KeyboardReset() {}
void KeyboardScan() {}
void KeyboardSend(uint8_t) {}
void KeyboardDeliver() {}
void KeyboardDataRead(bool) {}
void KeyboardCommand() {}
