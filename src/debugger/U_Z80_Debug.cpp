// Breakpoints: the expression language, the list, and the check in front of
// every instruction with its prediction of the instruction's accesses.
#include "debugger/U_Z80_Debug.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "core/U_Emulacion.h"
#include "cpu/U_Z80.h"
#include "machine/U_MemIO.h"


TListaBPs ListaBPs;
bool AllMode = false;

std::string KindsText(uint8_t kinds) {
  static const struct {
    uint8_t Bit;
    char Letter;
  } order[] = {{BP_X, 'X'}, {BP_R, 'R'}, {BP_W, 'W'}, {BP_I, 'I'}, {BP_O, 'O'}};
  std::string s;
  for (const auto& k : order) s += (kinds & k.Bit) ? k.Letter : '-';
  return s;
}

// ---------------------------------------------------------------- expressions

namespace {

// A number of the expression: ones in mask everywhere except under X digits.
struct TNumber {
  uint16_t Mask, Value;
};

// One term: the addresses a with Lo <= (a AND Mask) <= Hi.
struct TTerm {
  uint16_t Mask, Lo, Hi;
  auto operator<=>(const TTerm&) const = default;
};

struct TParsed {
  std::vector<TTerm> Terms;
  uint8_t ValueMask = 0, ValueCompare = 0;
};

class TExpressionReader {
 public:
  enum TToken { Number, RadixMark, Range, DataCondition, End };

  explicit TExpressionReader(const std::string& text) : Text(text) {}

  TParsed Parse() {
    TParsed out;
    TToken t = Next();
    while (t != End && t != DataCondition) {
      t = OptionalRadix(t);
      TNumber lo = ExpectNumber(t);
      TTerm term{lo.Mask, lo.Value, lo.Value};
      t = Next();
      if (t == Range) {
        TNumber hi = ExpectNumber(Next());
        if (hi.Mask != lo.Mask) Fail("the two ends of a range have X digits in different places");
        term.Hi = hi.Value;
        if (term.Hi < term.Lo) std::swap(term.Lo, term.Hi);
        t = Next();
      }
      out.Terms.push_back(term);
    }
    if (out.Terms.empty()) Fail("there is no address");
    if (t == DataCondition) {
      // whatever follows the condition's number is not read
      TNumber n = ExpectNumber(OptionalRadix(Next()));
      out.ValueMask = static_cast<uint8_t>(n.Mask);
      out.ValueCompare = static_cast<uint8_t>(n.Value);
    }
    return out;
  }

 private:
  const std::string& Text;
  std::size_t Pos = 0;
  std::string Digits;  // of the last number token, in upper case
  int Radix = 16;

  [[noreturn]] void Fail(const std::string& why) const {
    throw std::invalid_argument("Invalid breakpoint expression \"" + Text + "\": " + why);
  }

  static char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
  static bool IsDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == 'X'; }

  TToken Next() {
    while (Pos < Text.size()) {
      auto u = static_cast<unsigned char>(Text[Pos]);
      if (u > 0x20 && u != ',') break;
      Pos++;
    }
    if (Pos == Text.size()) return End;
    char c = Upper(Text[Pos]);
    switch (c) {
      case '%':
        Pos++;
        return RadixMark;
      case '-':
        Pos++;
        return Range;
      case '=':
        Pos++;
        return DataCondition;
      default:
        break;
    }
    if (!IsDigit(c)) {
      auto u = static_cast<unsigned char>(c);
      if (u >= 0x21 && u < 0x7F) Fail(std::string("the character '") + c + "' is not allowed");
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", u);
      Fail(std::string("the byte ") + hex + " is not allowed");
    }
    Digits.clear();
    while (Pos < Text.size() && IsDigit(Upper(Text[Pos]))) Digits += Upper(Text[Pos++]);
    return Number;
  }

  // A radix mark and its decimal number, when t is a radix mark; returns the
  // token after them.
  TToken OptionalRadix(TToken t) {
    if (t != RadixMark) return t;
    if (Next() != Number) Fail("a radix mark '%' must be followed by a number from 2 to 16");
    int r = 0;
    for (char c : Digits) {
      if (c < '0' || c > '9') Fail("the radix " + Digits + " is not a decimal number");
      if (r <= 16) r = r * 10 + (c - '0');
    }
    if (r < 2 || r > 16) Fail("the radix " + Digits + " is outside 2 to 16");
    Radix = r;
    return Next();
  }

  TNumber ExpectNumber(TToken t) {
    if (t != Number) Fail("a number is missing");
    bool powerOfTwo = (Radix & (Radix - 1)) == 0;
    uint32_t mask = 0xFFFF, value = 0;
    for (char c : Digits) {
      uint32_t d, m;
      if (c == 'X') {
        if (!powerOfTwo) Fail("X digits need a radix of 2, 4, 8 or 16, not " + std::to_string(Radix));
        d = m = 0;
      } else {
        d = static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
        if (d >= static_cast<uint32_t>(Radix))
          Fail(std::string("the digit ") + c + " is not allowed in radix " + std::to_string(Radix));
        m = static_cast<uint32_t>(Radix - 1);
      }
      mask = (mask * static_cast<uint32_t>(Radix) + m) & 0xFFFF;
      value = (value * static_cast<uint32_t>(Radix) + d) & 0xFFFF;
    }
    return {static_cast<uint16_t>(mask), static_cast<uint16_t>(value)};
  }
};

void CheckKinds(uint8_t kinds, const std::string& text) {
  if (kinds == 0 || (kinds & ~BP_KINDS))
    throw std::invalid_argument("Breakpoint \"" + text + "\" needs a set of access kinds (X, R, W, I, O)");
}

}  // namespace

void ParseExpression(TBP& bp) {
  TParsed p = TExpressionReader(bp.Expression).Parse();
  bp.Addresses.fill(0);
  // the same term written twice selects nothing new
  std::sort(p.Terms.begin(), p.Terms.end());
  p.Terms.erase(std::unique(p.Terms.begin(), p.Terms.end()), p.Terms.end());
  for (const TTerm& t : p.Terms) {
    // The values m from Lo to Hi with no bit under an X digit (Lo and Hi
    // have none there), each with every combination of the X bits.
    const uint32_t free = static_cast<uint16_t>(~t.Mask);
    for (uint32_t m = t.Lo; m <= t.Hi;) {
      uint32_t x = 0;
      do {
        bp.Addresses[m | x] = 1;
        x = (x - free) & free;
      } while (x != 0);
      uint32_t next = (m | free) + 1;  // the next value with no bit under an X digit
      if (next > 0xFFFF) break;
      m = next & t.Mask;
    }
  }
  bp.ValueMask = p.ValueMask;
  bp.ValueCompare = p.ValueCompare;
}

bool ValidExpression(const std::string& text) {
  try {
    TExpressionReader(text).Parse();
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

TBP::TBP(uint8_t kinds, const std::string& text) : Expression(text), Kinds(kinds) {
  CheckKinds(kinds, text);
  ParseExpression(*this);
}

void TBP::Edit(uint8_t kinds, const std::string& text) {
  CheckKinds(kinds, text);
  std::string old = std::exchange(Expression, text);
  try {
    ParseExpression(*this);  // changes nothing when it fails
  } catch (...) {
    Expression = std::move(old);
    throw;
  }
  Kinds = kinds;
}

// ---------------------------------------------------------------- the list

TBP& TListaBPs::Add(uint8_t kinds, const std::string& text) {
  return Add(std::make_unique<TBP>(kinds, text));
}

TBP& TListaBPs::Add(std::unique_ptr<TBP> bp) {
  if (!bp) throw std::invalid_argument("No breakpoint to add");
  Items.push_back(std::move(bp));
  RebuildKinds();
  return *Items.back();
}

void TListaBPs::Edit(int i, uint8_t kinds, const std::string& text) {
  (*this)[i].Edit(kinds, text);
  RebuildKinds();
}

void TListaBPs::Delete(int i) {
  (*this)[i];  // raises an error for a bad index
  Items.erase(Items.begin() + i);
  RebuildKinds();
}

void TListaBPs::Move(int from, int to) {
  (*this)[from];
  (*this)[to];
  std::unique_ptr<TBP> bp = std::move(Items[static_cast<std::size_t>(from)]);
  Items.erase(Items.begin() + from);
  Items.insert(Items.begin() + to, std::move(bp));
}

void TListaBPs::Clear() {
  Items.clear();
  RebuildKinds();
}

void TListaBPs::RebuildKinds() {
  KindsAt.fill(0);
  AllKinds = 0;
  for (const auto& bp : Items) {
    for (uint32_t a = 0; a <= 0xFFFF; a++)
      if (bp->Addresses[a]) KindsAt[a] |= bp->Kinds;
    AllKinds |= bp->Kinds;  // a valid expression selects at least one address
  }
  if (this == &ListaBPs) WatchedKinds = AllKinds;
}

void TListaBPs::ClearHits() {
  for (auto& bp : Items) bp->Hit = false;
}

// ---------------------------------------------------------------- the check

namespace {

// Each check has a number of its own; a breakpoint joins the check's hits
// once, however many of the instruction's accesses it matches. Counting the
// breakpoints that hit this way needs no mask, so the list has no limit.
uint64_t CheckNumber = 1;
int HitCount = 0;  // Active breakpoints hit in this check

// The predictor hands every access it foresees to a sink: the check's sink
// tests it against the breakpoints (only where KindsAt says that something
// watches it), the collecting sink lists it.
struct TCheckSink {
  static bool Wants(uint16_t a, uint8_t kind) { return ListaBPs.KindsAt[a] & kind; }
  static void Take(uint16_t a, uint8_t value, uint8_t kind) { RecordHit(a, value, kind); }
};

struct TListSink {
  std::vector<TAccess>* List;
  static bool Wants(uint16_t, uint8_t) { return true; }
  void Take(uint16_t a, uint8_t value, uint8_t kind) const { List->push_back({a, value, kind}); }
};

template <typename Sink>
struct TPredictor {
  Sink Out;

  // For reads the value is the byte now at the address; for inputs 0xFF; for
  // writes the value stored where it is known before execution, else 0.
  void Read(uint16_t a) {
    if (Out.Wants(a, BP_R)) Out.Take(a, FetchOpcode(a), BP_R);
  }
  void Write(uint16_t a, uint8_t value) {
    if (Out.Wants(a, BP_W)) Out.Take(a, value, BP_W);
  }
  void In(uint16_t port) {
    if (Out.Wants(port, BP_I)) Out.Take(port, 0xFF, BP_I);
  }
  void OutPort(uint16_t port) {
    if (Out.Wants(port, BP_O)) Out.Take(port, 0, BP_O);
  }
  void Pop() {
    Read(Z80.SP);
    Read(static_cast<uint16_t>(Z80.SP + 1));
  }
  void Push() {
    Write(static_cast<uint16_t>(Z80.SP - 2), 0);
    Write(static_cast<uint16_t>(Z80.SP - 1), 0);
  }
  void ED(uint16_t p);
  void Instruction(uint16_t p, bool follow);
};

// Condition cc (NZ, Z, NC, C, PO, PE, P, M) as the instruction would find it.
inline bool ConditionHolds(int cc) {
  static const uint8_t flag[4] = {FLAG_Z, FLAG_C, FLAG_PV, FLAG_S};
  bool set = (Z80.AF.b.l & flag[cc >> 1]) != 0;
  return (cc & 1) ? set : !set;
}

inline uint16_t Word(uint16_t a) {
  return static_cast<uint16_t>(FetchOpcode(a) | FetchOpcode(static_cast<uint16_t>(a + 1)) << 8);
}

// The ED instructions; the ED byte is at p.
template <typename Sink>
void TPredictor<Sink>::ED(uint16_t p) {
  uint8_t c = FetchOpcode(static_cast<uint16_t>(p + 1));
  uint16_t bc = Z80.BC.w, hl = Z80.HL.w;
  if ((c & 0xC7) == 0x40) return In(bc);       // IN r,(C), IN (C)
  if ((c & 0xC7) == 0x41) return OutPort(bc);  // OUT (C),r, OUT (C),0
  if ((c & 0xC7) == 0x45) return Pop();        // RETN, RETI
  if ((c & 0xCF) == 0x43) {                    // LD (nn),rr
    uint16_t nn = Word(static_cast<uint16_t>(p + 2));
    Write(nn, 0);
    Write(static_cast<uint16_t>(nn + 1), 0);
    return;
  }
  if ((c & 0xCF) == 0x4B) {  // LD rr,(nn)
    uint16_t nn = Word(static_cast<uint16_t>(p + 2));
    Read(nn);
    Read(static_cast<uint16_t>(nn + 1));
    return;
  }
  if (c == 0x67 || c == 0x6F) {  // RRD, RLD
    Read(hl);
    Write(hl, 0);
    return;
  }
  if ((c & 0xE4) != 0xA0) return;  // not a block instruction
  switch (c & 3) {
    case 0:  // LDI, LDD, LDIR, LDDR
      Read(hl);
      Write(Z80.DE.w, 0);
      break;
    case 1:  // CPI, CPD, CPIR, CPDR
      Read(hl);
      break;
    case 2:  // INI, IND, INIR, INDR
      In(bc);
      Write(hl, 0);
      break;
    default:  // OUTI, OUTD, OTIR, OTDR: the port sees B already decremented
      Read(hl);
      OutPort(static_cast<uint16_t>(bc - 0x100));
      break;
  }
}

// The accesses of the instruction at p. With follow, DI and EI add those of
// the instruction after them.
template <typename Sink>
void TPredictor<Sink>::Instruction(uint16_t p, bool follow) {
  uint8_t index = 0;
  uint8_t op = SkipIndexPrefixes(p, index, FetchOpcode);
  if (op == 0xDD || op == 0xFD) return;  // an endless run of prefixes
  // Under DD/FD the index register stands for HL and (IX+d) for (HL); d is
  // the byte after the opcode. Operands come after the opcode either way.
  uint16_t hl = Z80.HL.w;
  uint16_t at = hl;  // the address of (HL)
  if (index) {
    hl = index == 0xDD ? Z80.IX.w : Z80.IY.w;
    at = static_cast<uint16_t>(hl + static_cast<int8_t>(FetchOpcode(static_cast<uint16_t>(p + 1))));
  }
  uint16_t o = static_cast<uint16_t>(p + 1);
  uint8_t a = Z80.AF.b.h;
  int y = (op >> 3) & 7, z = op & 7;

  if (op >= 0x40 && op < 0x80 && op != 0x76) {  // LD r,r'
    if (y == 6)
      Write(at, 0);
    else if (z == 6)
      Read(at);
    return;
  }
  if (op >= 0x80 && op < 0xC0) {  // ALU A,r
    if (z == 6) Read(at);
    return;
  }
  if (op >= 0xC0) {
    switch (z) {
      case 0:  // RET cc
        if (ConditionHolds(y)) Pop();
        return;
      case 1:  // POP qq, RET
        if (op == 0xC9 || !(y & 1)) Pop();
        return;
      case 4:  // CALL cc,nn
        if (ConditionHolds(y)) Push();
        return;
      case 5:  // PUSH qq, CALL nn (the prefixes DD, ED, FD come below)
        if (op == 0xCD || !(y & 1)) return Push();
        break;
      case 7:  // RST p
        Push();
        return;
      default:
        break;
    }
  }
  switch (op) {
    case 0x02:
      Write(Z80.BC.w, a);
      break;
    case 0x12:
      Write(Z80.DE.w, a);
      break;
    case 0x0A:
      Read(Z80.BC.w);
      break;
    case 0x1A:
      Read(Z80.DE.w);
      break;
    case 0x22: {
      uint16_t nn = Word(o);
      Write(nn, static_cast<uint8_t>(hl));
      Write(static_cast<uint16_t>(nn + 1), static_cast<uint8_t>(hl >> 8));
      break;
    }
    case 0x2A: {
      uint16_t nn = Word(o);
      Read(nn);
      Read(static_cast<uint16_t>(nn + 1));
      break;
    }
    case 0x32:
      Write(Word(o), a);
      break;
    case 0x3A:
      Read(Word(o));
      break;
    case 0x34:
    case 0x35:
      Read(at);
      Write(at, 0);
      break;
    case 0x36:
      Write(at, 0);
      break;
    case 0xE3:  // EX (SP),HL
      for (uint16_t s : {Z80.SP, static_cast<uint16_t>(Z80.SP + 1)}) {
        Read(s);
        Write(s, 0);
      }
      break;
    case 0xCB: {
      // (HL) forms, and every DD CB / FD CB form: all of them work on (IX+d)
      uint8_t c = FetchOpcode(static_cast<uint16_t>(p + (index ? 2 : 1)));
      if (!index && (c & 7) != 6) break;
      Read(at);
      if (c < 0x40 || c >= 0x80) Write(at, 0);
      break;
    }
    case 0xD3:
      OutPort(static_cast<uint16_t>(a << 8 | FetchOpcode(o)));
      break;
    case 0xDB:
      In(static_cast<uint16_t>(a << 8 | FetchOpcode(o)));
      break;
    case 0xED:
      ED(p);
      break;
    case 0xF3:
    case 0xFB:
      if (follow) Instruction(o, false);
      break;
    default:
      break;
  }
}

}  // namespace

std::vector<TAccess> PredictAccesses(uint16_t pc) {
  std::vector<TAccess> list;
  TPredictor<TListSink>{{&list}}.Instruction(pc, true);
  return list;
}

void RecordHit(uint16_t address, uint8_t value, uint8_t kind) {
  for (int i = 0; i < ListaBPs.Count(); i++) {
    TBP& bp = ListaBPs[i];
    if (!(bp.Kinds & kind) || !bp.Addresses[address] || !bp.ValueMatches(value)) continue;
    if (bp.Active && bp.HitCheck != CheckNumber) {
      bp.HitCheck = CheckNumber;
      HitCount++;
    }
    if (bp.Counter && bp.Count < INT32_MAX) bp.Count++;
    bp.Hit = true;
  }
}

namespace {

// Steps 4 to 6 of the check, when the list holds any breakpoint: true when
// the breakpoints stop the machine before the instruction at pc.
[[gnu::noinline]] bool BreakpointsHit(uint16_t pc) {
  CheckNumber++;
  HitCount = 0;
  // 4. fetch
  if (ListaBPs.KindsAt[pc] & BP_X) RecordHit(pc, FetchOpcode(pc), BP_X);
  // 5. the instruction's own accesses, when anything watches them
  if (ListaBPs.AllKinds & (BP_R | BP_W | BP_I | BP_O)) TPredictor<TCheckSink>{}.Instruction(pc, true);
  // 6. "All" needs every breakpoint of the (non-empty) list
  return HitCount > 0 && (!AllMode || HitCount == ListaBPs.Count());
}

}  // namespace

namespace {
// The processor asks the breakpoint check wherever the debugger's logic is
// part of the program.
[[maybe_unused]] const bool CheckInstalled = (SetBreakpointCheck(CheckBreakpoints), true);
}  // namespace

bool CheckBreakpoints(uint16_t pc) {
  // 1. single step: run one instruction, stop before the next
  if (StepCount >= 1) [[unlikely]] {
    if (--StepCount != 0) return false;
    Running.store(false, std::memory_order_relaxed);
    SkipOnce = false;  // whatever resumes the machine, this instruction runs first
    return true;
  }
  // 2. the instruction at the resume address runs untested
  if (!SkipOnce) [[unlikely]] {
    SkipOnce = true;
    return false;
  }
  // 3. to 6.
  bool stop = pc == RunTo.load(std::memory_order_relaxed);
  if (ListaBPs.AllKinds) [[unlikely]]
    stop |= BreakpointsHit(pc);
  if (stop) Running.store(false, std::memory_order_relaxed);
  // 7. also when the user has stopped the emulation meanwhile
  if (!Running.load(std::memory_order_relaxed)) [[unlikely]] {
    RunTo.store(RunToNone, std::memory_order_relaxed);
    // The instruction has been tested: whatever resumes the machine (the
    // debugger, the main window's Start/Stop, a command), it runs first
    // instead of stopping the machine again at once.
    SkipOnce = false;
    return true;
  }
  return false;
}
