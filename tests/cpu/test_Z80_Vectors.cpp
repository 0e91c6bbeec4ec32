// The per-instruction vectors of a reference Z80 (z80-vectors in the test
// data folder), run on the flat bus: registers, flags, MemPtr, R, the IFF
// flags, memory, and the order, address, data and moment of every memory and
// port access. The suite skips itself when the data is absent.
//
// The vectors count a bare Z80: 4 T-states per opcode fetch. Here every
// fetch lasts 5, so an access after k fetches comes k T-states later; and
// where the vectors log a memory access at the end of its 3 T-state cycle,
// our handler sees the counter one T-state before that end; a port access is
// logged one T-state into its cycle, our handler sees it three T-states in.
//
// This machine differs on purpose in three points, each checked against its
// own rule: SCF and CCF keep bits 5 and 3 of F when they were set; OUT (C),0
// writes 0xFF; HALT leaves PC past its opcode.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Z80Bus.h"
#include "support/TestMachine.h"

namespace {

struct TVecState {
  uint16_t Reg[13];  // AF BC DE HL AF' BC' DE' HL' IX IY SP PC MEMPTR
  unsigned I, R, Iff1, Iff2, Im, Halted;
  int32_t TStates;
};

struct TVecEvent {
  int32_t Time;
  std::string Type;  // MR MW MC PR PW PC
  uint16_t Address;
  int Data;  // -1 when the line has none
};

struct TVector {
  std::string Name;
  TVecState In, Out;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Memory, Changed;
  std::vector<TVecEvent> Events;
};

std::vector<std::string> ReadLines(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TVecState ParseState(const std::string& regs, const std::string& rest) {
  TVecState s{};
  std::istringstream r(regs), t(rest);
  for (auto& v : s.Reg) {
    unsigned x;
    r >> std::hex >> x;
    v = static_cast<uint16_t>(x);
  }
  t >> std::hex >> s.I >> s.R >> std::dec >> s.Iff1 >> s.Iff2 >> s.Im >> s.Halted >> s.TStates;
  if (!r || !t) throw std::runtime_error("malformed register lines: " + regs + " / " + rest);
  return s;
}

// "addr b b b ... -1"
std::pair<uint16_t, std::vector<uint8_t>> ParseMemory(const std::string& line) {
  std::istringstream in(line);
  unsigned a;
  in >> std::hex >> a;
  std::vector<uint8_t> bytes;
  for (std::string b; in >> b && b != "-1";)
    bytes.push_back(static_cast<uint8_t>(std::stoul(b, nullptr, 16)));
  return {static_cast<uint16_t>(a), bytes};
}

std::vector<TVector> LoadVectors(const std::string& dir) {
  std::vector<TVector> vectors;
  auto in = ReadLines(dir + "/tests.in");
  for (size_t i = 0; i < in.size();) {
    if (in[i].empty()) {
      i++;
      continue;
    }
    TVector v;
    v.Name = in[i];
    v.In = ParseState(in[i + 1], in[i + 2]);
    for (i += 3; in.at(i) != "-1"; i++) v.Memory.push_back(ParseMemory(in[i]));
    i++;
    vectors.push_back(std::move(v));
  }
  auto ex = ReadLines(dir + "/tests.expected");
  size_t n = 0;
  for (size_t i = 0; i < ex.size();) {
    if (ex[i].empty()) {
      i++;
      continue;
    }
    TVector& v = vectors.at(n++);
    if (ex[i] != v.Name) throw std::runtime_error("tests.expected out of step at " + ex[i]);
    for (i++; !ex.at(i).empty() && ex[i][0] == ' '; i++) {
      std::istringstream e(ex[i]);
      TVecEvent ev{};
      unsigned a;
      e >> std::dec >> ev.Time >> ev.Type >> std::hex >> a;
      ev.Address = static_cast<uint16_t>(a);
      unsigned d;
      ev.Data = (e >> std::hex >> d) ? static_cast<int>(d) : -1;
      v.Events.push_back(ev);
    }
    v.Out = ParseState(ex[i], ex[i + 1]);
    for (i += 2; i < ex.size() && !ex[i].empty(); i++) v.Changed.push_back(ParseMemory(ex[i]));
  }
  if (n != vectors.size()) throw std::runtime_error("tests.expected has fewer entries than tests.in");
  return vectors;
}

// Opcode fetches of the instruction at pc (prefixes included): DD/FD runs,
// then CB (under an index prefix only the CB itself is a fetch) or ED.
int FetchesAt(uint16_t pc, uint8_t* opcode) {
  const uint8_t* m = TFlatBus::Mem;
  int n = 0;
  while (m[pc] == 0xDD || m[pc] == 0xFD) n++, pc++;
  uint8_t op = m[pc];
  if (op == 0xCB) {
    *opcode = 0xCB;
    return n + (n ? 1 : 2);
  }
  if (op == 0xED) {
    *opcode = m[static_cast<uint16_t>(pc + 1)];
    return n + 2;
  }
  *opcode = op;
  return n + 1;
}

// The reference's log turned into our accesses at our moments; fetches
// (a read logged 4 T-states after its contention entry) only count.
// The reference performs the displacement read of a JR cc or DJNZ that is
// not taken as a 3 T-state cycle without logging the read; with
// `unloggedReads` such a cycle (a contention entry followed 3 T-states
// later by the next cycle or the end) becomes the read of that address.
std::vector<TBusEvent> ExpectedEvents(const TVector& v, bool unloggedReads) {
  std::vector<TBusEvent> out;
  int fetches = 0;
  for (size_t i = 0; i < v.Events.size(); i++) {
    const TVecEvent& e = v.Events[i];
    auto data = static_cast<uint8_t>(e.Data);
    if (e.Type == "MC" && unloggedReads) {
      int32_t next = i + 1 < v.Events.size() ? v.Events[i + 1].Time : v.Out.TStates;
      bool own = i + 1 < v.Events.size() && v.Events[i + 1].Type[0] == 'M' && v.Events[i + 1].Type != "MC" &&
                 v.Events[i + 1].Address == e.Address;
      if (!own && next - e.Time == 3)
        out.push_back({'R', e.Address, TFlatBus::Mem[e.Address], e.Time + 2 + fetches});
    } else if (e.Type == "MR" || e.Type == "MW") {
      bool fetch = e.Type == "MR" && i > 0 && v.Events[i - 1].Type == "MC" &&
                   v.Events[i - 1].Address == e.Address && e.Time - v.Events[i - 1].Time == 4;
      if (fetch) {
        fetches++;
        continue;
      }
      out.push_back({e.Type == "MR" ? 'R' : 'W', e.Address, data, e.Time - 1 + fetches});
    } else if (e.Type == "PR" || e.Type == "PW") {
      out.push_back({e.Type == "PR" ? 'I' : 'O', e.Address, data, e.Time + 2 + fetches});
    }
  }
  return out;
}

std::string Describe(const std::vector<TBusEvent>& events) {
  std::string s;
  char buf[48];
  for (const auto& e : events) {
    std::snprintf(buf, sizeof buf, " %c%04X=%02X@%d", e.Type, e.Address, e.Data, e.Time);
    s += buf;
  }
  return s;
}

class Z80Vectors : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = TestDataDir();
    if (Dir.empty() || !std::ifstream(Dir + "/z80-vectors/tests.in"))
      GTEST_SKIP() << "z80-vectors not found (P16_TESTDATA_DIR)";
    Vectors = LoadVectors(Dir + "/z80-vectors");
    PrepareMachine();
  }
  std::string Dir;
  std::vector<TVector> Vectors;
};

TEST_F(Z80Vectors, EveryVectorMatchesExceptTheMachinesOwnRules) {
  TFlatBus bus;
  int failed = 0, deviations = 0;
  ASSERT_GT(Vectors.size(), 1000u);
  for (const TVector& v : Vectors) {
    SCOPED_TRACE("vector " + v.Name);
    // memory as the reference fills it, then the vector's bytes
    for (int a = 0; a < 0x10000; a++) TFlatBus::Mem[a] = "\xDE\xAD\xBE\xEF"[a & 3];
    for (const auto& [a, bytes] : v.Memory)
      for (size_t k = 0; k < bytes.size(); k++) TFlatBus::Mem[static_cast<uint16_t>(a + k)] = bytes[k];
    std::vector<uint8_t> expectedMem(TFlatBus::Mem, TFlatBus::Mem + 0x10000);
    for (const auto& [a, bytes] : v.Changed)
      for (size_t k = 0; k < bytes.size(); k++) expectedMem[static_cast<uint16_t>(a + k)] = bytes[k];

    Z80PowerOn();
    TPar* pairs[] = {&Z80.AF,  &Z80.BC,  &Z80.DE,  &Z80.HL, &Z80.AFp,
                     &Z80.BCp, &Z80.DEp, &Z80.HLp, &Z80.IX, &Z80.IY};
    for (int k = 0; k < 10; k++) pairs[k]->w = v.In.Reg[k];
    Z80.SP = v.In.Reg[10];
    Z80.PC = v.In.Reg[11];
    Z80.MemPtr = v.In.Reg[12];
    Z80.I = static_cast<uint8_t>(v.In.I);
    Z80.SetR(static_cast<uint8_t>(v.In.R));
    Z80.IFF1 = v.In.Iff1;
    Z80.IFF2 = v.In.Iff2;
    Z80.IM = static_cast<uint8_t>(v.In.Im);
    Z80.Halt = v.In.Halted;
    TStates = 0;
    TFlatBus::Events.clear();

    // as many instructions as the reference runs: until its own count of
    // T-states reaches the vector's
    int fetches = 0;
    uint8_t first = 0, opcode = 0;
    do {
      uint16_t pc = Z80.Halt ? static_cast<uint16_t>(Z80.PC - 1) : Z80.PC;
      int f = FetchesAt(pc, &opcode);
      if (fetches == 0) first = opcode;
      fetches += f;
      Z80Step();
    } while (TStates - fetches < v.In.TStates);

    uint16_t want[13];
    std::copy(std::begin(v.Out.Reg), std::end(v.Out.Reg), want);
    bool edPrefixed = v.Name.rfind("ed", 0) == 0;
    // vectors are named by their opcode
    bool relative =
        v.Name.size() >= 2 && std::string("10 20 28 30 38").find(v.Name.substr(0, 2)) != std::string::npos;
    std::vector<TBusEvent> wantEvents = ExpectedEvents(v, relative);
    bool halt = !edPrefixed && first == 0x76;
    bool scfCcf = !edPrefixed && (first == 0x37 || first == 0x3F);
    if (halt) {
      want[11]++;  // PC past the HALT
      deviations++;
    }
    if (scfCcf) {
      uint8_t a = static_cast<uint8_t>(v.In.Reg[0] >> 8), f = static_cast<uint8_t>(v.In.Reg[0]);
      want[0] = static_cast<uint16_t>((want[0] & ~0x28) | ((a | f) & 0x28));
      deviations++;
    }
    if (edPrefixed && first == 0x71) {
      for (auto& e : wantEvents)
        if (e.Type == 'O') e.Data = 0xFF;
      deviations++;
    }

    uint16_t got[13] = {Z80.AF.w,  Z80.BC.w, Z80.DE.w, Z80.HL.w, Z80.AFp.w, Z80.BCp.w, Z80.DEp.w,
                        Z80.HLp.w, Z80.IX.w, Z80.IY.w, Z80.SP,   Z80.PC,    Z80.MemPtr};
    static const char* names[13] = {"AF",  "BC", "DE", "HL", "AF'", "BC'",   "DE'",
                                    "HL'", "IX", "IY", "SP", "PC",  "MemPtr"};
    bool ok = true;
    for (int k = 0; k < 13; k++)
      if (got[k] != want[k]) {
        ADD_FAILURE() << names[k] << " is " << std::hex << got[k] << ", expected " << want[k];
        ok = false;
      }
    auto same = [&](unsigned g, unsigned w, const char* what) {
      if (g != w) {
        ADD_FAILURE() << what << " is " << std::hex << g << ", expected " << w;
        ok = false;
      }
    };
    same(Z80.I, v.Out.I, "I");
    same(Z80.GetR(), v.Out.R, "R");
    same(Z80.IFF1, v.Out.Iff1, "IFF1");
    same(Z80.IFF2, v.Out.Iff2, "IFF2");
    same(Z80.IM, v.Out.Im, "IM");
    same(Z80.Halt, v.Out.Halted, "Halt");
    // one more T-state per opcode fetch than the reference
    same(static_cast<unsigned>(TStates), static_cast<unsigned>(v.Out.TStates + fetches), "TStates");
    if (!std::equal(expectedMem.begin(), expectedMem.end(), TFlatBus::Mem)) {
      ADD_FAILURE() << "memory differs";
      ok = false;
    }
    if (TFlatBus::Events != wantEvents) {
      ADD_FAILURE() << "bus accesses:" << Describe(TFlatBus::Events)
                    << "\n expected:" << Describe(wantEvents);
      ok = false;
    }
    if (!ok && ++failed >= 20) FAIL() << "stopping after 20 failing vectors";
  }
  EXPECT_GT(deviations, 0) << "the deviation checks never ran";
}

}  // namespace
