// Video recording: every frame the machine presents becomes one frame of a
// video file, and the sound the machine made during that frame fills that
// frame's time in the file's sound track.
//
// The container follows the file's extension: .wmv (Windows Media Video 8 and
// Windows Media Audio 2 in ASF), .mp4 (H.264 and AAC), .webm (VP9 and Opus)
// and .mkv (FFV1 and FLAC: every pixel and every sample exact). The encoders
// live in the host library (U_Media_FFmpeg.cpp); this half keeps the
// recorder, its queue and its thread, and needs no media library.
//
// Time. A recording runs at the machine's own rate, 400 x n / (7 x d) frames a
// second (57.14 at 100 %), n / d being the speed when it starts, whatever the
// speed does later; the rate is stored as that exact fraction wherever the
// container can (ASF and Matroska count milliseconds). The sound of each
// frame fills exactly that frame's time, so picture and sound stay together
// however long the recording: the sound the machine makes in a frame at the
// starting speed (SamplesPerFrame pairs, 771 at 100 %) plays at
// SamplesPerFrame x 400 x n / (7 x d) pairs a second (44,057.14 at 100 %),
// and is resampled to the container's rate (44,100 Hz; Opus 48,000 Hz) at
// that exact ratio, so its pitch is true.
//
// Threads. VideoStart and VideoStop run on the main thread with the emulation
// stopped. VideoFrame runs on the emulation thread at a frame end: it only
// copies the picture and the frame's sound into a free place of a bounded
// queue. Outside fast mode it never waits for the encoder: when the queue is
// full the frame's picture is left out (the picture before it is shown for
// it) and its sound is kept. In fast mode it waits for a free place instead,
// so a fast run records every frame it hands over. The recorder's own thread
// composes and encodes. A failed write ends the recording on that thread: the
// file is finished as far as it goes and keeps its name, the user is told
// once (GUI->PostError) and the window's menu follows (GUI->VideoStateChanged).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// ------------------------------------------------------------ containers

// The containers, in the order the save dialog offers them.
constexpr int VideoContainerCount = 4;
struct TVideoContainer {
  const char* Extension;    // "wmv", without the dot
  const char* Description;  // the save dialog's name for it
  bool Available;           // its encoders were found (MediaInit)
};
extern TVideoContainer VideoContainers[VideoContainerCount];

// True while some container can be recorded: the "Video" submenu shows only
// then. Only missing encoders make a container unavailable; a file that
// cannot be written does not.
extern bool MediaAvailable;

// Host library: looks for every container's encoders (what this computer's
// FFmpeg offers), sets Available and MediaAvailable and installs the
// encoders. At program start, before any window.
void MediaInit();
// At program end: a recording still open is finished; an error is printed
// on standard error.
void MediaDone();

// The save dialog's filter of the available containers ("Windows Media
// Video|*.wmv|MPEG-4 video|*.mp4|..."), and the extension of the first.
std::string VideoFilter();
std::string VideoDefaultExtension();
// The container a file name asks for by its extension (any case), or -1.
int VideoContainerOf(const std::string& file);

// ------------------------------------------------------------ the recorder

// The recorder, one for the whole run (the video generator has the name
// TVideo for its own record).
class TVideoRecorder {
 public:
  int64_t Time = 0;        // time of the next frame, in 100 ns units; 0 at the start
  int64_t Duration = 0;    // length of one frame, in 100 ns units: 7 x d x 10,000,000 / (400 x n)
  int32_t VideoBytes = 0;  // bytes of one picture of the stream: width x height x 4
  std::atomic<bool> Recording{false};
};
extern TVideoRecorder VideoRecorder;

// Opens a recording into the file with the present picture size and speed
// (main thread, emulation stopped). Raises an error with its message: the
// file cannot be made (the old file, if any, is left as it was), the
// extension names no available container, or an encoder is missing or
// refuses the format ("Cannot create sink", "Cannot create video stream",
// "Cannot create audio stream"; that container is then no longer offered).
void VideoStart(const std::string& file);
// At a frame end whose picture is presented, or at every frame end while
// VideoWantsEveryFrame (emulation thread). Nothing when not recording.
void VideoFrame();
// Finishes the file: the queued frames are encoded, the encoders emptied and
// the file closed under its name (main thread, emulation stopped). Nothing
// when not recording. Raises an error when the file could not be finished,
// unless the user has already been told of it.
void VideoStop();
bool VideoRecording();

// Recording every frame, presented or not (the headless runner). The frame
// end then hands every frame to the recorder, so a frame that is recorded
// must be generated whole even in fast mode, where nobody else looks at it;
// and no picture is ever left out: at real-time speed too the machine waits
// for a free place when the encoder is behind.
void SetVideoEveryFrame(bool on);
// True while a recording runs that takes every frame: the recorder's need
// that the frame end tests (the flag EveryFrameRecorded, which also keeps
// fast mode's shortcuts off, core/U_Emulacion.h).
bool VideoWantsEveryFrame();

// Frames of the present (or last) recording whose picture was left out
// because the encoder was behind: each shows the picture before it.
uint64_t VideoRepeatedFrames();

// ------------------------------------------------------------ encoders

// What a recording is made of; fixed when it starts.
struct TVideoFormat {
  int Container = 0;        // index in VideoContainers
  int Width = 0;            // frame size in pixels
  int Height = 0;
  int RateNumerator = 400;  // frames a second as the pair 400 x n / (7 x d), never reduced
  int RateDenominator = 7;
  int PairsPerFrame = 0;    // stereo sample pairs given with every frame; they play
                            // at PairsPerFrame x RateNumerator / RateDenominator a second
};

// The encoders of one recording, used from the recorder's thread.
class TVideoEncoder {
 public:
  virtual ~TVideoEncoder() = default;
  // One frame: Width x Height pixels 0x..RRGGBB, top row first (the top byte
  // is ignored), or nullptr when the picture before stays on the screen for
  // this frame too; and PairsPerFrame pairs of 16-bit stereo sound, left
  // first. Raises an error on failure.
  virtual void Frame(const uint32_t* picture, const int16_t* sound) = 0;
  // Empties the encoders and ends the container. Raises an error on failure.
  virtual void Finish() = 0;
};

// Raised when an encoder or the container is missing or refuses the format.
// Anything else an encoder raises is a failure of the file.
struct TEncoderMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Makes the encoders of a recording, writing into fd (an empty file opened
// for reading and writing; the encoders neither close nor rename it) and
// naming file in messages. MediaInit installs FFmpeg's; tests their own.
using TVideoEncoderMaker =
    std::function<std::unique_ptr<TVideoEncoder>(const TVideoFormat& format, int fd, const std::string& file)>;
void SetVideoEncoderMaker(TVideoEncoderMaker maker);
// FFmpeg's encoders (host library), the maker MediaInit installs.
std::unique_ptr<TVideoEncoder> MakeFFmpegEncoder(const TVideoFormat& format, int fd, const std::string& file);
