// The two 16550-style serial ports (0x20-0x2F).
#pragma once

class TLista;

void SerialPowerOn();
void SerialReset();
void SerialSaveState(TLista& list);
void SerialLoadState(const TLista& list);
