// Keeps the screen and the system awake while the emulation thread runs:
// the freedesktop ScreenSaver inhibit over the session bus, requested when
// the machine starts and withdrawn when it stops. Without a session bus (or
// without a screen saver service) it does nothing.
#pragma once

// Fills in the emulation thread's keep-awake hooks. Main thread, after the
// application object exists.
void InstallKeepAwake();
// Withdraws an inhibit still held and removes the hooks.
void RemoveKeepAwake();
