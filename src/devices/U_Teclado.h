// Keyboard (PS/2 set 2 codes, typematic repeat, the command set).
#pragma once

void KeyboardInit();
void KeyboardReset();
void KeyboardScan();
