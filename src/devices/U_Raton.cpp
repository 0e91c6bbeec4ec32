#include "devices/U_Raton.h"

#include <algorithm>

#include "devices/U_Serie.h"
#include "core/U_InputRecords.h"
#include "core/U_Cfg.h"

uint8_t LastMouseHeader = MouseIdleHeader;

void MouseReset() { LastMouseHeader = MouseIdleHeader; }

void MouseFrame() {
  // The sensitivity drops that many low bits of each movement (an arithmetic
  // shift: small movements to the left or up stay -1). Beyond 4 it is not a
  // setting of the options.
  int shift = static_cast<int>(std::min<uint32_t>(CfgEMU.Mouse, 4));
  // A packet carries a signed byte a direction: a faster movement is sent as
  // the largest one, never wrapped into the opposite direction.
  int32_t dx = std::clamp(MouseState.dx >> shift, -127, 127);
  int32_t dy = std::clamp(MouseState.dy >> shift, -127, 127);
  uint8_t header = MouseIdleHeader ^ (MouseState.left ? 0x04 : 0) ^ (MouseState.middle ? 0x02 : 0) ^
                   (MouseState.right ? 0x01 : 0);
  if (dx == 0 && dy == 0 && header == LastMouseHeader) return;  // nothing changed
  if (!SerialCanReceive()) return;                              // the movement of this frame is dropped
  LastMouseHeader = header;
  const uint8_t packet[5] = {header, static_cast<uint8_t>(dx), static_cast<uint8_t>(-dy), 0, 0};
  for (uint8_t b : packet) SerialReceive(0, b);
}
