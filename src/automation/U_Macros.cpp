#include "automation/U_Macros.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/U_Clock.h"
#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_Mensajes.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "devices/U_Teclado.h"
#include "devices/U_Unidad.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "persist/U_Config.h"
#include "core/U_Lista.h"
#include "persist/U_Snap.h"

extern char** environ;

namespace {

// The keyword table: keyword, tab, command code, one line each.
const char* KeywordText =
    "OFF\t0\rON\t1\rEXIT\t8\rWAITK\t9\rEXEC\t@\rDISKA\tA\rDISKB\tB\rDISK\tD\rSYNC\tE\rFULL\tF\r"
    "SPEED\tG\rMAP\tM\rTURN\tO\rPOKE\tP\rDEBUG\tQ\rRESET\tR\rSNAPLOAD\tS\rTYPE\tT\rSNAPSAVE\tU\r"
    "WAIT\tW\rEXTERNAL\tX\rBINLOAD\tY\rBINSAVE\tZ";

struct TMacroError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(int message, const std::string& word) { throw TMacroError(Mensaje(message, word)); }

// A quoted word without its quotes; a doubled quote inside stands for one.
std::string Unquote(const std::string& w) {
  if (w.size() < 2 || w.front() != '"' || w.back() != '"') return w;
  std::string inner;
  for (std::size_t i = 1; i + 1 < w.size(); i++) {
    inner += w[i];
    if (w[i] == '"' && w[i + 1] == '"' && i + 2 < w.size()) i++;
  }
  return inner;
}

// A hexadecimal number of at most 32 bits; false when the word is not one,
// with tooLarge telling a number of more digits.
bool ParseHex(const std::string& w, uint32_t& value, bool& tooLarge) {
  uint64_t v = 0;
  tooLarge = false;
  if (w.empty()) return false;
  for (char c : w) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFull) tooLarge = true;
    if (tooLarge) v = 0x100000000ull;
  }
  value = static_cast<uint32_t>(v);
  return !tooLarge;
}

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
  return text;
}

std::string FolderOf(const std::string& file) {
  std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

// Splits a parameter string into arguments: blanks separate, double quotes group.
std::vector<std::string> SplitArguments(const std::string& s) {
  std::vector<std::string> args;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : s) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && static_cast<unsigned char>(c) <= 32) {
      if (any) args.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) args.push_back(cur);
  return args;
}

// Starts a program with its arguments, without a shell, and lets it run on.
void StartProgram(const std::string& program, const std::string& parameters) {
  std::vector<std::string> args = SplitArguments(parameters);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int err = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (err != 0) throw FileError("Cannot start", program, err);
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // no zombie left behind
}

// Pauses the emulation for a change to the machine and resumes it as it was
// when the change is done, whether it succeeded or not.
class TPaused {
 public:
  explicit TPaused(bool refresh) : Was(PauseEmulation()), Refresh(refresh) {}
  ~TPaused() { ResumeEmulation(Was, Refresh); }
  TPaused(const TPaused&) = delete;
  TPaused& operator=(const TPaused&) = delete;

 private:
  bool Was, Refresh;
};

}  // namespace

// ---------------------------------------------------------------- the parser

struct TParser {
  TMacros& M;
  const std::string& Text;
  bool Execute;
  std::size_t Pos = 0;
  bool CutShort = false;  // the command in progress was cancelled before it was done
  std::string Current{};  // the word Next took last (empty at the end of the text)
  std::string Before{};   // the word taken before it
  std::string Command{};  // the command being read, as written

  // The next word without taking it; empty at the end of the text.
  std::string Peek() {
    std::size_t p = Pos;
    return ReadWord(p);
  }
  // Takes the next word; empty at the end of the text.
  std::string Next() {
    Before = Current;
    Current = ReadWord(Pos);
    return Current;
  }

  // A parameter just taken must be there: absent, or an empty quoted word,
  // is a missing parameter after the word before it.
  void Present(const std::string& w) const {
    if (w.empty() || Unquote(w).empty()) Fail(MsgMissingParameter, Before);
  }

  std::string ReadWord(std::size_t& p) {
    while (p < Text.size() && static_cast<unsigned char>(Text[p]) <= 32) p++;
    if (p >= Text.size()) return {};
    std::size_t start = p;
    if (Text[p] == '"') {
      // to the closing quote; a doubled quote inside a word is one quote
      // that belongs to the word
      std::size_t close = Text.find('"', p + 1);
      while (close != std::string::npos && close + 2 < Text.size() && close > p + 1 && Text[close + 1] == '"')
        close = Text.find('"', close + 2);
      p = close == std::string::npos ? Text.size() : close + 1;
      std::string w = Text.substr(start, p - start);
      if (w.size() == 1 || w.back() != '"') Fail(MsgStringUnclosed, w);
      return w;
    }
    while (p < Text.size() && static_cast<unsigned char>(Text[p]) > 32) p++;
    return Text.substr(start, p - start);
  }

  // The command code of a word, or 0 when the word is not a command.
  char Code(const std::string& w) const {
    char c = 0;
    if (w.size() == 1) {
      c = w[0];
    } else if (w.size() == 2 && (w[0] == '-' || w[0] == '/')) {
      c = w[1];
    } else {
      auto it = M.Keywords.find(w);
      if (it == M.Keywords.end()) return 0;
      c = it->second;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if ((c >= '0' && c <= '9') || c == '@' || (c >= 'A' && c <= 'Z')) return c;
    return 0;
  }
  bool IsCommand(const std::string& w) const { return !w.empty() && Code(w) != 0; }

  // The optional word after DISKA, MAP or RESET: a word that is not a
  // command is taken and returned as written; a command or the end of the
  // text is left for what follows, and gives an empty word.
  std::string OptionalWord() {
    std::string w = Peek();
    if (w.empty() || IsCommand(w)) return {};
    Next();
    return w;
  }

  // A file a command reads must be there, and be a regular file: a folder,
  // a FIFO or a device gives no disc, snapshot or bytes (and a FIFO would
  // keep the reader waiting for a writer).
  static void RequireFile(const std::string& word) {
    const std::string file = Unquote(word);
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) Fail(MsgMissingFile, word);
    if (!S_ISREG(st.st_mode)) throw TMacroError("\"" + file + "\" is not a regular file");
  }

  // A parameter's error names the command (as written) and the parameter.
  [[noreturn]] void FailParameter(const char* parameter, const std::string& text) const {
    throw TMacroError(Command + " " + parameter + ": " + text);
  }

  // A hexadecimal number, just taken, from 0 to max.
  uint32_t Number(const std::string& w, const char* parameter, uint64_t max) const {
    Present(w);
    uint32_t v = 0;
    bool tooLarge = false;
    if (!ParseHex(w, v, tooLarge) && !tooLarge)
      FailParameter(parameter, "\"" + w + "\" is not a hexadecimal number");
    if (tooLarge || v > max) FailParameter(parameter, Mensaje(MsgNumberOutOfRange, w) + " (0 to " + Hex(max) + ")");
    return v;
  }

  // ON/OFF: 0 or 1, or -1 (toggle) when the next word is neither.
  int OnOff() {
    std::string w = Peek();
    char c = IsCommand(w) ? Code(w) : 0;
    if (c == '0' || c == '1') {
      Next();
      return c - '0';
    }
    return -1;
  }

  // The memory commands check against the RAM that exists.
  static uint64_t RamSize() { return RAM.size(); }

  uint32_t Address(std::string& w) {
    w = Next();
    return Number(w, "address", RamSize() - 1);
  }

  // A file, ".", or nothing: the disc commands.
  void DiscCommand(int drive) {
    std::string w = OptionalWord();
    std::string file;
    if (!w.empty() && w != ".") {
      Present(w);
      file = Unquote(w);
      RequireFile(w);
    }
    if (!Execute) return;
    if (!file.empty() && !Drives[drive].Present)
      throw TMacroError(std::string("Drive ") + static_cast<char>('A' + drive) + " is not fitted");
    TPaused paused(false);
    if (file.empty()) {
      EjectDisc(drive);
    } else {
      InsertDisc(drive, file);
      GUI->SetDialogFolder(TDialogFolder::Disc, FolderOf(file));
    }
  }

  // Runs one command; false when the run ends here (EXIT).
  bool RunCommand(const std::string& word) {
    char code = IsCommand(word) ? Code(word) : 0;
    switch (code) {
      case '8':  // EXIT
        if (!Execute) return true;
        StopEmulation();
        M.Exited = true;
        GUI->PostClose();
        return false;
      case '9':  // WAITK
        if (Execute) WaitTyped();
        return true;
      case '@': {  // EXEC
        // a processor address, which is also a RAM offset below the RAM's size
        std::string aw = Next();
        uint32_t address = Number(aw, "address", std::min<uint64_t>(0xFFFF, RamSize() - 1));
        uint8_t banks[4];
        static const char* const bankNames[4] = {"bank 0", "bank 1", "bank 2", "bank 3"};
        for (int i = 0; i < 4; i++) banks[i] = static_cast<uint8_t>(Number(Next(), bankNames[i], 0xFF));
        if (!Execute) return true;
        // the banks change while the machine is still stopped
        TPaused paused(false);
        Z80.IFF1 = false;
        Z80.Halt = false;  // a processor halted in the firmware's idle loop runs the program
        Z80.PC = static_cast<uint16_t>(address);
        for (int i = 0; i < 4; i++) GA.Reg[i] = banks[i];
        RebuildMemoryMap();
        return true;
      }
      case 'A':
      case 'B':
        DiscCommand(code - 'A');
        return true;
      case 'D': {  // DISK A|B
        std::string d = Next();
        char c = IsCommand(d) ? Code(d) : 0;
        if (c != 'A' && c != 'B') Fail(MsgIncorrectParameter, word);
        DiscCommand(c - 'A');
        return true;
      }
      case 'E':  // SYNC
        if (Execute) {
          StopEmulation();
          M.MachineWanted = false;
          GUI_Rapido(false);
        }
        return true;
      case 'F': {  // FULL
        int on = OnOff();
        if (Execute) GUI->SetFullScreen(on);
        return true;
      }
      case 'G': {  // SPEED
        int on = OnOff();
        if (Execute) GUI_Rapido(on < 0 ? !FastMode : on == 1);
        return true;
      }
      case 'M': {  // MAP
        std::string w = OptionalWord();
        std::string folder;
        if (!w.empty() && w != ".") {
          Present(w);
          folder = Unquote(w);
          if (folder.back() != '/') folder += '/';
          if (!DirectoryExists(folder)) Fail(MsgMissingFile, folder);
        }
        if (Execute) {
          CfgEMU.Mount = !folder.empty();
          if (!folder.empty()) CfgEMU.Mount_Dir = folder;
        }
        return true;
      }
      case 'O': {  // TURN
        int on = OnOff();
        if (Execute) {
          bool want = on < 0 ? !MachineRuns() : on == 1;
          if (want != MachineRuns()) StartStop();
        }
        return true;
      }
      case 'P': {  // POKE
        std::string aw;
        uint32_t address = Address(aw);
        uint32_t value = Number(Next(), "byte", 0xFF);
        if (Execute) RAM[address] = static_cast<uint8_t>(value);
        return true;
      }
      case 'Q':  // DEBUG
        if (Execute) GUI->DebuggerCommand();
        return true;
      case 'R': {  // RESET
        std::string w = OptionalWord();
        std::string file;
        if (!w.empty() && w != "." && w != "*") {
          Present(w);
          file = Unquote(w);
          RequireFile(w);
        }
        if (!Execute) return true;
        if (file.empty()) {
          ResetMachineMessage(w == "*");
        } else {
          TCfgPCW config = ReadMachineFile(file);
          TPaused paused(false);
          PowerOn(config);
        }
        return true;
      }
      case 'S':  // SNAPLOAD
      case 'U': {  // SNAPSAVE
        std::string w = Next();
        Present(w);
        std::string file = Unquote(w);
        bool load = code == 'S';
        if (load) RequireFile(w);
        if (!Execute) return true;
        {
          TPaused paused(load);
          if (load)
            LoadSnapshot(file);
          else
            SaveSnapshot(file, true);
        }
        GUI->SetDialogFolder(load ? TDialogFolder::SnapshotOpen : TDialogFolder::SnapshotSave, FolderOf(file));
        return true;
      }
      case 'T': {  // TYPE
        std::string w = Next();
        if (w.empty()) Fail(MsgMissingParameter, word);
        std::u16string text;
        try {
          text = DecodeTypeText(Unquote(w));
        } catch (const std::exception& e) {
          FailParameter("text", e.what());
        }
        if (Execute) TypeText(text);
        return true;
      }
      case 'W': {  // WAIT
        std::string w = Next();
        Present(w);
        int32_t ms;
        if (!ParseInt32(w, ms)) {
          if (w.find_first_not_of("+-0123456789") == std::string::npos && w.find_first_of("0123456789") != std::string::npos)
            FailParameter("time", Mensaje(MsgNumberOutOfRange, w) + " (0 to 2147483647 milliseconds)");
          FailParameter("time", "\"" + w + "\" is not a number of milliseconds");
        }
        if (ms < 0) FailParameter("time", Mensaje(MsgNumberOutOfRange, w) + " (0 to 2147483647 milliseconds)");
        if (!Execute) return true;
        if (!MachineRuns()) StartStop();
        if (!M.Emulated) {
          if (ms > 0) M.Sleep(ms);
        } else if (!M.WaitFrames((static_cast<uint64_t>(ms) * 16000 + FrameTStates - 1) / FrameTStates)) {
          M.Terminate = true;  // the time ran out: the text ends at its next command
        }
        return true;
      }
      case 'X': {  // EXTERNAL
        // the word after EXTERNAL is the program, and the one after it its
        // parameters, whatever they are; "" or the end of the text: none
        std::string prog = Next();
        Present(prog);
        std::string program = Unquote(prog);
        RequireFile(prog);
        std::string params = Next();
        if (Execute) StartProgram(program, Unquote(params));
        return true;
      }
      case 'Y': {  // BINLOAD
        std::string aw;
        uint32_t address = Address(aw);
        std::string fw = Next();  // the file, whatever the word is
        Present(fw);
        std::string file = Unquote(fw);
        RequireFile(fw);
        // the size is checked first; the bytes are read only to be loaded
        std::error_code ec;
        uint64_t size = std::filesystem::file_size(file, ec);
        if (ec) throw FileError("Cannot read", file, ec.value());
        if (address + size > RamSize())
          FailParameter("file", "\"" + file + "\" is " + std::to_string(size) + " bytes long: from " + Hex(address) +
                                    " it does not fit into the RAM (" + Hex(RamSize()) + " bytes)");
        if (Execute) {
          // no further than the room and a byte, whatever the size said (a
          // file of /proc says 0 and never ends)
          const uint64_t room = RamSize() - address;
          std::vector<uint8_t> data = ReadFileTo(file, static_cast<long long>(room) + 1);
          if (data.size() > room) Fail(MsgNumberOutOfRange, fw);
          std::copy(data.begin(), data.end(), RAM.begin() + address);
        }
        return true;
      }
      case 'Z': {  // BINSAVE
        std::string aw;
        uint32_t address = Address(aw);
        uint32_t length = Number(Next(), "length", RamSize() - address);
        std::string fw = Next();  // the file, whatever the word is
        Present(fw);
        if (Execute) WriteFileAtomic(Unquote(fw), RAM.data() + address, length);
        return true;
      }
      default:
        if (word.size() >= 2 && Unquote(word).empty())
          throw TMacroError(Mensaje(MsgCommandExpected, word) + ": an empty word where a command was expected");
        Fail(MsgCommandExpected, word);
    }
  }

  // Whether the machine runs; in emulated time, whether it is to run.
  bool MachineRuns() const { return M.Emulated ? M.MachineWanted : Running.load(); }
  // The "Start/Stop" action; in emulated time the machine runs only while
  // the text waits, so only what is wanted changes.
  void StartStop() {
    if (M.Emulated)
      M.MachineWanted = !M.MachineWanted;
    else
      GUI->StartStopCommand();
  }

  // WAITK: until the machine has read everything typed, or has stopped.
  void WaitTyped() {
    if (M.Emulated) {
      if (!M.WaitKeys()) CutShort = true;
      return;
    }
    if (!Running && !TypeFeederIdle()) GUI->StartStopCommand();
    while (!(TypeFeederIdle() && KeyboardQueued() == 0)) {
      if (M.Terminate) {
        CutShort = true;
        return;
      }
      if (!Running) return;
      M.Sleep(10);
    }
  }

  bool Run() {
    Next();  // the program's path, or the "*" in front of a macro
    for (std::string w = Next(); !w.empty(); w = Next()) {
      // a cancelled text ends at its next command; a WAIT has nothing left to do
      if (Execute && M.Terminate) {
        if (Code(w) != 'W') return Leave(w);
        Next();
        continue;
      }
      CutShort = false;
      Command = w;
      if (!RunCommand(w)) return true;
      if (CutShort) return Leave(w);
    }
    return true;
  }

  // A cancelled run ends before the command word.
  bool Leave(const std::string& word) {
    std::lock_guard<std::mutex> lock(M.ErrorLock);
    M.Left = word;
    return true;
  }
};

// ---------------------------------------------------------------- TMacros

TMacros::TMacros() {
  std::string text = KeywordText;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    std::size_t tab = line.find('\t');
    Keywords[line.substr(0, tab)] = line[tab + 1];
    start = end + 1;
  }
}

TMacros::~TMacros() { Stop(); }

void TMacros::Sleep(int ms) {
  std::unique_lock<std::mutex> lock(SleepLock);
  SleepWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Terminate.load(); });
}

void TMacros::Cancel() {
  {
    std::lock_guard<std::mutex> lock(SleepLock);
    Terminate = true;
  }
  SleepWake.notify_all();
  WakeMainThread();  // a wait in emulated time
}

bool TMacros::EjecutaInt(const std::string& text, bool execute) {
  TParser p{*this, text, execute};
  if (execute) {
    std::lock_guard<std::mutex> lock(ErrorLock);
    Left.clear();
  }
  try {
    p.Run();
    std::lock_guard<std::mutex> lock(ErrorLock);
    Error.clear();
    return true;
  } catch (const std::exception& e) {
    std::lock_guard<std::mutex> lock(ErrorLock);
    Error = e.what();
    return false;
  }
}

std::string TMacros::LastError() const {
  std::lock_guard<std::mutex> lock(ErrorLock);
  return Error;
}

std::string TMacros::Unreached() const {
  std::lock_guard<std::mutex> lock(ErrorLock);
  return Left;
}

void TMacros::Stop() {
  Cancel();
  // the worker may be waiting for the main thread: serve it until it ends
  if (WorkerBusy) WaitServing([this] { return !WorkerBusy; });
  if (Worker.joinable()) Worker.join();
  Terminate = false;
}

void TMacros::Wait() {
  if (Worker.joinable()) Worker.join();
}

void TMacros::Ejecuta(const std::string& text) {
  Stop();
  WorkerBusy = true;
  Exited = false;
  Worker = std::thread([this, text] {
    bool ok = EjecutaInt(text, true);
    // in emulated time, a machine the text leaves running runs on now
    if (ok && Emulated && MachineWanted && !Exited && !Terminate) StartFreely();
    if (OnFinished) OnFinished(ok, LastError());
    WorkerBusy = false;
    WakeMainThread();  // a Stop may be waiting for this
  });
}

// ---------------------------------------------------------------- TYPE

std::u16string DecodeTypeText(const std::string& text) {
  // One pass: "##" is the placeholder, "#" takes the one or two hexadecimal
  // digits after it, and what a code stands for is not read again.
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::u16string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); i++) {
    if (text[i] != '#') {
      s += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '#') {
      s += u'\xFFFF';
      i++;
      continue;
    }
    int code = 0, digits = 0;
    while (digits < 2 && i + 1 < text.size() && digit(text[i + 1]) >= 0) code = code * 16 + digit(text[++i]), digits++;
    if (digits == 0)
      throw TMacroError("\"" + text.substr(i, 3) + "\": \"#\" wants the character's code, one or two hexadecimal digits");
    s += static_cast<char16_t>(code);
  }
  return s;
}
