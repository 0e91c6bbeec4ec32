#include "devices/U_Serie.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>

#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Lista.h"

static_assert(offsetof(TSerialPort, DLM) == SerialRecordSize - 1, "the register record is 12 bytes");

TSerialPort SerialPorts[2];

namespace {

constexpr uint8_t PowerReleased = 0x40;  // port 1's MSR bit 6

uint8_t* Record(TSerialPort& p) { return reinterpret_cast<uint8_t*>(&p); }

// The MSR is the one byte the interface thread writes while the machine
// runs (the power button); every access to it is a single indivisible one.
std::atomic_ref<uint8_t> Msr(TSerialPort& p) { return std::atomic_ref<uint8_t>(p.MSR); }

std::string KeyPrefix(int port) { return "Se" + std::to_string(port) + "_"; }

void UpdateInterrupt(int port) {
  const TSerialPort& p = SerialPorts[port];
  bool requested = (p.IER & 0x01) && p.RxCount > 0;
  SerialPorts[port].IIR = requested ? 6 : 1;
  SetInterruptSource(4 - port, requested);  // port 0 is bit 4, port 1 bit 3
}

// After every change of a port's buffers: line summary, identification and
// the interrupt request.
void UpdateStatus(int port) {
  TSerialPort& p = SerialPorts[port];
  p.LSR = (p.RxCount > 0 ? 0x01 : 0) | (p.RxCount > 14 ? 0x02 : 0) | (p.TxCount == 0 ? 0x20 : 0) | 0x40;
  UpdateInterrupt(port);
}

using TRecords = uint8_t[2][SerialRecordSize];

void ReadRecords(const TLista& list, TRecords& records) {
  for (int port = 0; port < 2; port++) {
    std::string prefix = KeyPrefix(port);
    for (int i = 0; i < static_cast<int>(SerialRecordSize); i++) {
      records[port][i] = static_cast<uint8_t>(ReadIntRange(list, IndexedKey(prefix, i), 0, 255));
    }
  }
}

}  // namespace

uint8_t SerialIn(uint16_t address) {
  int port = (address >> 3) & 1;
  TSerialPort& p = SerialPorts[port];
  bool dlab = p.LCR & 0x80;
  switch (address & 7) {
    case 0: {
      if (dlab) return p.DLL;
      if (!(p.FCR & 0x01) || p.RxCount == 0) return 0xFF;
      uint8_t b = p.RxBuffer[0];
      p.RxCount--;
      std::memmove(p.RxBuffer, p.RxBuffer + 1, p.RxCount);
      UpdateStatus(port);
      return b;
    }
    case 1:
      return dlab ? p.DLM : p.IER;
    case 2:
      return p.IIR;
    case 3:
      return p.LCR;
    case 4:
      return p.MCR;
    case 5:
      return p.RxCount > 0 ? 0x61 : 0x60;  // the transmitter always reads empty
    case 6:
      return Msr(p).load(std::memory_order_relaxed);
    default:
      return p.SCR;
  }
}

void SerialOut(uint16_t address, uint8_t v) {
  int port = (address >> 3) & 1;
  TSerialPort& p = SerialPorts[port];
  bool dlab = p.LCR & 0x80;
  switch (address & 7) {
    case 0:
      if (dlab) {
        p.DLL = v;
      } else if ((p.FCR & 0x02) && p.TxCount < SerialBufferSize) {
        p.TxCount++;  // nothing is connected: the byte goes nowhere
        UpdateStatus(port);
      }
      break;
    case 1:
      // a new enable takes effect at the next buffer change
      if (dlab)
        p.DLM = v;
      else
        p.IER = v & 0x0F;
      break;
    case 2:
      p.FCR = v;
      if (v & 0x02) p.RxCount = 0;
      if (v & 0x04) p.TxCount = 0;
      UpdateStatus(port);
      break;
    case 3:
      p.LCR = v;
      break;
    case 4:
      p.MCR = v & 0x1F;
      break;
    case 5:
      p.LSR = v;
      break;
    case 6:
      Msr(p).store(v, std::memory_order_relaxed);
      break;
    default:
      p.SCR = v;
      break;
  }
}

void SerialPowerOn() {
  for (int a = 0x20; a <= 0x2F; a++) {
    InPorts[a] = SerialIn;
    OutPorts[a] = SerialOut;
  }
}

void SerialReset() {
  for (int port = 0; port < 2; port++) {
    TSerialPort& p = SerialPorts[port];
    std::memset(Record(p), 0, SerialRecordSize);
    p.IIR = 1;
    p.RxCount = p.TxCount = 0;
  }
  Msr(SerialPorts[1]).store(PowerReleased, std::memory_order_relaxed);
}

void SerialSaveState(TLista& list) {
  for (int port = 0; port < 2; port++)
    WriteBytes(list, KeyPrefix(port), Record(SerialPorts[port]), SerialRecordSize);
}

void SerialCheckState(const TLista& list) {
  TRecords records;
  ReadRecords(list, records);
}

void SerialLoadState(const TLista& list) {
  TRecords records;
  ReadRecords(list, records);
  // Everything read. The buffers are not stored (after the power-on of a
  // snapshot load they are empty): the identification and the interrupt
  // request follow the buffers as they are.
  for (int port = 0; port < 2; port++) {
    std::memcpy(Record(SerialPorts[port]), records[port], SerialRecordSize);
    UpdateInterrupt(port);
  }
}

void SerialReceive(int port, uint8_t byte) {
  TSerialPort& p = SerialPorts[port & 1];
  if (!(p.FCR & 0x01) || p.RxCount >= SerialBufferSize) return;  // lost
  p.RxBuffer[p.RxCount++] = byte;
  UpdateStatus(port & 1);
}

bool SerialCanReceive() {
  const TSerialPort& p = SerialPorts[0];
  return (p.FCR & 0x01) && p.RxCount < 10;
}

void PowerButton(bool pressed) {
  auto msr = Msr(SerialPorts[1]);
  if (pressed)
    msr.fetch_and(static_cast<uint8_t>(~PowerReleased), std::memory_order_relaxed);
  else
    msr.fetch_or(PowerReleased, std::memory_order_relaxed);
}
