// Placeholder: hook points only.
#include "devices/U_Teclado.h"

void KeyboardInit() {}
void KeyboardReset() {}
void KeyboardScan() {}
