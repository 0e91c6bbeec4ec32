// The serial mouse: Mouse Systems packets on serial port 0, once per frame.
#include <gtest/gtest.h>

#include <vector>

#include "core/U_PCW.h"
#include "devices/U_Raton.h"
#include "devices/U_Serie.h"
#include "host/U_Entradas.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"

namespace {

using Bytes = std::vector<uint8_t>;

class MouseTest : public MachineTest {
 protected:
  void SetUp() override {
    MouseState = {};
    MachineTest::SetUp();
    WritePort(0x22, 0x01);  // receive buffer on
    WritePort(0x21, 0x01);  // received-data interrupt on
  }
  static void Move(int32_t dx, int32_t dy, uint8_t left = 0, uint8_t right = 0, uint8_t middle = 0) {
    MouseState = {dx, dy, left, right, middle};
    MouseFrame();
  }
  // Everything waiting in port 0's receive buffer.
  static Bytes Received() {
    Bytes out;
    while (ReadPort(0x25) & 0x01) out.push_back(ReadPort(0x20));
    return out;
  }
};

TEST_F(MouseTest, MovingRightAndDownWithTheLeftButtonSendsOnePacket) {
  Move(3, 2, 1);
  EXPECT_EQ(ReadPort(0x22), 0x06);
  EXPECT_EQ(ReadPort(0xF8) & (IRQ_Serial0 | IRQ_Serial1), IRQ_Serial0);
  Bytes packet;
  for (int i = 0; i < 5; i++) packet.push_back(ReadPort(0x20));
  EXPECT_EQ(packet, (Bytes{0x83, 0x03, 0xFE, 0x00, 0x00}));
  EXPECT_EQ(ReadPort(0x22), 0x01);
  EXPECT_EQ(ReadPort(0xF8) & IRQ_Serial0, 0);
  EXPECT_EQ(ReadPort(0x20), 0xFF);
}

TEST_F(MouseTest, TheSensitivityShiftsEachMovementArithmetically) {
  struct Case {
    uint32_t sensitivity;
    int32_t dx, dy;
    Bytes sent;
  };
  const Case cases[] = {
      {2, 3, 0, {}},                                   // too small to count
      {2, -3, 0, {0x87, 0xFF, 0x00, 0x00, 0x00}},      // left stays -1
      {2, 8, -5, {0x87, 0x02, 0x02, 0x00, 0x00}},      // up is positive
      {0, 200, -300, {0x87, 0x7F, 0x7F, 0x00, 0x00}},  // held at the largest a byte carries
      {0, -128, 128, {0x87, 0x81, 0x81, 0x00, 0x00}},
      {4, 33, 0, {0x87, 0x02, 0x00, 0x00, 0x00}},
      {9, 33, 0, {0x87, 0x02, 0x00, 0x00, 0x00}},  // beyond 4 counts as 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sensitivity << " " << c.dx << "," << c.dy);
    CfgEMU.Mouse = c.sensitivity;
    Move(c.dx, c.dy);
    EXPECT_EQ(Received(), c.sent);
  }
}

TEST_F(MouseTest, EachButtonChangeSendsAPacketAndStillnessSendsNothing) {
  struct Step {
    uint8_t left, right, middle;
    Bytes sent;
  };
  const Step steps[] = {
      {1, 0, 0, {0x83, 0, 0, 0, 0}}, {0, 0, 0, {0x87, 0, 0, 0, 0}}, {0, 0, 0, {}},
      {0, 1, 0, {0x86, 0, 0, 0, 0}}, {0, 1, 1, {0x84, 0, 0, 0, 0}}, {0, 1, 1, {}},
      {1, 1, 1, {0x80, 0, 0, 0, 0}},
  };
  for (const Step& s : steps) {
    Move(0, 0, s.left, s.right, s.middle);
    EXPECT_EQ(Received(), s.sent);
  }
}

TEST_F(MouseTest, WithTheBufferOffOrTooFullTheMovementIsDropped) {
  WritePort(0x22, 0x00);
  Move(5, 0, 1);
  EXPECT_EQ(SerialPorts[0].RxCount, 0u);
  EXPECT_EQ(ReadPort(0x20), 0xFF);
  EXPECT_EQ(LastMouseHeader, 0x87);  // the press is sent once the buffer is on
  WritePort(0x22, 0x01);
  Move(0, 0, 1);
  EXPECT_EQ(Received(), (Bytes{0x83, 0, 0, 0, 0}));

  // Two packets fill the buffer to 10: the third frame's movement is lost,
  // not added to a later packet.
  Move(1, 0, 1);
  Move(2, 0, 1);
  Move(4, 0, 1);
  Move(0, 0, 1);
  EXPECT_EQ(Received(), (Bytes{0x83, 1, 0, 0, 0, 0x83, 2, 0, 0, 0}));
}

TEST_F(MouseTest, ThePowerOnSetsTheLastHeaderToNoButton) {
  Move(0, 0, 1);
  Received();
  MouseState = {};
  PowerOn();
  WritePort(0x22, 0x01);
  MouseFrame();
  EXPECT_TRUE(Received().empty());
}

}  // namespace
