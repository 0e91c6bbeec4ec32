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

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
#include "persist/U_Zip.h"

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
  bool Force = false;      // --make-disc may replace an image
  bool WriteBack = false;  // disc changes kept in their image files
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

// A file to be written: its name must end in the extension of what is
// written, its folder must exist, and what stands there now must be a file
// that may be replaced (not a folder, FIFO or device, not a read-only file),
// all told before the run starts.
std::string OutputFile(const std::string& option, const std::string& file, const char* extension = nullptr) {
  if (file.empty()) throw TBadOption(option + " wants a file name");
  if (extension) {
    const size_t dot = file.find_last_of("./");
    std::string ext = dot == std::string::npos || file[dot] != '.' ? "" : file.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != extension)
      throw TBadOption(option + " writes a ." + extension + " file: \"" + file + "\" does not end in ." + extension);
  }
  std::filesystem::path dir = std::filesystem::path(file).parent_path();
  if (!dir.empty() && !DirectoryExists(dir.string()))
    throw TBadOption(option + ": there is no folder \"" + dir.string() + "\"");
  try {
    CheckReplaceable(file);
  } catch (const std::exception& e) {
    throw TBadOption(option + ": " + e.what());
  }
  return file;
}

// An option that names a file may be given once.
void Once(const std::string& option, const std::string& before) {
  if (!before.empty()) throw TBadOption(option + " is given twice");
}

// A word of the command text, quoted when it holds separators so that the
// interpreter reads it as one word (a quote inside it doubled, as the
// language writes one).
std::string CommandWord(const std::string& w) {
  bool plain = !w.empty();
  for (unsigned char c : w)
    if (c <= 32) plain = false;
  if (plain || (w.size() >= 2 && w.front() == '"' && w.back() == '"')) return w;
  std::string quoted = "\"";
  for (char c : w) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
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
    {"--screenshot", "FILE.png", "write the last emulated frame's picture (PNG) at exit",
     [](TOptions& o, const std::string& v) {
       Once("--screenshot", o.Screenshot);
       o.Screenshot = OutputFile("--screenshot", v, "png");
     }},
    {"--sound", "FILE.wav", "write everything the machine played (WAV, 44.1 kHz 16-bit stereo)",
     [](TOptions& o, const std::string& v) {
       Once("--sound", o.Sound);
       o.Sound = OutputFile("--sound", v, "wav");
     }},
    {"--record", "FILE", "record every frame and its sound as a video at the machine's rate:\n"
                         "                       .mkv FFV1+FLAC (lossless), .webm VP9+Opus, .mp4 H.264+AAC,\n"
                         "                       .wmv WMV8+WMA2",
     [](TOptions& o, const std::string& v) {
       Once("--record", o.Record);
       if (VideoContainerOf(v) < 0)
         throw TBadOption("--record: \"" + v + "\" does not end in .wmv, .mp4, .webm or .mkv");
       o.Record = OutputFile("--record", v);
     }},
    {"--write-back", "", "keep what the machine writes to its discs in their image files",
     [](TOptions& o, const std::string&) { o.WriteBack = true; }},
    {"--audio", "", "play the sound on the real sound device", [](TOptions& o, const std::string&) { o.Audio = true; }},
};

std::string Usage() {
  std::string u =
      "p16-headless: the Amstrad PcW16 emulator p16 without a window, for scripts, tests and\n"
      "benchmarks. It runs the machine and a command text in emulated time, so the same\n"
      "command line always gives the same pictures, sound and files.\n"
      "\n"
      "usage: p16-headless [options] [--] [command text ...]\n"
      "       p16-headless --make-disc FOLDER IMAGE [--force]\n"
      "       p16-headless --extract-disc IMAGE FOLDER\n"
      "\n"
      "The command text is the command language of p16 (docs/commands.md): words such as\n"
      "TURN ON, TYPE \"DIR#0D\", WAIT 500 (milliseconds of emulated time), BINSAVE 0 4000\n"
      "dump.bin, SNAPSAVE s.p16, EXIT.\n"
      "\n"
      "Options:\n";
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
       "                       FOLDER (and its subfolders), then end; an existing IMAGE\n"
       "                       is replaced only with --force");
  line("--extract-disc IMAGE FOLDER",
       "copy the files of a PC-format disc image into FOLDER,\n"
       "                       then end; an existing file is never replaced");
  line("-h, --help", "this text");
  line("-V, --version", "the program's version");
  u += "\n"
       "Defaults: the program directory (Config.ini, the flash file 1024.bin) is the\n"
       "program's own folder, or $XDG_DATA_HOME/p16 when that cannot be written; P16_HOME\n"
       "names another (--home overrides both). The time is kept by SDL's silent dummy\n"
       "sound driver unless --audio is given (SDL_AUDIODRIVER chooses the real one).\n"
       "\n"
       "The run ends at EXIT, when the command text has ended and the machine is stopped,\n"
       "or after --frames. Exit status: 0 done; 1 a command failed, a command was not\n"
       "reached, the machine stopped on an error or a file could not be written; 2 bad\n"
       "options; 128 + the signal's number after SIGINT, SIGTERM or SIGHUP.\n"
       "\n"
       "Examples:\n"
       "  p16-headless --fast --start --frames 286 --clock \"2024-01-01 09:00:00\" \\\n"
       "      --screenshot end.png -- TYPE HELP#0D\n"
       "  p16-headless --fast -- DISKA game.dsk RESET WAIT 5000 BINSAVE 0 4000 dump.bin EXIT\n";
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
    // the command text starts at the first word that is not an option (its
    // commands may be written -o, /o: H and V are none of them)
    if (a.rfind("--", 0) != 0 && a != "-h" && a != "-V") break;
    const size_t eq = a.find('=');
    const bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      value = a.substr(eq + 1);
      a.erase(eq);
    }
    if (a == "--help" || a == "-h") {
      std::fputs(Usage().c_str(), stdout);
      return false;
    }
    if (a == "--version" || a == "-V") {
      std::printf("p16-headless %s\n", P16VersionText);
      return false;
    }
    if (a == "--force") {
      o.Force = true;
      continue;
    }
    if (a == "--make-disc" || a == "--extract-disc") {
      if (!o.DiscTool.empty()) throw TBadOption(a + " is given after " + o.DiscTool);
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
  if (o.Force && o.DiscTool != "--make-disc") throw TBadOption("--force goes with --make-disc");
  return true;
}

// ---------------------------------------------------------------- the sound file

// Everything the machine played, as a 44.1 kHz 16-bit stereo WAV file. It is
// written beside the target as the machine plays (in fast mode too) and
// renamed over the target at the end, with the promises of every file the
// runner writes: a link keeps pointing at its file, a file nobody may write
// is left alone, and folders, FIFOs and devices are refused before the run.
class TWavFile {
 public:
  void Open(const std::string& file) {
    File = file;
    Out = std::make_unique<TFileReplacement>(file);
    Buffer.reserve(BufferSize);
    Buffer.resize(44);  // the header, written again at the end
  }

  // Emulation thread. Past the format's 4 GB the rest is left out; after a
  // failed write (a full disc) nothing more is written, and the reason is
  // kept for the end.
  void Append(const int16_t* samples, int bytes) {
    if (WriteError) return;
    if (DataBytes + static_cast<uint64_t>(bytes) > MaxData) {
      Truncated = true;
      return;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(samples);
    Buffer.insert(Buffer.end(), p, p + bytes);
    DataBytes += static_cast<uint32_t>(bytes);
    if (Buffer.size() >= BufferSize) Flush();
  }

  void Close() {
    if (!Out) return;
    Flush();
    if (!WriteError) WriteHeader();
    std::unique_ptr<TFileReplacement> out = std::move(Out);
    out->Commit(WriteError);
    if (Truncated) std::fprintf(stderr, "p16-headless: the sound in \"%s\" ends at 4 GB\n", File.c_str());
  }

  void Abandon() { Out.reset(); }

 private:
  static constexpr uint32_t MaxData = 0xFFFFFFFFu - 36;
  static constexpr size_t BufferSize = 1 << 18;
  std::string File;
  std::unique_ptr<TFileReplacement> Out;
  std::vector<uint8_t> Buffer;
  uint32_t DataBytes = 0;
  bool Truncated = false;
  int WriteError = 0;  // the reason of the first failed write

  bool WriteAt(const uint8_t* p, size_t n, off_t at) {
    while (n > 0) {
      const ssize_t w = ::pwrite(Out->Fd(), p, n, at);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        WriteError = w < 0 ? errno : EIO;
        return false;
      }
      p += w;
      n -= static_cast<size_t>(w);
      at += w;
    }
    return true;
  }

  void Flush() {
    if (!WriteError && !Buffer.empty()) WriteAt(Buffer.data(), Buffer.size(), Written);
    Written += static_cast<off_t>(Buffer.size());
    Buffer.clear();
  }
  off_t Written = 0;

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
    WriteAt(h, sizeof h, 0);
  }
};

TWavFile SoundFile;
void KeepSound(const int16_t* samples, int bytes) { SoundFile.Append(samples, bytes); }

// ---------------------------------------------------------------- the window's part

std::atomic<bool> CloseRequested{false};
std::atomic<bool> PictureWaiting{false};
std::atomic<bool> ShutDown{false};
std::atomic<int> Interrupted{0};
std::atomic<bool> ErrorPosted{false};
std::atomic<bool> MachineFailed{false};  // the emulation stopped on an error

class THeadlessGUI : public TGUI {
 public:
  void PostNewFrame() override {
    PictureWaiting = true;
    WakeMainThread();
  }
  // The machine's own reset is made by the emulation thread at the end of
  // the frame that asked for it, so that it falls where the run alone
  // decides. The power-on after an error in the machine is not made: the run
  // ends there (with status 1).
  void PostResetMachine(int wParam) override {
    if (wParam == 0) {
      ResetAtFrameEnd();
      return;
    }
    MachineFailed = true;
    WakeMainThread();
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

  // The text runs in emulated time; running: the machine is to run from
  // the start (--start), as if the text began with TURN ON.
  void Start(const std::string& text, bool running) {
    if (text.empty()) {
      if (running) StartEmulation();
      return;
    }
    Active = true;
    Interpreter.SetEmulatedTime(running);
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

// Ctrl+C, SIGTERM and SIGHUP (a closed terminal, a dropped connection) end
// the run like EXIT, so the flash, the configuration and the files asked for
// are saved. Signals within a second of the first are the same request
// (GNU timeout sends SIGTERM to the process and to its group at once); one
// later ends the program at once, saving nothing more.
void WatchSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int sig = 0;
    sigwait(&set, &sig);
    Interrupted = sig;
    CloseRequested = true;
    WakeMainThread();
    const auto first = std::chrono::steady_clock::now();
    for (;;) {
      sigwait(&set, &sig);
      if (std::chrono::steady_clock::now() - first >= std::chrono::seconds(1)) std::_Exit(128 + sig);
    }
  }).detach();
}

// ---------------------------------------------------------------- the run

int Failure(const std::string& what) {
  std::fprintf(stderr, "p16-headless: %s\n", what.c_str());
  return 1;
}

// The drives' write-back settings of Config.ini, which --write-back
// changes for the run only.
bool KeptSync[2] = {false, false};

// A disc the machine changed whose changes will not be written back: the
// user is told which drive, and how to keep them.
void WarnOfDroppedChanges() {
  for (int i = 0; i < 2; i++) {
    const TDisco* d = Drives[i].Disc.get();
    if (!d || !d->Modified || d->WriteBack || d->FileName.empty()) continue;
    const char drive = static_cast<char>('A' + i);
    std::fprintf(stderr,
                 "p16-headless: the machine changed the disc in drive %c (\"%s\"); the changes are not kept: "
                 "--write-back (or Sync_%c=1 in Config.ini) writes them back into the image\n",
                 drive, d->FileName.c_str(), drive);
  }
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
  KeptSync[0] = CfgEMU.Sync_A;
  KeptSync[1] = CfgEMU.Sync_B;
  if (o.WriteBack) CfgEMU.Sync_A = CfgEMU.Sync_B = true;  // for this run only
  AudioOpen(o.Audio ? nullptr : "dummy");
  if (!o.Sound.empty()) {
    SoundFile.Open(o.Sound);
    SetSoundKeeper(KeepSound);
  }
  RenderInit();
  MediaInit();
  SetGUI(&HeadlessGUI);
  if (o.HasClock) {
    SetFixedHostTime(&o.Clock);
    std::tm tm{};
    tm.tm_year = o.Clock.Year - 1900;
    tm.tm_mon = o.Clock.Month - 1;
    tm.tm_mday = o.Clock.Day;
    tm.tm_hour = o.Clock.Hour;
    tm.tm_min = o.Clock.Minute;
    tm.tm_sec = o.Clock.Second;
    tm.tm_isdst = -1;
    // a snapshot's members carry the clock's date (an archive's dates begin in 1980)
    SetArchiveTime(std::max<std::time_t>(std::mktime(&tm), 315532800 + 86400));
  }
  UseStandardHost();
  MachineInit();
  AudioSetVolume();
  ApplyDriveOptions();
  PowerOn();
  RenderLayout();
  SetSpeed(SpeedNormal);
  RedrawFrame();
  if (o.Fast) GUI_Rapido(true);
  // A fast run computes what the same run computes at real speed; the last
  // picture is whole for the screenshot; every frame is recorded, so a fast
  // run makes a video at normal speed.
  ExactRun = true;
  EveryFrameDrawn = !o.Screenshot.empty();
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
  Commands.Start(o.Commands, o.Start);
  // The frame limit stops the machine; commands that take effect at that
  // frame still run, and the text ends by itself when it wants more time.
  auto over = [] {
    return CloseRequested || Commands.Failed || MachineFailed || (!EmulationActive() && !Commands.Active);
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

// The picture of the last emulated frame: the machine stops at a frame start,
// and every frame is drawn whole, so the last one is still in the frame
// buffer, presented or not (fast mode).
void Screenshot(const std::string& file) {
  CopyFrame();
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
    std::fprintf(stderr, "p16-headless: %s\nTry 'p16-headless --help'\n", e.what());
    return 2;
  }
  if (!o.DiscTool.empty()) {
    try {
      if (o.DiscTool == "--make-disc") {
        struct stat st;
        if (!o.Force && ::lstat(o.DiscTo.c_str(), &st) == 0)
          throw std::runtime_error("\"" + o.DiscTo + "\" exists already: --force replaces it");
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
  // An error inside the machine ends the run there.
  const std::string lost = LastEmulationError();
  if (!lost.empty())
    status = Failure("the machine stopped after an error: " + lost + "; the run ends here");
  // the frame limit cut the command text short
  if (const std::string left = Commands.Interpreter.Unreached(); !left.empty() && !Interrupted && lost.empty())
    status = Failure("--frames " + std::to_string(o.Frames) + " ended the run before the command \"" + left +
                     "\": the rest of the command text did not run");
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
  WarnOfDroppedChanges();
  attempt([] { MachineDone(); });
  AudioClose();
  CfgEMU.Sync_A = KeptSync[0];
  CfgEMU.Sync_B = KeptSync[1];
  attempt([] { SaveConfig(); });
  SetGUI(nullptr);

  const double emulated = static_cast<double>(frames) * FrameTStates / 16000000.0;
  std::printf("frames %llu, emulated %.3f s, wall %.3f s, speed %.2fx real time\n",
              static_cast<unsigned long long>(frames), emulated, wall, wall > 0 ? emulated / wall : 0.0);
  if (Interrupted) return 128 + Interrupted;
  return ErrorPosted ? 1 : status;
}
