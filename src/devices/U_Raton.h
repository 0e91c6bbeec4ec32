// The serial mouse on port 0 (Mouse Systems packets).
//
// Once per frame the host mouse's movement and buttons become one 5-byte
// packet: a header 1000 0LMR (a button's bit clear while it is pressed), the
// horizontal movement (positive = right), the vertical movement (positive =
// up) and a second pair of movements that is always zero.
#pragma once

#include <cstdint>

constexpr uint8_t MouseIdleHeader = 0x87;  // no button pressed
// Header of the last packet sent.
extern uint8_t LastMouseHeader;

void MouseReset();
void MouseFrame();
