#include "host/U_Media.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_Mensajes.h"
#include "core/U_Utilidades.h"
#include "host/U_Audio.h"
#include "host/U_Render.h"
#include "core/U_Cfg.h"

TVideoContainer VideoContainers[VideoContainerCount] = {
    {"wmv", "Windows Media Video", false},
    {"mp4", "MPEG-4 video", false},
    {"webm", "WebM video", false},
    {"mkv", "Matroska video, lossless", false},
};
bool MediaAvailable = false;
TVideoRecorder VideoRecorder;

namespace {

// Frames the queue holds: about a quarter of a second at 100 %.
constexpr int QueueSize = 16;
// Sound kept for frames whose picture was left out, in sample pairs (about
// 0.7 s at 100 %); beyond it their sound becomes silence of the same length.
constexpr int CarryPairs = 32768;
constexpr int MaxFramePairs = AudioBufferBytes / 4;

// Pixels on 64-byte boundaries, as the composition's vector stores want.
struct TPixels {
  std::unique_ptr<uint32_t[], decltype(&std::free)> P{nullptr, &std::free};
  void Allocate() {
    P.reset(static_cast<uint32_t*>(std::aligned_alloc(64, MaxPicturePixels * 4)));
    if (!P) throw std::bad_alloc();
  }
  uint32_t* get() const { return P.get(); }
};

// One place of the queue: a frame, and the frames before it whose picture
// was left out.
struct TSlot {
  TPixels Picture;
  int Width = 0, Height = 0, Persistence = 0;
  std::vector<int16_t> Sound;  // room for CarryPairs + MaxFramePairs pairs
  int Pairs = 0;               // pairs in Sound
  int LostPairs = 0;           // silence after them, for sound that did not fit
  int Frames = 1;              // frames it stands for, this one last
  bool HasPicture = true;      // false: every one of them shows the picture before
};

// One recording, from its start to the end of its thread.
struct TRecording {
  TVideoFormat Format;
  std::string File;  // the name the user chose
  std::unique_ptr<TFileReplacement> Out;  // the file being written beside it
  std::unique_ptr<TVideoEncoder> Encoder;

  // The queue: Queued slots from First on are full. Guarded by M.
  TSlot Slots[QueueSize];
  std::mutex M;
  std::condition_variable Filled, Freed;
  int First = 0, Queued = 0;
  bool StopWanted = false;
  std::atomic<bool> Failed{false};
  std::thread Thread;

  // Emulation thread: sound of frames left out, waiting for a free place.
  std::vector<int16_t> Carry;
  int CarryFrames = 0, CarryLost = 0;
  uint64_t Frames = 0;
  std::atomic<uint64_t> Repeated{0};

  // The recorder's thread.
  TPixels Canvas, Composed, History[3];
  TPersistence Persistence{};
  int LastPersistence = 0;
  std::vector<int16_t> FrameSound;  // one frame's sound, spread
  std::string Error;      // why the recording ended early or could not be finished
  bool Reported = false;  // the user has been told of Error

  void Run();
  void Encode(const TSlot& s);
  const uint32_t* Picture(const TSlot& s);
  void CloseFile();
};

std::unique_ptr<TRecording> Current;
TVideoEncoderMaker Maker;
std::atomic<bool> EveryFrame{false};
uint64_t LastRepeated = 0;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// Pairs [from, to) of the sound of a slot (pairs of it, then lost pairs of
// silence) spread evenly over want pairs. Spreading is needed only when the
// speed has changed since the recording started.
void Spread(const int16_t* in, int pairs, int lost, int64_t want, int64_t from, int64_t to, int16_t* out) {
  const int64_t total = static_cast<int64_t>(pairs) + lost;
  auto sample = [&](int64_t i, int ch) -> int { return i < pairs ? in[2 * i + ch] : 0; };
  for (int64_t i = from; i < to; i++, out += 2) {
    if (total == want) {
      out[0] = static_cast<int16_t>(sample(i, 0));
      out[1] = static_cast<int16_t>(sample(i, 1));
      continue;
    }
    // output pair i stands at input pair j and f / 65536 of the way to the next
    const int64_t place = i * total;
    const int64_t j = place / want;
    const int f = static_cast<int>((place % want) * 65536 / want);
    const int64_t k = std::min<int64_t>(j + 1, total - 1);
    for (int ch = 0; ch < 2; ch++) {
      const int a = total > 0 ? sample(j, ch) : 0, b = total > 0 ? sample(k, ch) : 0;
      out[ch] = static_cast<int16_t>(a + (((b - a) * f) >> 16));
    }
  }
}

// ------------------------------------------------------------ the recorder's thread

const uint32_t* TRecording::Picture(const TSlot& s) {
  const int w = Format.Width, h = Format.Height, pixels = w * h;
  const uint32_t* picture = s.Picture.get();
  if (s.Width != w || s.Height != h) {
    // The border went on or off: the picture keeps its place in the middle
    // of the stream's frame, cut or surrounded by black.
    uint32_t* canvas = Canvas.get();
    std::fill(canvas, canvas + pixels, 0u);
    const int dx = (w - s.Width) / 2, dy = (h - s.Height) / 2;
    for (int y = std::max(0, dy); y < std::min(h, dy + s.Height); y++) {
      const int x0 = std::max(0, dx), x1 = std::min(w, dx + s.Width);
      std::memcpy(canvas + y * w + x0, picture + (y - dy) * s.Width + (x0 - dx),
                  static_cast<size_t>(x1 - x0) * 4);
    }
    picture = canvas;
  }
  if (s.Persistence > 0) {
    if (s.Persistence != LastPersistence) Persistence.Seed(s.Persistence, picture, pixels);
    Persistence.Compose(s.Persistence, picture, Composed.get(), pixels, true);
    picture = Composed.get();
  }
  LastPersistence = s.Persistence;
  return picture;
}

void TRecording::Encode(const TSlot& s) {
  const int64_t per = Format.PairsPerFrame;
  const int64_t want = s.Frames * per;
  const bool plain = s.LostPairs == 0 && s.Pairs == want;
  FrameSound.resize(static_cast<size_t>(per) * 2);
  for (int k = 0; k < s.Frames; k++) {
    const int16_t* sound = s.Sound.data() + 2 * per * k;
    if (!plain) {
      Spread(s.Sound.data(), s.Pairs, s.LostPairs, want, k * per, (k + 1) * per, FrameSound.data());
      sound = FrameSound.data();
    }
    const bool last = k == s.Frames - 1;
    Encoder->Frame(last && s.HasPicture ? Picture(s) : nullptr, sound);
  }
}

// What was written keeps the chosen name even after an error: a recording
// cannot be made again.
void TRecording::CloseFile() { Out->Commit(); }

void TRecording::Run() {
  bool finishing = false;
  try {
    for (;;) {
      const TSlot* s;
      {
        std::unique_lock<std::mutex> lk(M);
        Filled.wait(lk, [this] { return Queued > 0 || StopWanted; });
        if (Queued == 0) break;
        s = &Slots[First];
      }
      Encode(*s);
      {
        std::lock_guard<std::mutex> lk(M);
        First = (First + 1) % QueueSize;
        Queued--;
      }
      Freed.notify_one();
    }
    finishing = true;
    Encoder->Finish();
  } catch (const std::exception& e) {
    Error = e.what();
    {
      std::lock_guard<std::mutex> lk(M);
      Failed = true;
    }
    Freed.notify_all();
    // The file is finished as far as it goes.
    if (!finishing) try {
        Encoder->Finish();
      } catch (const std::exception&) {
      }
  }
  Encoder.reset();
  try {
    CloseFile();
  } catch (const std::exception& e) {
    if (Error.empty()) Error = e.what();
  }
  bool waitedFor;
  {
    std::lock_guard<std::mutex> lk(M);
    waitedFor = StopWanted;
  }
  if (!Error.empty() && !waitedFor) {
    // Nobody waits for this recording to end: tell the user now, once.
    EveryFrameRecorded = false;
    VideoRecorder.Recording = false;
    Reported = true;
    GUI->PostError(Error);
    GUI->VideoStateChanged();
  }
}

// ------------------------------------------------------------ the emulation thread's part

// The frame's picture is left out: its sound waits for the next free place.
void LeaveOut(TRecording& r) {
  const int pairs = SamplesPerFrame;
  if (r.Carry.size() / 2 + pairs <= CarryPairs)
    r.Carry.insert(r.Carry.end(), AudioBuffer, AudioBuffer + 2 * pairs);
  else
    r.CarryLost += pairs;
  r.CarryFrames++;
  r.Repeated.fetch_add(1, std::memory_order_relaxed);
}

// The frame into a free place, after the frames left out before it; without
// picture, only those.
void Fill(TRecording& r, TSlot& s, bool picture) {
  s.HasPicture = picture;
  const size_t carried = r.Carry.size();
  std::memcpy(s.Sound.data(), r.Carry.data(), carried * 2);
  s.Pairs = static_cast<int>(carried / 2);
  s.LostPairs = r.CarryLost;
  s.Frames = r.CarryFrames;
  r.Carry.clear();
  r.CarryFrames = r.CarryLost = 0;
  if (!picture) return;
  s.Width = PictureWidth;
  s.Height = PictureHeight;
  s.Persistence = std::clamp(CfgEMU.Persistence, 0, 3);
  CopyPictureTo(s.Picture.get());
  std::memcpy(s.Sound.data() + carried, AudioBuffer, static_cast<size_t>(SamplesPerFrame) * 4);
  s.Pairs += SamplesPerFrame;
  s.Frames++;
}

// Waits for a free place (or a failure) and queues the frame into it.
void Queue(TRecording& r, bool picture) {
  std::unique_lock<std::mutex> lk(r.M);
  r.Freed.wait(lk, [&r] { return r.Queued < QueueSize || r.Failed; });
  if (r.Failed) return;
  TSlot& s = r.Slots[(r.First + r.Queued) % QueueSize];
  lk.unlock();
  Fill(r, s, picture);
  lk.lock();
  r.Queued++;
  lk.unlock();
  r.Filled.notify_one();
}

// Waits for the recorder's thread, which has ended or been asked to end.
std::unique_ptr<TRecording> Join() {
  std::unique_ptr<TRecording> r = std::move(Current);
  if (r && r->Thread.joinable()) r->Thread.join();
  if (r) LastRepeated = r->Repeated.load();
  return r;
}

}  // namespace

// ------------------------------------------------------------ containers

std::string VideoFilter() {
  std::string filter;
  for (const TVideoContainer& c : VideoContainers) {
    if (!c.Available) continue;
    if (!filter.empty()) filter += '|';
    filter += std::string(c.Description) + "|*." + c.Extension;
  }
  return filter;
}

std::string VideoDefaultExtension() {
  for (const TVideoContainer& c : VideoContainers)
    if (c.Available) return c.Extension;
  return VideoContainers[0].Extension;
}

int VideoContainerOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  const size_t dot = file.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return -1;
  const std::string ext = Lower(file.substr(dot + 1));
  for (int i = 0; i < VideoContainerCount; i++)
    if (ext == VideoContainers[i].Extension) return i;
  return -1;
}

void SetVideoEncoderMaker(TVideoEncoderMaker maker) { Maker = std::move(maker); }

void MediaDone() {
  try {
    VideoStop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
}

// ------------------------------------------------------------ the recorder

bool VideoRecording() { return VideoRecorder.Recording.load(std::memory_order_acquire); }

void SetVideoEveryFrame(bool on) {
  EveryFrame = on;
  EveryFrameRecorded = on && VideoRecording();
}

bool VideoWantsEveryFrame() { return EveryFrameRecorded.load(std::memory_order_relaxed); }

uint64_t VideoRepeatedFrames() { return Current ? Current->Repeated.load() : LastRepeated; }

void VideoStart(const std::string& file) {
  if (VideoRecording()) throw std::runtime_error("A video is already being recorded");
  Join();  // a recording that ended by itself
  const int container = VideoContainerOf(file);
  if (container < 0 || !VideoContainers[container].Available) {
    std::string names;
    for (const TVideoContainer& c : VideoContainers)
      if (c.Available) names += std::string(names.empty() ? "" : ", ") + "." + c.Extension;
    throw std::runtime_error("Cannot record into \"" + file + "\": the name must end in one of " +
                             (names.empty() ? std::string("(none)") : names));
  }
  if (!Maker) throw TEncoderMissing(Mensaje(MsgCannotCreateSink));

  auto r = std::make_unique<TRecording>();
  TVideoFormat& f = r->Format;
  f.Container = container;
  f.Width = PictureWidth;
  f.Height = PictureHeight;
  f.RateNumerator = 400 * SpeedNumerator;
  f.RateDenominator = 7 * SpeedDenominator;
  f.PairsPerFrame = SamplesPerFrame;
  for (TSlot& s : r->Slots) {
    s.Picture.Allocate();
    s.Sound.resize(static_cast<size_t>(CarryPairs + MaxFramePairs) * 2);
  }
  r->Canvas.Allocate();
  r->Composed.Allocate();
  for (int i = 0; i < 3; i++) {
    r->History[i].Allocate();
    r->Persistence.History[i] = r->History[i].get();
  }
  r->Carry.reserve(static_cast<size_t>(CarryPairs) * 2);

  // The file: written beside its place and renamed at the end, so an old
  // file stays as it was if the recording cannot start (a link keeps
  // pointing at its file, a read-only file is left alone).
  r->File = file;
  r->Out = std::make_unique<TFileReplacement>(file);
  try {
    r->Encoder = Maker(f, r->Out->Fd(), file);
  } catch (const TEncoderMissing&) {
    r->Out->Abandon();
    // Only missing encoders take a container off the menu.
    VideoContainers[container].Available = false;
    MediaAvailable = std::any_of(std::begin(VideoContainers), std::end(VideoContainers),
                                 [](const TVideoContainer& c) { return c.Available; });
    GUI->VideoStateChanged();
    throw;
  } catch (...) {
    r->Out->Abandon();
    throw;
  }

  VideoRecorder.Time = 0;
  VideoRecorder.Duration = int64_t{f.RateDenominator} * 10000000 / f.RateNumerator;
  VideoRecorder.VideoBytes = f.Width * f.Height * 4;
  LastRepeated = 0;
  TRecording* rec = r.get();
  r->Thread = std::thread([rec] { rec->Run(); });
  Current = std::move(r);
  VideoRecorder.Recording.store(true, std::memory_order_release);
  EveryFrameRecorded = EveryFrame.load();
  GUI->VideoStateChanged();
}

void VideoFrame() {
  if (!VideoRecorder.Recording.load(std::memory_order_acquire)) return;
  TRecording& r = *Current;
  if (r.Failed.load(std::memory_order_acquire)) return;
  bool full;
  {
    std::lock_guard<std::mutex> lk(r.M);
    full = r.Queued == QueueSize;
  }
  if (full && !FastMode.load(std::memory_order_relaxed) && !EveryFrame.load(std::memory_order_relaxed)) {
    // At real-time speed the window's machine never waits for the encoder;
    // the runner's does, so that its video holds every frame.
    LeaveOut(r);
  } else {
    // Only this thread fills places: one is free, or fast mode waits for it.
    Queue(r, true);
  }
  r.Frames++;
  VideoRecorder.Time = static_cast<int64_t>(r.Frames * r.Format.RateDenominator * 10000000 /
                                            static_cast<uint64_t>(r.Format.RateNumerator));
}

void VideoStop() {
  if (!Current) return;
  // frames left out at the end
  if (Current->CarryFrames > 0) Queue(*Current, false);
  // A recording stopped before its first frame holds one: the picture shown,
  // with a frame of silence (a video without frames plays nowhere).
  if (Current->Frames == 0 && !Current->Failed) {
    std::memset(AudioBuffer, 0, ClearBytes);
    Queue(*Current, true);
    Current->Frames++;
  }
  {
    std::lock_guard<std::mutex> lk(Current->M);
    Current->StopWanted = true;
  }
  Current->Filled.notify_one();
  std::unique_ptr<TRecording> r = Join();
  EveryFrameRecorded = false;
  const bool was = VideoRecorder.Recording.exchange(false);
  const std::string error = r->Reported ? std::string() : r->Error;
  r.reset();
  if (was) GUI->VideoStateChanged();
  if (!error.empty()) throw std::runtime_error(error);
}
