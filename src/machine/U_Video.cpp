// Placeholder video generator.
#include "machine/U_Video.h"

void VideoCatchUp() {}
void VideoReset() {}
uint32_t DisplayOffset() { return 0; }
void RedrawFrame() {}
