// The two serial ports: the register file, the receive buffer and its
// interrupt, the power button and the snapshot keys.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/U_PCW.h"
#include "devices/U_Serie.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Lista.h"
#include "support/TestMachine.h"

namespace {

// Register r of serial port `port` as an I/O address.
constexpr uint16_t Reg(int port, int r) { return static_cast<uint16_t>(0x20 + port * 8 + r); }

class SerialTest : public MachineTest {};

TEST_F(SerialTest, ResetLeavesBothPortsClearWithThePowerButtonReleased) {
  WritePort(Reg(0, 7), 0x55);
  WritePort(Reg(1, 6), 0x00);
  SerialReceive(0, 1);
  MachineReset();
  for (int port = 0; port < 2; port++) {
    SCOPED_TRACE(port);
    EXPECT_EQ(ReadPort(Reg(port, 1)), 0x00);
    EXPECT_EQ(ReadPort(Reg(port, 2)), 0x01);
    EXPECT_EQ(ReadPort(Reg(port, 5)), 0x60);
    EXPECT_EQ(ReadPort(Reg(port, 7)), 0x00);
    EXPECT_EQ(SerialPorts[port].RxCount, 0u);
  }
  EXPECT_EQ(ReadPort(Reg(0, 6)), 0x00);
  EXPECT_EQ(ReadPort(Reg(1, 6)), 0x40);
}

TEST_F(SerialTest, ReceivedBytesAreReadInOrderAndRaiseTheEnabledInterrupt) {
  WritePort(Reg(1, 2), 0x01);
  SerialReceive(1, 0x11);
  EXPECT_EQ(ReadPort(Reg(1, 2)), 0x01);  // interrupt not enabled
  WritePort(Reg(1, 1), 0xF1);
  EXPECT_EQ(ReadPort(Reg(1, 1)), 0x01);  // IER keeps its low 4 bits
  EXPECT_EQ(ReadPort(Reg(1, 2)), 0x01);  // an enable alone changes nothing
  EXPECT_EQ(GA.InterruptStatus & IRQ_Serial1, 0);
  SerialReceive(1, 0x22);
  EXPECT_EQ(ReadPort(Reg(1, 2)), 0x06);  // the next buffer change does
  EXPECT_EQ(GA.InterruptStatus & (IRQ_Serial0 | IRQ_Serial1), IRQ_Serial1);
  EXPECT_EQ(ReadPort(Reg(1, 5)), 0x61);
  EXPECT_EQ(ReadPort(Reg(1, 0)), 0x11);
  EXPECT_EQ(ReadPort(Reg(1, 2)), 0x06);
  EXPECT_EQ(ReadPort(Reg(1, 0)), 0x22);
  EXPECT_EQ(ReadPort(Reg(1, 2)), 0x01);
  EXPECT_EQ(GA.InterruptStatus & IRQ_Serial1, 0);
  EXPECT_EQ(ReadPort(Reg(1, 5)), 0x60);
  EXPECT_EQ(ReadPort(Reg(1, 0)), 0xFF);  // empty
}

TEST_F(SerialTest, TheReceiveBufferHoldsFifteenBytesAndLosesTheRest) {
  WritePort(Reg(0, 2), 0x01);
  for (int i = 0; i < 20; i++) SerialReceive(0, static_cast<uint8_t>(i));
  EXPECT_EQ(SerialPorts[0].RxCount, 15u);
  EXPECT_EQ(SerialPorts[0].LSR, 0x63);  // data, more than 14, transmitter empty
  EXPECT_FALSE(SerialCanReceive());
  for (int i = 0; i < 15; i++) EXPECT_EQ(ReadPort(Reg(0, 0)), i);
  EXPECT_EQ(ReadPort(Reg(0, 0)), 0xFF);
}

TEST_F(SerialTest, ADisabledReceiveBufferTakesNothingAndReadsFF) {
  WritePort(Reg(0, 2), 0x00);
  SerialReceive(0, 0x42);
  EXPECT_EQ(SerialPorts[0].RxCount, 0u);
  EXPECT_EQ(ReadPort(Reg(0, 0)), 0xFF);
  EXPECT_FALSE(SerialCanReceive());
  WritePort(Reg(0, 2), 0x01);
  EXPECT_TRUE(SerialCanReceive());
}

TEST_F(SerialTest, FifoControlBit1EmptiesTheReceiveBufferAndBit2TheTransmitCount) {
  WritePort(Reg(0, 2), 0x01);
  WritePort(Reg(0, 1), 0x01);
  for (uint8_t b : {0x83, 0x03, 0xFE, 0x00, 0x00}) SerialReceive(0, b);
  WritePort(Reg(0, 2), 0x05);
  EXPECT_EQ(SerialPorts[0].RxCount, 5u);
  EXPECT_EQ(ReadPort(Reg(0, 2)), 0x06);
  EXPECT_EQ(ReadPort(Reg(0, 0)), 0x83);
  WritePort(Reg(0, 2), 0x03);
  EXPECT_EQ(SerialPorts[0].RxCount, 0u);
  EXPECT_EQ(ReadPort(Reg(0, 2)), 0x01);
  EXPECT_EQ(ReadPort(Reg(0, 0)), 0xFF);

  // Transmitted bytes are counted while the transmit buffer is on, 15 at most;
  // the line status still reads the transmitter empty.
  for (int i = 0; i < 20; i++) WritePort(Reg(0, 0), 0x41);
  EXPECT_EQ(SerialPorts[0].TxCount, 15u);
  EXPECT_EQ(SerialPorts[0].LSR & 0x20, 0);
  EXPECT_EQ(ReadPort(Reg(0, 5)), 0x60);
  WritePort(Reg(0, 2), 0x05);
  EXPECT_EQ(SerialPorts[0].TxCount, 0u);
  EXPECT_EQ(SerialPorts[0].LSR, 0x60);
  WritePort(Reg(0, 2), 0x01);  // transmit buffer off: nothing is counted
  WritePort(Reg(0, 0), 0x41);
  EXPECT_EQ(SerialPorts[0].TxCount, 0u);
}

TEST_F(SerialTest, TheDivisorLatchTakesRegisters0And1WhileLcrBit7IsSet) {
  WritePort(Reg(0, 2), 0x01);
  WritePort(Reg(0, 1), 0x01);
  SerialReceive(0, 0x5A);
  WritePort(Reg(0, 3), 0x80);
  WritePort(Reg(0, 0), 0x0C);
  WritePort(Reg(0, 1), 0x00);
  EXPECT_EQ(ReadPort(Reg(0, 0)), 0x0C);
  EXPECT_EQ(ReadPort(Reg(0, 1)), 0x00);
  EXPECT_EQ(SerialPorts[0].RxCount, 1u);  // the buffer was not read
  EXPECT_EQ(SerialPorts[0].IER, 0x01);
  WritePort(Reg(0, 3), 0x03);
  EXPECT_EQ(ReadPort(Reg(0, 3)), 0x03);
  EXPECT_EQ(ReadPort(Reg(0, 1)), 0x01);
  EXPECT_EQ(ReadPort(Reg(0, 0)), 0x5A);
  EXPECT_EQ(SerialPorts[0].DLL, 0x0C);
}

TEST_F(SerialTest, OtherRegistersStoreWhatIsWritten) {
  WritePort(Reg(1, 4), 0xFF);
  EXPECT_EQ(ReadPort(Reg(1, 4)), 0x1F);
  WritePort(Reg(1, 7), 0xA5);
  EXPECT_EQ(ReadPort(Reg(1, 7)), 0xA5);
  WritePort(Reg(1, 5), 0x00);  // overwrites the line summary; reads do not show it
  EXPECT_EQ(SerialPorts[1].LSR, 0x00);
  EXPECT_EQ(ReadPort(Reg(1, 5)), 0x60);
  WritePort(Reg(1, 6), 0x9B);
  EXPECT_EQ(ReadPort(Reg(1, 6)), 0x9B);
  WritePort(Reg(1, 2), 0xC7);  // IIR reads the identification, not FCR
  EXPECT_EQ(ReadPort(Reg(1, 2)), 0x01);
  EXPECT_EQ(SerialPorts[1].FCR, 0xC7);
  EXPECT_EQ(ReadPort(0x1F2F), 0xA5);  // the high address byte does not matter
}

TEST_F(SerialTest, ThePowerButtonClearsPort1MsrBit6WhilePressed) {
  EXPECT_EQ(ReadPort(Reg(1, 6)), 0x40);
  PowerButton(true);
  EXPECT_EQ(ReadPort(Reg(1, 6)), 0x00);
  EXPECT_EQ(ReadPort(Reg(0, 6)), 0x00);
  PowerButton(false);
  EXPECT_EQ(ReadPort(Reg(1, 6)), 0x40);
  WritePort(Reg(1, 6), 0x83);  // other bits stay as written
  PowerButton(false);
  EXPECT_EQ(ReadPort(Reg(1, 6)), 0xC3);
  PowerButton(true);
  EXPECT_EQ(ReadPort(Reg(1, 6)), 0x83);
}

TEST_F(SerialTest, SnapshotKeysRoundTripAndTheInterruptIsRecomputed) {
  WritePort(Reg(0, 2), 0x01);
  WritePort(Reg(0, 1), 0x01);
  SerialReceive(0, 0x87);  // IIR 6 is stored, but the buffer is not
  WritePort(Reg(0, 3), 0x83);
  WritePort(Reg(0, 0), 0x0C);
  WritePort(Reg(1, 7), 0xEE);
  PowerButton(true);
  TLista list;
  SerialSaveState(list);
  EXPECT_EQ(list.Value("Se0_03"), "6");
  EXPECT_EQ(list.Value("Se0_0A"), "12");
  EXPECT_EQ(list.Value("Se1_08"), "0");
  EXPECT_EQ(list.Value("Se1_09"), "238");
  EXPECT_FALSE(list.Has("Se0_0C"));

  MachineReset();
  GA.InterruptStatus = IRQ_Serial0;
  SerialLoadState(list);
  EXPECT_EQ(SerialPorts[0].RxCount, 0u);
  EXPECT_EQ(ReadPort(Reg(0, 2)), 0x01);
  EXPECT_EQ(GA.InterruptStatus & IRQ_Serial0, 0);
  EXPECT_EQ(SerialPorts[0].DLL, 0x0C);
  EXPECT_EQ(SerialPorts[0].LCR, 0x83);
  EXPECT_EQ(SerialPorts[1].SCR, 0xEE);
  EXPECT_EQ(ReadPort(Reg(1, 6)), 0x00);

  // Loaded over waiting bytes (a trial load, say), the buffers stay and the
  // identification follows them.
  WritePort(Reg(0, 3), 0x03);
  SerialReceive(0, 0x42);
  list.SetValue("Se0_03", "1");
  GA.InterruptStatus = 0;
  SerialLoadState(list);
  EXPECT_EQ(ReadPort(Reg(0, 2)), 0x06);
  EXPECT_EQ(GA.InterruptStatus, IRQ_Serial0);
  WritePort(Reg(0, 3), 0x03);
  EXPECT_EQ(ReadPort(Reg(0, 0)), 0x42);
}

TEST_F(SerialTest, ABadSnapshotKeyIsNamedAndChangesNothing) {
  TLista good;
  SerialSaveState(good);
  struct Case {
    std::string key, value, message;
  };
  const Case cases[] = {
      {"Se1_0B", "", "Se1_0B"},     // missing
      {"Se0_05", "x", "Se0_05"},    // not a number
      {"Se1_00", "256", "Se1_00"},  // not a byte
      {"Se0_0A", "-1", "Se0_0A"},
  };
  WritePort(Reg(0, 7), 0x77);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TLista bad = good;
    if (c.value.empty())
      bad.Remove(c.key);
    else
      bad.SetValue(c.key, c.value);
    for (auto load : {SerialCheckState, SerialLoadState}) {
      try {
        load(bad);
        ADD_FAILURE() << "no error";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(ReadPort(Reg(0, 7)), 0x77);
  }
}

}  // namespace
