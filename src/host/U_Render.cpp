#include "host/U_Render.h"

#include "core/U_GUI.h"

alignas(64) uint32_t FrameBuffer[FrameBufferPixels];

void DeliverFrame() { CopyFrame(); }
void CopyFrame() { GUI->PostNewFrame(); }
