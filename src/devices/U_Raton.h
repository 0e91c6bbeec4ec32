// The serial mouse on port 0 (Mouse Systems packets).
#pragma once

void MouseReset();
void MouseFrame();
