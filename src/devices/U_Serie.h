// The two 16550-style serial ports (0x20-0x2F).
#pragma once

#include <cstdint>

class TLista;

void SerialPowerOn();
void SerialReset();
void SerialSaveState(TLista& list);
void SerialLoadState(const TLista& list);
// Offers a byte to a port's receive buffer (the mouse uses port 0).
void SerialReceive(int port, uint8_t byte);
// Port 0's receive buffer is enabled and holds fewer than 10 bytes.
bool SerialCanReceive();
// The machine's power button on port 1's modem status (bit 6 clear while pressed).
void PowerButton(bool pressed);
