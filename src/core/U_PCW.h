// The board: the machine's frame loop and its fixed orders (frame end and
// start, reset, power-on, program start and end), standing above every
// device and calling each one's hooks in turn. The clock and the event queue
// it runs on are below it, in core/U_Clock.
#pragma once

#include "core/U_Clock.h"
#include "core/U_Utilidades.h"

struct TCfgPCW;
struct TMemoryContents;

// The fixed orders of the machine.
void FrameEnd();
void FrameStart();
void MachineReset();
// Builds the machine from a configuration and resets it: the hard reset, a
// machine file, a snapshot, new hardware settings. Everything that can fail
// is done first: the new flash file read and RAM and flash allocated (or the
// given memory taken instead), the hard-disc image of a new configuration
// opened, the present flash saved and changed discs written back. An error
// there names the file and leaves the machine, CfgPCW and the drives as they
// were; only then does CfgPCW become config and the machine rebuilt from it.
void PowerOn(TCfgPCW config, TMemoryContents* memory = nullptr);
// The same with the present configuration.
void PowerOn();
void MachineInit();
void MachineDone();

// Debugger entries.
void MachineInfo(TInfoList& list);
void LastInstructionInfo(TInfoList& list);

// One step of the machine: due events, then one processor step.
void MachineStep();
// MachineStep after MachineStep, while Running is set, until the step after
// a frame end: the emulation thread's loop, with the processor running in a
// tight loop between due events. Every step is exactly a MachineStep.
void MachineRun();
