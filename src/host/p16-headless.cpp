// p16-headless: the machine without a window, for scripts, tests and
// benchmarks. It starts and ends like the program (configuration, machine,
// power-on, speed 100 %; MachineDone, configuration saved) and runs the
// machine on the same emulation thread, paced by a sound device (SDL's dummy
// driver unless --audio asks for the real one).
//
// The main thread plays the window's part: it serves the emulation thread's
// calls, answers the machine's messages (reset, power-on, close) at a safe
// point, composes each new picture, and ends the run.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "U_Version.h"
#include "automation/U_Macros.h"
#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "devices/U_Unidad.h"
#include "host/U_Audio.h"
#include "host/U_StandardHost.h"
#include "host/U_Media.h"
#include "host/U_Render.h"
#include "host/U_Render_Qt.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "machine/U_Video.h"
#include "persist/U_Config.h"
#include "persist/U_FatDisc.h"

namespace {

// ---------------------------------------------------------------- options

struct TOptions {
  std::string Home;
  bool Fast = false;
  bool Start = false;
  bool Audio = false;
  bool HasFrames = false;
  uint64_t Frames = 0;
  bool HasClock = false;
  THostTime Clock{};
  std::string Screenshot;
  std::string Sound;
  std::string Record;
  std::string Commands;  // the command text, words joined as one text
  std::string DiscTool;  // --make-disc or --extract-disc, with its two paths
  std::string DiscFrom, DiscTo;
};

struct TBadOption : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool Digits(const std::string& s, size_t from, size_t count) {
  for (size_t i = from; i < from + count; i++)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

int Number(const std::string& s, size_t from, size_t count) { return std::stoi(s.substr(from, count)); }

// "YYYY-MM-DD HH:MM:SS", a real date and time.
THostTime ParseClock(const std::string& s) {
  const bool shape = s.size() == 19 && Digits(s, 0, 4) && s[4] == '-' && Digits(s, 5, 2) && s[7] == '-' &&
                     Digits(s, 8, 2) && s[10] == ' ' && Digits(s, 11, 2) && s[13] == ':' &&
                     Digits(s, 14, 2) && s[16] == ':' && Digits(s, 17, 2);
  if (!shape) throw TBadOption("--clock wants \"YYYY-MM-DD HH:MM:SS\", not \"" + s + "\"");
  THostTime t{Number(s, 0, 4),
              Number(s, 5, 2),
              Number(s, 8, 2),
              Number(s, 11, 2),
              Number(s, 14, 2),
              Number(s, 17, 2),
              0};
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (t.Year % 4 == 0 && t.Year % 100 != 0) || t.Year % 400 == 0;
  const bool valid = t.Year >= 1 && t.Month >= 1 && t.Month <= 12 && t.Day >= 1 &&
                     t.Day <= days[t.Month - 1] + (t.Month == 2 && leap) && t.Hour <= 23 && t.Minute <= 59 &&
                     t.Second <= 59;
  if (!valid) throw TBadOption("--clock: \"" + s + "\" is not a valid date and time");
  return t;
}

uint64_t ParseFrames(const std::string& s) {
  errno = 0;
  char* end = nullptr;
  unsigned long long n = std::strtoull(s.c_str(), &end, 10);
  if (s.empty() || !Digits(s, 0, s.size()) || *end || errno == ERANGE || n > (1ull << 40))
    throw TBadOption("--frames wants a number of frames, not \"" + s + "\"");
  return n;
}

// A file to be written at the end: its folder must exist now.
std::string OutputFile(const std::string& option, const std::string& file) {
  if (file.empty()) throw TBadOption(option + " wants a file name");
  std::filesystem::path dir = std::filesystem::path(file).parent_path();
  if (!dir.empty() && !DirectoryExists(dir.string()))
    throw TBadOption(option + ": there is no folder \"" + dir.string() + "\"");
  return file;
}

// A word of the command text, quoted when it holds separators so that the
// interpreter reads it as one word.
std::string CommandWord(const std::string& w) {
  bool plain = !w.empty();
  for (unsigned char c : w)
    if (c <= 32) plain = false;
  if (plain || (w.size() >= 2 && w.front() == '"' && w.back() == '"')) return w;
  return '"' + w + '"';
}

// ---------------------------------------------------------------- the option table

// One entry per option: its name, the value it takes (empty: none), the
// line of the usage text, and what it does with the value.
struct TOptionSpec {
  const char* Name;
  const char* Value;
  const char* Help;
  void (*Apply)(TOptions& o, const std::string& value);
};

const TOptionSpec OptionTable[] = {
    {"--home", "DIR", "program directory (Config.ini, flash file)",
     [](TOptions& o, const std::string& v) {
       if (!DirectoryExists(v)) throw TBadOption("--home: there is no folder \"" + v + "\"");
       o.Home = v;
     }},
    {"--fast", "", "start in fast mode", [](TOptions& o, const std::string&) { o.Fast = true; }},
    {"--start", "", "start the machine at once", [](TOptions& o, const std::string&) { o.Start = true; }},
    {"--frames", "N", "end the run after exactly N emulated frames (0: only check the command text)",
     [](TOptions& o, const std::string& v) {
       o.Frames = ParseFrames(v);
       o.HasFrames = true;
     }},
    {"--clock", "\"YYYY-MM-DD HH:MM:SS\"", "the host time the machine's clock is loaded from",
     [](TOptions& o, const std::string& v) {
       o.Clock = ParseClock(v);
       o.HasClock = true;
     }},
    {"--screenshot", "FILE", "write the last emulated frame's picture as PNG at exit",
     [](TOptions& o, const std::string& v) { o.Screenshot = OutputFile("--screenshot", v); }},
    {"--sound", "FILE", "write everything the machine played as a WAV file",
     [](TOptions& o, const std::string& v) { o.Sound = OutputFile("--sound", v); }},
    {"--record", "FILE", "record every frame and its sound as a video (.wmv, .mp4, .webm, .mkv)",
     [](TOptions& o, const std::string& v) {
       o.Record = OutputFile("--record", v);
       if (VideoContainerOf(v) < 0)
         throw TBadOption("--record: \"" + v + "\" does not end in .wmv, .mp4, .webm or .mkv");
     }},
    {"--audio", "", "play the sound on the real sound device", [](TOptions& o, const std::string&) { o.Audio = true; }},
};

std::string Usage() {
  std::string u = "usage: p16-headless [options] [--] [command text ...]\n";
  auto line = [&u](std::string left, const char* help) {
    left = "  " + left;
    if (left.size() > 22) {
      u += left + "\n";
      left.clear();
    }
    left.resize(23, ' ');
    u += left + help + "\n";
  };
  for (const TOptionSpec& spec : OptionTable)
    line(*spec.Value ? std::string(spec.Name) + " " + spec.Value : spec.Name, spec.Help);
  line("--make-disc FOLDER IMAGE",
       "build a 1.44 MB PC-format disc image from the files of\n"
       "                       FOLDER (and its subfolders), then end");
  line("--extract-disc IMAGE FOLDER",
       "copy the files of a PC-format disc image into FOLDER,\n"
       "                       then end");
  line("--help, --version", "this text; the program's version");
  u += "Without --frames the run ends at EXIT, or when the command text has ended\n"
       "and the machine is stopped. Exit status: 0 done; 1 a command failed, a\n"
       "command was not reached or a file could not be written; 2 bad options;\n"
       "128 + the signal's number after SIGINT or SIGTERM.\n";
  return u;
}

// Returns true when the program should go on; false after --help/--version.
bool ParseOptions(int argc, char** argv, TOptions& o) {
  int i = 1;
  for (; i < argc; i++) {
    std::string a = argv[i], value;
    if (a == "--") {
      i++;
      break;
    }
    if (a.rfind("--", 0) != 0) break;
    const size_t eq = a.find('=');
    const bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      value = a.substr(eq + 1);
      a.erase(eq);
    }
    if (a == "--help") {
      std::fputs(Usage().c_str(), stdout);
      return false;
    }
    if (a == "--version") {
      std::printf("p16-headless %s\n", P16VersionText);
      return false;
    }
    if (a == "--make-disc" || a == "--extract-disc") {
      if (inlineValue || i + 2 >= argc) throw TBadOption(a + " needs two values");
      o.DiscTool = a;
      o.DiscFrom = argv[++i];
      o.DiscTo = argv[++i];
      continue;
    }
    const TOptionSpec* spec = nullptr;
    for (const TOptionSpec& s : OptionTable)
      if (a == s.Name) spec = &s;
    if (!spec) throw TBadOption("unknown option " + a);
    if (!*spec->Value) {
      if (inlineValue) throw TBadOption(a + " takes no value");
    } else if (!inlineValue) {
      if (i + 1 >= argc) throw TBadOption(a + " needs a value");
      value = argv[++i];
    }
    spec->Apply(o, value);
  }
  for (; i < argc; i++) {
    if (!o.Commands.empty()) o.Commands += ' ';
    o.Commands += CommandWord(argv[i]);
  }
  return true;
}

// ---------------------------------------------------------------- the sound file

// Everything handed to the sound device, as a 44.1 kHz 16-bit stereo WAV
// file. It is written to a temporary file beside the target as the machine
// plays and renamed over the target at the end.
class TWavFile {
 public:
  void Open(const std::string& file) {
    File = file;
    std::string pattern = file + ".p16tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw FolderError(file, errno);
    Temp = name.data();
    Out = ::fdopen(fd, "wb");
    if (!Out) {
      const int err = errno;
      ::close(fd);
      Abandon();
      throw FileError("Cannot create", file, err);
    }
    WriteHeader();
  }

  // Emulation thread. Past the format's 4 GB the rest is left out; after a
  // failed write (a full disc) nothing more is written, and the reason is
  // kept for the end.
  void Append(const int16_t* samples, int bytes) {
    if (WriteError) return;
    if (DataBytes + bytes > MaxData) {
      Truncated = true;
      return;
    }
    errno = 0;
    if (std::fwrite(samples, 1, static_cast<size_t>(bytes), Out) != static_cast<size_t>(bytes)) {
      WriteError = errno ? errno : EIO;
      return;
    }
    DataBytes += static_cast<uint32_t>(bytes);
  }

  void Close() {
    if (!Out) return;
    WriteHeader();
    int err = WriteError ? WriteError : std::ferror(Out) ? EIO : 0;
    if (std::fflush(Out) != 0 && !err) err = errno;
    if (!err && ::fsync(::fileno(Out)) != 0) err = errno;
    if (!err && ::fchmod(::fileno(Out), 0666 & ~CurrentUmask()) != 0) err = errno;
    if (std::fclose(Out) != 0 && !err) err = errno;
    Out = nullptr;
    if (!err && std::rename(Temp.c_str(), File.c_str()) != 0) err = errno;
    if (err) {
      Abandon();
      throw FileError("Cannot write", File, err);
    }
    if (Truncated) std::fprintf(stderr, "p16-headless: the sound in \"%s\" ends at 4 GB\n", File.c_str());
  }

  void Abandon() {
    if (Out) std::fclose(Out);
    Out = nullptr;
    if (!Temp.empty()) ::unlink(Temp.c_str());
    Temp.clear();
  }

 private:
  static constexpr uint32_t MaxData = 0xFFFFFFFFu - 36;
  std::string File, Temp;
  std::FILE* Out = nullptr;
  uint32_t DataBytes = 0;
  bool Truncated = false;
  int WriteError = 0;  // the reason of the first failed write

  static mode_t CurrentUmask() {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }

  void WriteHeader() {
    uint8_t h[44];
    auto put = [&h](int at, uint32_t v, int n) {
      for (int k = 0; k < n; k++) h[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    std::memcpy(h, "RIFF", 4);
    put(4, 36 + DataBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put(16, 16, 4);             // format block length
    put(20, 1, 2);              // PCM
    put(22, 2, 2);              // channels
    put(24, AudioRate, 4);      // samples a second
    put(28, AudioRate * 4, 4);  // bytes a second
    put(32, 4, 2);              // bytes a sample frame
    put(34, 16, 2);             // bits a sample
    std::memcpy(h + 36, "data", 4);
    put(40, DataBytes, 4);
    std::fseek(Out, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, Out);
    std::fseek(Out, 0, SEEK_END);
  }
};

TWavFile SoundFile;
const TAudioDevice* Device = nullptr;  // the sound device behind the recording tap

void TapSubmit(const int16_t* samples, int bytes) {
  SoundFile.Append(samples, bytes);
  Device->Submit(samples, bytes);
}
void TapReset() { Device->Reset(); }
const TAudioDevice Tap = {TapSubmit, TapReset};

// ---------------------------------------------------------------- the window's part

std::atomic<bool> CloseRequested{false};
std::atomic<bool> PictureWaiting{false};
std::atomic<bool> ShutDown{false};
std::atomic<int> Interrupted{0};
std::atomic<bool> ErrorPosted{false};

class THeadlessGUI : public TGUI {
 public:
  void PostNewFrame() override {
    PictureWaiting = true;
    WakeMainThread();
  }
  // Answered by the main loop, never inside MachineStep; a burst of
  // requests makes one.
  void PostResetMachine(int wParam) override {
    if (ResetPending.Request(wParam)) PostToMainThread([this] { ResetMachineMessage(ResetPending.Take()); });
  }
  void PostClose() override {
    CloseRequested = true;
    WakeMainThread();
  }
  bool ShuttingDown() override { return ShutDown; }
  // An error no command waits for (an action file that cannot be written).
  void PostError(const std::string& text) override {
    std::fprintf(stderr, "p16-headless: %s\n", text.c_str());
    ErrorPosted = true;
  }
  // Said, and the run goes on (a snapshot's hard-disc image is not
  // attached: the bridge's answer is no, with this warning).
  void PostWarning(const std::string& text) override { std::fprintf(stderr, "p16-headless: %s\n", text.c_str()); }

 private:
  TResetRequests ResetPending;
};
THeadlessGUI HeadlessGUI;

// ---------------------------------------------------------------- the command text

// The command interpreter runs the command text on a thread of its own;
// Active holds while it runs; Failed once it has ended at an error, whose
// message Error keeps. Whoever ends a run calls WakeMainThread.
struct TCommandRun {
  std::atomic<bool> Active{false};
  std::atomic<bool> Failed{false};
  std::string Error;  // written before Failed is set
  TMacros Interpreter;

  void Start(const std::string& text) {
    if (text.empty()) return;
    Active = true;
    Interpreter.OnFinished = [this](bool ok, const std::string& error) {
      if (!ok) {
        Error = error;
        Failed = true;
      }
      Active = false;
      WakeMainThread();
    };
    Interpreter.Ejecuta(Text(text));
  }
  // Checks the text without running it; false (and the error kept) when it
  // would fail.
  bool Check(const std::string& text) {
    if (text.empty() || Interpreter.Check(Text(text))) return true;
    Error = Interpreter.LastError();
    Failed = true;
    return false;
  }
  // At the end of the run (EXIT, the frame limit, a signal) a text still
  // running is cut short, and waited for while the main thread serves.
  void Stop() { Interpreter.Stop(); }

 private:
  // the interpreter skips the first word, the program's name
  static std::string Text(const std::string& text) { return "p16-headless " + text; }
};
TCommandRun Commands;

// Ctrl+C and SIGTERM end the run like EXIT, so the flash and the
// configuration are saved; a second one ends the program at once.
void WatchSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int sig = 0;
    sigwait(&set, &sig);
    Interrupted = sig;
    CloseRequested = true;
    WakeMainThread();
    sigwait(&set, &sig);
    std::_Exit(128 + sig);
  }).detach();
}

// ---------------------------------------------------------------- the run

int Failure(const std::string& what) {
  std::fprintf(stderr, "p16-headless: %s\n", what.c_str());
  return 1;
}

// What the program does before its window shows, and at the first show.
void StartUp(const TOptions& o) {
  if (!o.Home.empty())
    SetProgramDir(o.Home);
  else
    SetProgramDir();
  // another p16 uses the program directory: this run's settings and flash
  // stay in a private copy, so that neither overwrites the other's
  if (const long holder = ClaimProgramDir()) {
    std::fprintf(stderr, "p16-headless: %s\n", ProgramDirInUseText(holder).c_str());
    UsePrivateSettings();
  }
  LoadConfig();
  AudioOpen(o.Audio ? nullptr : "dummy");
  if (!o.Sound.empty()) {
    SoundFile.Open(o.Sound);
    Device = GetAudioDevice();
    SetAudioDevice(&Tap);
  }
  RenderInit();
  MediaInit();
  SetGUI(&HeadlessGUI);
  if (o.HasClock) SetFixedHostTime(&o.Clock);
  UseStandardHost();
  MachineInit();
  AudioSetVolume();
  ApplyDriveOptions();
  PowerOn();
  RenderLayout();
  SetSpeed(SpeedNormal);
  RedrawFrame();
  if (o.Fast) GUI_Rapido(true);
  // every frame, so a fast run makes a video at normal speed
  SetVideoEveryFrame(true);
  if (!o.Record.empty()) VideoStart(o.Record);
}

// Until EXIT, a signal, an error in the command text, the frame limit, or
// the end of the commands with the machine stopped. Messages are answered
// and pictures composed meanwhile. With --frames 0 nothing runs: the
// command text is only checked.
void Run(const TOptions& o) {
  if (o.HasFrames) {
    if (o.Frames == 0) {
      Commands.Check(o.Commands);
      return;
    }
    SetFrameLimit(o.Frames);
  }
  if (o.Start) StartEmulation();
  Commands.Start(o.Commands);
  auto over = [] {
    return CloseRequested || Commands.Failed || FrameLimitReached() || (!EmulationActive() && !Commands.Active);
  };
  for (;;) {
    WaitServing([&] { return PictureWaiting || over(); });
    if (PictureWaiting.exchange(false)) {
      std::lock_guard<std::mutex> g(PresentLock);
      ComposePicture();
    }
    if (over()) break;
  }
  Commands.Stop();
}

// The picture of the last emulated frame: after the frame limit it is still
// whole in the frame buffer, presented or not (fast mode).
void Screenshot(const std::string& file) {
  if (FrameLimitReached()) CopyFrame();
  {
    std::lock_guard<std::mutex> g(PresentLock);
    ComposePicture();
  }
  SavePNG(CaptureImage(), file);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  try {
    if (!ParseOptions(argc, argv, o)) return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "p16-headless: %s\n%s", e.what(), Usage().c_str());
    return 2;
  }
  if (!o.DiscTool.empty()) {
    try {
      if (o.DiscTool == "--make-disc") {
        FatDisc::MakeDisc(o.DiscFrom, o.DiscTo);
      } else {
        // files whose names would leave the folder stay on the disc, and
        // the run says so in its status
        const FatDisc::TExtraction out = FatDisc::ExtractDisc(o.DiscFrom, o.DiscTo);
        if (!out.Note.empty()) std::fprintf(stderr, "p16-headless: %s\n", out.Note.c_str());
        for (const FatDisc::TFile& f : out.Written) std::printf("%s%s\n", f.Path.c_str(), f.Folder ? "/" : "");
        for (const std::string& why : out.Skipped) std::fprintf(stderr, "p16-headless: %s\n", why.c_str());
        if (!out.Skipped.empty()) return 1;
      }
    } catch (const std::exception& e) {
      return Failure(e.what());
    }
    return 0;
  }
  WatchSignals();

  try {
    StartUp(o);
  } catch (const std::exception& e) {
    SoundFile.Abandon();
    return Failure(e.what());
  }

  const uint64_t frames0 = EmulatedFrames.load();
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  Run(o);
  ShutDown = true;
  StopEmulation();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t frames = EmulatedFrames.load() - frames0;

  if (Commands.Failed) status = Failure(Commands.Error);
  // the frame limit cut the command text short
  if (const std::string left = Commands.Interpreter.Unreached(); !left.empty() && !Interrupted)
    status = Failure("--frames " + std::to_string(o.Frames) + " ended the run before the command \"" + left +
                     "\": the rest of the command text did not run");
  std::string lost = LastEmulationError();
  if (!lost.empty())
    std::fprintf(stderr, "p16-headless: the machine stopped after an error: %s\n", lost.c_str());
  auto attempt = [&status](auto&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      status = Failure(e.what());
    }
  };
  if (std::string error = StopActions(); !error.empty()) status = Failure(error);
  if (!o.Screenshot.empty()) attempt([&] { Screenshot(o.Screenshot); });
  attempt([] { SoundFile.Close(); });
  attempt([] { VideoStop(); });
  if (const uint64_t n = VideoRepeatedFrames())
    std::fprintf(stderr, "p16-headless: the encoder fell behind: %llu frames of the video show the picture before\n",
                 static_cast<unsigned long long>(n));
  attempt([] { MachineDone(); });
  AudioClose();
  attempt([] { SaveConfig(); });
  SetGUI(nullptr);

  const double emulated = static_cast<double>(frames) * FrameTStates / 16000000.0;
  std::printf("frames %llu, emulated %.3f s, wall %.3f s, speed %.2fx real time\n",
              static_cast<unsigned long long>(frames), emulated, wall, wall > 0 ? emulated / wall : 0.0);
  if (Interrupted) return 128 + Interrupted;
  return ErrorPosted ? 1 : status;
}
