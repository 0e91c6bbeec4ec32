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

std::string Unquote(const std::string& w) {
  if (w.size() >= 2 && w.front() == '"' && w.back() == '"') return w.substr(1, w.size() - 2);
  return w;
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
      std::size_t close = Text.find('"', p + 1);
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

  // A hexadecimal number, just taken. Values are taken as unsigned 32-bit
  // numbers, so no value wraps below a limit.
  uint32_t Number(const std::string& w) const {
    Present(w);
    return static_cast<uint32_t>(HexValue(w));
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
    uint32_t a = Number(w);
    if (a >= RamSize()) Fail(MsgNumberOutOfRange, w);
    return a;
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
  bool Command(const std::string& word) {
    char code = IsCommand(word) ? Code(word) : 0;
    switch (code) {
      case '8':  // EXIT
        if (!Execute) return true;
        StopEmulation();
        GUI->PostClose();
        return false;
      case '9':  // WAITK
        if (Execute) WaitTyped();
        return true;
      case '@': {  // EXEC
        std::string aw;
        uint32_t address = Address(aw);
        uint8_t banks[4];
        for (auto& b : banks) b = static_cast<uint8_t>(Number(Next()));
        if (!Execute) return true;
        // the banks change while the machine is still stopped
        TPaused paused(false);
        Z80.IFF1 = false;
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
          bool want = on < 0 ? !Running : on == 1;
          if (want != Running) GUI->StartStopCommand();
        }
        return true;
      }
      case 'P': {  // POKE
        std::string aw;
        uint32_t address = Address(aw);
        std::string vw = Next();
        uint32_t value = Number(vw);
        if (value > 0xFF) Fail(MsgNumberOutOfRange, vw);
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
        std::u16string text = DecodeTypeText(Unquote(w));
        if (Execute) TypeText(text);
        return true;
      }
      case 'W': {  // WAIT
        std::string w = Next();
        Present(w);
        int32_t ms;
        if (!ParseInt32(w, ms)) throw TMacroError("'" + w + "' is not a valid integer value");
        if (!Execute) return true;
        if (!Running) GUI->StartStopCommand();
        if (ms > 0) M.Sleep(ms);
        return true;
      }
      case 'X': {  // EXTERNAL
        std::string prog = Next();
        Present(prog);
        if (IsCommand(prog)) Fail(MsgMissingParameter, word);
        std::string program = Unquote(prog);
        RequireFile(prog);
        std::string params = Next();
        if (params.empty() || IsCommand(params)) Fail(MsgMissingParameter, prog);
        if (Execute) StartProgram(program, Unquote(params));
        return true;
      }
      case 'Y': {  // BINLOAD
        std::string aw;
        uint32_t address = Address(aw);
        std::string fw = Next();
        Present(fw);
        if (IsCommand(fw)) Fail(MsgMissingParameter, aw);
        std::string file = Unquote(fw);
        RequireFile(fw);
        // the size is checked first; the bytes are read only to be loaded
        std::error_code ec;
        uint64_t size = std::filesystem::file_size(file, ec);
        if (ec) throw FileError("Cannot read", file, ec.value());
        if (address + size > RamSize()) Fail(MsgNumberOutOfRange, fw);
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
        std::string lw = Next();
        uint32_t length = Number(lw);
        if (static_cast<uint64_t>(address) + length > RamSize()) Fail(MsgNumberOutOfRange, lw);
        std::string fw = Next();
        Present(fw);
        if (IsCommand(fw)) Fail(MsgMissingParameter, lw);
        if (Execute) WriteFileAtomic(Unquote(fw), RAM.data() + address, length);
        return true;
      }
      default:
        Fail(MsgCommandExpected, word);
    }
  }

  // WAITK: until the machine has read everything typed, or has stopped.
  void WaitTyped() {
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
      if (!Command(w)) return true;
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
  Worker = std::thread([this, text] {
    bool ok = EjecutaInt(text, true);
    if (OnFinished) OnFinished(ok, LastError());
    WorkerBusy = false;
    WakeMainThread();  // a Stop may be waiting for this
  });
}

// ---------------------------------------------------------------- TYPE

std::u16string DecodeTypeText(const std::string& text) {
  std::u16string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); i++) {
    if (text[i] == '#' && i + 1 < text.size() && text[i + 1] == '#') {
      s += u'\xFFFF';
      i++;
    } else {
      s += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    }
  }
  // One pass: each "#" and its digits give one character, written behind
  // the reading position (a decoded '#' is not decoded again).
  std::size_t out = 0;
  for (std::size_t i = 0; i < s.size(); i++) {
    if (s[i] != u'#') {
      s[out++] = s[i];
      continue;
    }
    std::string digits;
    for (std::size_t k = i + 1; k < s.size() && k <= i + 2; k++) digits += static_cast<char>(s[k] & 0xFF);
    if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw TMacroError("'$" + digits + "' is not a valid integer value");
    s[out++] = static_cast<char16_t>(HexValue(digits));
    i += digits.size();
  }
  s.resize(out);
  return s;
}
