// The host the window and the headless runner run the machine on: the host
// bridge (core/U_Host) answered by this folder's implementations: the host
// input (U_Entradas), the presentation (U_Render), the video recorder
// (U_Media) and the audio output (U_Audio), with the emulation thread's
// picture pacing in fast mode.
#pragma once

// Installs the standard host as the machine's host.
void UseStandardHost();
