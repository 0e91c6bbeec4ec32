// The two 16550-style serial ports (0x20-0x2F).
//
// Port 0 (0x20-0x27) carries the serial mouse; port 1 (0x28-0x2F) has
// nothing on its data lines, but its ring-indicator input (MSR bit 6) is the
// machine's power button. The model covers the receive buffer with its
// received-data interrupt and the register file; transmitted bytes are only
// counted.
#pragma once

#include <cstddef>
#include <cstdint>

class TLista;

// One port. The first 12 bytes are the register record, in the order the
// snapshot keys "Se%d_00" ... "Se%d_0B" store them.
struct TSerialPort {
  uint8_t Zero[2];  // always 0
  uint8_t IER;      // interrupt enable, low 4 bits; bit 0 = received data
  uint8_t IIR;      // 1 = nothing pending, 6 = received data waiting and enabled
  uint8_t FCR;      // as last written: bit 0 receive buffer on, bit 1 transmit buffer on
  uint8_t LCR;      // bit 7 = divisor latch access
  uint8_t MCR;      // low 5 bits, stored only
  uint8_t LSR;      // line summary: bit 0 data, bit 1 more than 14, bit 5 transmit empty, bit 6
  uint8_t MSR;      // modem status; on port 1 bit 6 = power button released
  uint8_t SCR;      // scratch
  uint8_t DLL;      // divisor latch
  uint8_t DLM;
  // The receive buffer is read from the front; the transmit buffer is only counted.
  uint8_t RxBuffer[16];
  uint32_t RxCount;
  uint32_t TxCount;
};
constexpr std::size_t SerialRecordSize = 12;
constexpr uint32_t SerialBufferSize = 15;  // usable places of each buffer
extern TSerialPort SerialPorts[2];

// Port handlers for 0x20-0x2F: port = (address >> 3) AND 1, register = address AND 7.
uint8_t SerialIn(uint16_t port);
void SerialOut(uint16_t port, uint8_t value);

void SerialPowerOn();
void SerialReset();
void SerialSaveState(TLista& list);
// Reads every key before anything changes; then recomputes each port's
// identification and interrupt request from its buffers.
void SerialLoadState(const TLista& list);
// Raises the error SerialLoadState would raise, and changes nothing.
void SerialCheckState(const TLista& list);
// Offers a byte to a port's receive buffer (the mouse uses port 0).
void SerialReceive(int port, uint8_t byte);
// Port 0's receive buffer is enabled and holds fewer than 10 bytes.
bool SerialCanReceive();
// The machine's power button on port 1's modem status (bit 6 clear while
// pressed). The only call made from the interface thread while the machine
// runs: it changes that one bit indivisibly.
void PowerButton(bool pressed);
