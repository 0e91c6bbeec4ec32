// A powered-on machine for benchmarks, in a private program directory.
#pragma once

// Default configuration (1 MB RAM and flash, built-in firmware), stopped.
void BenchPowerOn();
