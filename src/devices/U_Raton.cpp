// Placeholder: hook points only.
#include "devices/U_Raton.h"

void MouseReset() {}
void MouseFrame() {}
