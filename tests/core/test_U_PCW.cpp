// The event queue, the registry and the frame loop.
#include <gtest/gtest.h>

#include <vector>

#include "core/U_PCW.h"
#include "cpu/U_Z80.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Lista.h"
#include "support/TestMachine.h"

namespace {

// Each callback pushes its own number, so Fired records the order in which entries were served.
std::vector<int> Fired;
void EvA() { Fired.push_back(1); }
void EvB() { Fired.push_back(2); }
void EvC() { Fired.push_back(3); }
void EvSelfLate() {
  Fired.push_back(4);
  // TStates - 10 is already past, so the entry lands at the head and the ServeDue loop runs it
  // next.
  ScheduleEvent(TStates - 10, EvA);  // already due: served in the same loop
}

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareMachine();
    RegisterEvent("Test_A", EvA);
    RegisterEvent("Test_B", EvB);
    RegisterEvent("Test_C", EvC);
    // The queue is emptied after registration, so each test sees only the entries it schedules and
    // none of the machine's own.
    ClearEvents();
    Fired.clear();
    TStates = 0;
  }
  std::vector<TEvento> Callbacks() const {
    std::vector<TEvento> v;
    for (int i = 0; i < EventQueue.Count; i++) v.push_back(EventQueue.Entries[i].Callback);
    return v;
  }
  // The loop works only because entries are kept sorted by Due: the head is always the earliest
  // entry.
  static void ServeDue() {
    while (EventQueue.Entries[0].Due <= TStates) ServiceHeadEvent();
  }
};

TEST_F(QueueTest, OrderedByDueTimeAndLastScheduledFirstAmongEquals) {
  ScheduleEvent(100, EvA);
  ScheduleEvent(50, EvB);
  ScheduleEvent(100, EvC);  // equal to EvA's time: goes in front of it
  // EvB at 50 comes first; among the two entries at 100, EvC was scheduled last and stands before
  // EvA.
  EXPECT_EQ(Callbacks(), (std::vector<TEvento>{EvB, EvC, EvA}));
  TStates = 100;
  ServeDue();
  EXPECT_EQ(Fired, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(EventQueue.Count, 0);
}

TEST_F(QueueTest, CancelRemovesEveryEntryOfTheCallbackOnly) {
  ScheduleEvent(10, EvA);
  ScheduleEvent(20, EvB);
  ScheduleEvent(30, EvA);
  ScheduleEvent(40, EvC);
  ScheduleEvent(50, EvA);
  CancelEvent(EvA);
  // Cancelling removes all three EvA entries, and the others keep their order and their own due
  // times.
  EXPECT_EQ(Callbacks(), (std::vector<TEvento>{EvB, EvC}));
  EXPECT_EQ(EventQueue.Entries[0].Due, 20);
  EXPECT_EQ(EventQueue.Entries[1].Due, 40);
}

TEST_F(QueueTest, PastDueEntriesAndEntriesScheduledByACallbackAreServedBeforeTheStep) {
  RegisterEvent("Test_Late", EvSelfLate);
  TStates = 500;
  // A due time of -100 lies 600 T-states behind the clock of 500, and the entry is still served.
  ScheduleEvent(-100, EvSelfLate);
  ServeDue();
  EXPECT_EQ(Fired, (std::vector<int>{4, 1}));
}

TEST_F(QueueTest, EventDueTimeIsTheEntrysOwnTime) {
  static int32_t seen;
  // The callback sees 1234, the time the entry was due, and not the clock of 1300 at which it is
  // served late.
  RegisterEvent("Test_Seen", [] { seen = EventDueTime; });
  ScheduleEvent(1234, FindEvent("Test_Seen"));
  TStates = 1300;
  ServeDue();
  EXPECT_EQ(seen, 1234);
}

TEST_F(QueueTest, FullQueueRefusesWithoutWritingPastIt) {
  // The queue is filled to EventQueueSize; the extra entry throws, and the count stays at the
  // size.
  for (int i = 0; i < EventQueueSize; i++) ScheduleEvent(i, EvA);
  EXPECT_THROW(ScheduleEvent(5, EvB), std::runtime_error);
  EXPECT_EQ(EventQueue.Count, EventQueueSize);
  CancelEvent(EvA);
  EXPECT_EQ(EventQueue.Count, 0);
}

TEST_F(QueueTest, RebaseLowersClockAndEveryEntry) {
  FrameTStates = 280000;
  TStates = 280003;
  ScheduleEvent(1000000, EvA);
  ScheduleEvent(280000, EvB);
  // FrameTStates is taken from the clock and from every entry: 280003 becomes 3, 280000 becomes 0
  // and 1000000 becomes 720000.
  RebaseEvents();
  EXPECT_EQ(TStates, 3);
  EXPECT_EQ(EventQueue.Entries[0].Due, 0);
  EXPECT_EQ(EventQueue.Entries[1].Due, 720000);
}

TEST_F(QueueTest, SnapshotKeysKeepOrderTimesAndCallbacks) {
  // The frame end is queued because a loaded queue must hold exactly one frame end at
  // FrameTStates.
  ScheduleEvent(FrameTStates, FrameEnd);
  // Twelve entries are due at 0, 7 up to 77, all before 280000, so the frame end sorts last and
  // the count is 13.
  for (int i = 0; i < 12; i++) ScheduleEvent(i * 7, i % 2 ? EvA : EvB);
  TLista list;
  SaveEvents(list);
  EXPECT_EQ(list.Value("PCW_NEv"), "13");
  // Entry 10 has i = 10, which is even, so it is EvB, due at 70; thirteen entries end at index 0C,
  // so no key 10 exists.
  EXPECT_EQ(list.Value("PCW_PEv_0A"), "Test_B");  // entry 10: hexadecimal index
  EXPECT_EQ(list.Value("PCW_TEv_0A"), "70");
  EXPECT_FALSE(list.Has("PCW_PEv_10"));
  auto before = Callbacks();
  ClearEvents();
  LoadEvents(list);
  EXPECT_EQ(Callbacks(), before);
  EXPECT_EQ(EventQueue.Entries[11].Due, 77);
}

TEST_F(QueueTest, BadSnapshotQueuesAreRefusedAndLeaveTheQueueAlone) {
  ScheduleEvent(5, EvC);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> keys;
  } cases[] = {
      {"too many entries", {{"PCW_NEv", "257"}}},
      {"negative count", {{"PCW_NEv", "-1"}}},
      {"unknown name", {{"PCW_NEv", "1"}, {"PCW_PEv_00", "Ev_Nothing"}, {"PCW_TEv_00", "5"}}},
      {"missing time", {{"PCW_NEv", "1"}, {"PCW_PEv_00", "Test_A"}}},
      {"malformed time", {{"PCW_NEv", "1"}, {"PCW_PEv_00", "Test_A"}, {"PCW_TEv_00", "x"}}},
      {"missing count", {}},
      // queues the machine could not run on
      {"no frame end", {{"PCW_NEv", "1"}, {"PCW_PEv_00", "Test_A"}, {"PCW_TEv_00", "5"}}},
      {"frame end twice",
       {{"PCW_NEv", "2"}, {"PCW_PEv_00", "Ev_PCW_Ni"}, {"PCW_TEv_00", "280000"},
        {"PCW_PEv_01", "Ev_PCW_Ni"}, {"PCW_TEv_01", "280000"}}},
      {"frame end elsewhere", {{"PCW_NEv", "1"}, {"PCW_PEv_00", "Ev_PCW_Ni"}, {"PCW_TEv_00", "100000"}}},
      {"due near the end of the clock",
       {{"PCW_NEv", "2"}, {"PCW_PEv_00", "Ev_PCW_Ni"}, {"PCW_TEv_00", "280000"},
        {"PCW_PEv_01", "Test_A"}, {"PCW_TEv_01", "2147483000"}}},
      {"due long past",
       {{"PCW_NEv", "2"}, {"PCW_PEv_00", "Test_A"}, {"PCW_TEv_00", "-2147483648"},
        {"PCW_PEv_01", "Ev_PCW_Ni"}, {"PCW_TEv_01", "280000"}}},
      {"out of order",
       {{"PCW_NEv", "2"}, {"PCW_PEv_00", "Ev_PCW_Ni"}, {"PCW_TEv_00", "280000"},
        {"PCW_PEv_01", "Test_A"}, {"PCW_TEv_01", "5"}}},
  };
  // Before each case the queue holds only EvC at 5, and every refused load must leave exactly that
  // entry.
  for (const auto& c : cases) {
    TLista list;
    for (const auto& [k, v] : c.keys) list.SetValue(k, v);
    EXPECT_THROW(LoadEvents(list), std::runtime_error) << c.what;
    ASSERT_EQ(EventQueue.Count, 1) << c.what;
    EXPECT_EQ(EventQueue.Entries[0].Callback, EvC) << c.what;
  }
  // a queue so full that the devices' own entries would overflow it
  {
    TLista list;
    // This queue is valid in itself, with one frame end at 280000 standing last, and is refused
    // only for its size.
    list.SetValue("PCW_NEv", "200");
    for (int i = 0; i < 200; i++) {
      list.SetValue(IndexedKey("PCW_PEv_", i), i == 199 ? "Ev_PCW_Ni" : "Test_A");
      list.SetValue(IndexedKey("PCW_TEv_", i), i == 199 ? "280000" : "5");
    }
    EXPECT_THROW(LoadEvents(list), std::runtime_error);
    EXPECT_EQ(EventQueue.Count, 1);
  }
  // The message for an unknown callback name carries that name.
  try {
    TLista list;
    list.SetValue("PCW_NEv", "1");
    list.SetValue("PCW_PEv_00", "Ev_Nothing");
    list.SetValue("PCW_TEv_00", "1");
    LoadEvents(list);
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Ev_Nothing"), std::string::npos);
  }
}

TEST_F(QueueTest, MachineCountersRoundTrip) {
  TStates = 1234;
  FrameCount = 99;
  TLista list;
  SaveMachineCounters(list);
  // The list holds the clock first and then the frame count, one line each.
  EXPECT_EQ(list.Text(), (std::vector<std::string>{"PCW_TSt=1234", "PCW_Frm=99"}));
  TStates = 0;
  FrameCount = 0;
  LoadMachineCounters(list);
  EXPECT_EQ(TStates, 1234);
  EXPECT_EQ(FrameCount, 99u);
  // the clock stands inside the frame (or just past its end)
  for (const char* t : {"-1", "-2147483648", "2147483000", "281000"}) {
    list.SetValue("PCW_TSt", t);
    EXPECT_THROW(LoadMachineCounters(list), std::runtime_error) << t;
    EXPECT_EQ(TStates, 1234) << t;
  }
  // 280007 stands seven T-states past the frame end, the overshoot an instruction may leave, and
  // it is accepted.
  list.SetValue("PCW_TSt", "280007");
  LoadMachineCounters(list);
  EXPECT_EQ(TStates, 280007);
}

// ---------------------------------------------------------------- frame loop

class FrameLoopTest : public MachineTest {};

TEST_F(FrameLoopTest, ResetLeavesClockAtZeroAndFrameEndQueued) {
  // A freshly reset machine starts at frame 0 with the clock at 0 and a frame of 280000 T-states.
  EXPECT_EQ(FrameCount, 0u);
  EXPECT_EQ(TStates, 0);
  EXPECT_EQ(FrameTStates, 280000);
  bool frameEnd = false;
  for (int i = 0; i < EventQueue.Count; i++)
    if (EventQueue.Entries[i].Callback == FindEvent("Ev_PCW_Ni")) {
      frameEnd = true;
      EXPECT_EQ(EventQueue.Entries[i].Due, 280000);
    }
  EXPECT_TRUE(frameEnd);
}

TEST_F(FrameLoopTest, FrameEndRebasesOvershootAndOpensTheNextFrame) {
  // run until the first frame end has been served
  while (FrameCount == 0) MachineStep();
  EXPECT_EQ(FrameCount, 1u);
  EXPECT_GE(TStates, 0);
  // the overshoot of the instruction that crossed the end, and the one step
  // after it (the built-in firmware is in an LDIR here: 23 T-states each)
  EXPECT_LT(TStates, 60);
  // the next frame end is queued again at FrameTStates (the disc
  // controller's ready poll may stand after it)
  int32_t frameEnd = -1;
  for (int i = 0; i < EventQueue.Count; i++)
    if (EventQueue.Entries[i].Callback == FindEvent("Ev_PCW_Ni")) frameEnd = EventQueue.Entries[i].Due;
  EXPECT_EQ(frameEnd, 280000);
}

TEST_F(FrameLoopTest, FarEntriesSurviveSeveralFrameEnds) {
  static int32_t firedAt;
  static uint32_t firedFrame;
  firedAt = -1;
  RegisterEvent("Test_Far", [] {
    firedAt = TStates;
    firedFrame = FrameCount;
  });
  ScheduleEvent(TStates + 1000000, FindEvent("Test_Far"));
  while (firedAt < 0) MachineStep();
  // 1,000,000 = 3 frames + 160,000
  EXPECT_EQ(firedFrame, 3u);
  // The entry keeps its place across three frame ends, each lowering it by 280000; the 40 T-states
  // of range cover the instruction that crosses its due time.
  EXPECT_GE(firedAt, 160000);
  EXPECT_LT(firedAt, 160000 + 40);
}

TEST_F(FrameLoopTest, PreviousAndCurrentPCFollowTheSteps) {
  // NOPs in RAM page 0, mapped at 0x0000
  GA.Reg[0] = 0x80;
  // The map is rebuilt after the register is set, so the new mapping is in effect before the first
  // step.
  RebuildMemoryMap();
  Z80.PC = 0;
  CurrentPC = PreviousPC = 0;
  MachineStep();
  uint16_t first = CurrentPC;
  MachineStep();
  EXPECT_EQ(PreviousPC, first);
  // Each NOP is one byte, so the second step starts at first + 1, and PreviousPC holds the step
  // before it.
  EXPECT_EQ(CurrentPC, static_cast<uint16_t>(first + 1));
  TInfoList info;
  // One entry is expected, holding CurrentPC as four hex digits.
  LastInstructionInfo(info);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].second, "0001");  // PC has moved on: CurrentPC is the last started
}

}  // namespace
