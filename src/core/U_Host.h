// The host bridge: what the board asks of whoever runs the machine at each
// frame start and frame end (the host input, whether a picture is due, the
// presentation, the video recorder, the audio output), and what the emulation
// thread asks of it after a speed change.
//
// The machine never calls the host directly. The window, the headless
// runner, the tests and the benchmarks install the host they run on
// (host/U_StandardHost for the window's and the runner's host library); Host
// is never null: without one it points to a host that shows, plays and reads
// nothing. Every call is made on the emulation thread, or with it stopped.
#pragma once

class THost {
 public:
  virtual ~THost() = default;

  // Frame start: the host's keyboard, mouse and joystick into the input
  // records (core/U_InputRecords), once for the frame.
  virtual void PollInput() {}
  // Frame start: whether the picture of the frame now starting will be due at
  // its end (a frame nobody will see is not drawn). Outside fast mode every
  // picture is due.
  virtual bool PictureDueSoon();
  // Frame end: whether this frame's picture is due (to be presented).
  virtual bool PictureDue();
  // Frame end: the finished picture to the presentation, counted as a new
  // frame.
  virtual void PresentFrame() {}
  // The picture again, not a new frame: a redraw of a stopped machine.
  virtual void PresentAgain() {}
  // Frame end: the frame's picture and sound to the video recorder, for a
  // presented frame or for every frame while EveryFrameRecorded is set.
  virtual void RecordFrame() {}
  // Frame end: the frame's sound (AudioBuffer, SamplesPerFrame pairs) to the
  // audio output, which is where real time is kept. The host may leave
  // another buffer in AudioBuffer; the board clears it for the next frame.
  virtual void FrameSound() {}
  // After a speed change, with the emulation stopped and before the machine
  // computes its sample tables again: whatever sound the host had queued is
  // dropped.
  virtual void SpeedChanged() {}
};

extern THost* Host;

// Installs a host; nullptr restores the one that shows and plays nothing.
void SetHost(THost* host);
