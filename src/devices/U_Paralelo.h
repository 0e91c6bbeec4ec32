// The parallel port (ports 0x38-0x3A).
#pragma once

void ParallelPowerOn();
void ParallelReset();
