// Breakpoints and the disassembler: the debugger's logic, without a window.
//
// A breakpoint selects addresses (or ports) with a small expression language
// and names the kinds of access it watches. Before each instruction, while
// the debugger is shown, CheckBreakpoints decodes the instruction at PC
// without executing it, predicts the memory addresses and ports it will
// touch and tests each against the breakpoints. A hit stops the machine with
// PC on the instruction, which has not run yet. The same check carries the
// single step and the run-to-address commands.
//
// The disassembler turns the instruction at an address into one line of
// text. Both read memory only through FetchOpcode, so they have no side
// effects.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/U_RunState.h"
#include "cpu/U_Z80_Gate.h"

// The breakpoint check before the instruction at pc: true refuses the step
// (the machine stops before the instruction). Runs on the emulation thread;
// this module installs it as the processor's gate (cpu/U_Z80_Gate).
bool CheckBreakpoints(uint16_t pc);

// ---------------------------------------------------------------- breakpoints

// Access kinds, as bits of a kind set.
constexpr uint8_t BP_R = 0x01;  // memory read
constexpr uint8_t BP_W = 0x02;  // memory write
constexpr uint8_t BP_X = 0x04;  // fetch: the instruction about to execute
constexpr uint8_t BP_I = 0x08;  // port input, by the full 16-bit port address
constexpr uint8_t BP_O = 0x10;  // port output
constexpr uint8_t BP_KINDS = 0x1F;

// The kinds as the breakpoint list shows them: X, R, W, I, O in this order,
// each "-" when absent ("X--I-" for fetch and input).
std::string KindsText(uint8_t kinds);

// One breakpoint. Construction and Edit raise std::invalid_argument naming
// the expression and the fault for an invalid text or an empty (or unknown)
// kind set; a failed Edit leaves the breakpoint as it was.
class TBP {
 public:
  TBP(uint8_t kinds, const std::string& text);
  void Edit(uint8_t kinds, const std::string& text);

  // An access with this data byte meets the data condition.
  bool ValueMatches(uint8_t value) const { return (value & ValueMask) == ValueCompare; }

  std::array<uint8_t, 65536> Addresses{};  // 1 at every selected address or port
  std::string Expression;                  // the text as typed
  int32_t Count = 0;                       // hits counted (with Counter); stops at 2147483647
  uint8_t ValueMask = 0;                   // data condition: (value AND mask) = compare
  uint8_t ValueCompare = 0;
  uint8_t Kinds = 0;     // never empty
  bool Active = true;    // a hit stops the machine
  bool Counter = false;  // a hit increments Count
  bool Hit = false;      // hit since the list was last drawn

  uint64_t HitCheck = 0;  // the check in which this breakpoint last hit while Active
};

// Fills Addresses, ValueMask and ValueCompare from Expression. Raises
// std::invalid_argument for an invalid text and then changes nothing.
void ParseExpression(TBP& bp);

// True when the text is a valid expression (for validating as the user types).
bool ValidExpression(const std::string& text);

// The ordered list of breakpoints; it owns them. The list has no size limit.
// Add, Edit, Delete and Clear keep KindsAt up to date (the order does not
// matter to it); whoever changes Kinds or Addresses of an entry directly
// calls RebuildKinds. Active, Counter and Count may be changed directly.
class TListaBPs {
 public:
  int Count() const { return static_cast<int>(Items.size()); }
  TBP& operator[](int i) { return *Items.at(static_cast<std::size_t>(i)); }
  const TBP& operator[](int i) const { return *Items.at(static_cast<std::size_t>(i)); }

  TBP& Add(uint8_t kinds, const std::string& text);  // appends; raises an error for an invalid text
  TBP& Add(std::unique_ptr<TBP> bp);
  void Edit(int i, uint8_t kinds, const std::string& text);
  void Delete(int i);
  void Move(int from, int to);  // takes entry from out and puts it at position to
  void Clear();

  // KindsAt[a] = OR of Kinds of every breakpoint selecting a (Active or not).
  void RebuildKinds();
  // Clears every Hit flag (after the list has been drawn).
  void ClearHits();

  std::array<uint8_t, 65536> KindsAt{};
  uint8_t AllKinds = 0;  // OR of KindsAt: lets the check skip what no breakpoint watches
                         // (ListaBPs hands it to the gate as WatchedKinds)

 private:
  std::vector<std::unique_ptr<TBP>> Items;
};

// The debugger's breakpoints: lives for the whole program run.
extern TListaBPs ListaBPs;

// Tests one predicted access against every breakpoint of ListaBPs: a
// breakpoint whose Kinds contain kind, whose Addresses select the address
// and whose data condition the value meets is hit: it joins this check's
// hits when Active, counts when Counter, and sets Hit.
void RecordHit(uint16_t address, uint8_t value, uint8_t kind);

// One access the check foresees for an instruction.
struct TAccess {
  uint16_t Address;  // memory address or 16-bit port
  uint8_t Value;     // the data byte tested against a data condition
  uint8_t Kind;      // BP_R, BP_W, BP_I or BP_O
};
// The accesses the check foresees for the instruction at pc, with the
// registers and memory as they are now (for a fetch there is no entry).
std::vector<TAccess> PredictAccesses(uint16_t pc);

// Run control (StepCount, RunTo, SkipOnce) is the gate's, cpu/U_Z80_Gate.
extern bool AllMode;  // stop only when every breakpoint hits in one instruction

// ---------------------------------------------------------------- disassembler

// "Ext. Syntax": square brackets, no implied HL or A operands, XH/YL names.
extern bool ExtSyntax;

// Decodes the instruction at address (wrapping after 0xFFFF) into text and
// returns its length in bytes, prefixes included. Numbers follow the
// debugger's number base (Format8, Format16). Main thread only.
int Disassemble(uint16_t address, std::string& text);

// The same, reading the bytes through read instead of FetchOpcode.
using TByteReader = uint8_t (*)(uint16_t address);
int Disassemble(uint16_t address, std::string& text, TByteReader read);

// ---------------------------------------------------------------- shared by both

// The longest run of DD/FD prefixes either of them follows; a longer run is
// taken as a NOP, so that an instruction is always shorter than 65,536 bytes.
constexpr int MaxPrefixRun = 65531;

// Moves p past a run of DD/FD prefixes. Returns the byte after them (the
// opcode) and sets index to the last prefix, or leaves it 0 when there is none.
template <typename Read>
inline uint8_t SkipIndexPrefixes(uint16_t& p, uint8_t& index, Read read) {
  uint8_t op = read(p);
  for (int run = 0; (op == 0xDD || op == 0xFD) && run < MaxPrefixRun; run++) {
    index = op;
    op = read(++p);
  }
  return op;
}
