// Placeholder: hook points only.
#include "devices/U_Paralelo.h"

void ParallelPowerOn() {}
void ParallelReset() {}
