#include "host/U_Media.h"

void (*VideoRecorderFrame)() = nullptr;
