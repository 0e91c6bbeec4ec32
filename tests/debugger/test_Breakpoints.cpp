// Breakpoint expressions, the breakpoint list and the recording of hits.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "debugger/U_Z80_Debug.h"

namespace {

struct TSelection {
  const char* Text;
  std::function<bool(uint32_t)> Selects;
  uint8_t ValueMask, ValueCompare;
};

TEST(Expression, SelectsExactlyTheAddressesOfItsTerms) {
  const TSelection cases[] = {
      {"8000", [](uint32_t a) { return a == 0x8000; }, 0, 0},
      {"%10 49152", [](uint32_t a) { return a == 0xC000; }, 0, 0},
      {"4000-7FFF", [](uint32_t a) { return a >= 0x4000 && a <= 0x7FFF; }, 0, 0},
      {"1X", [](uint32_t a) { return a >= 0x10 && a <= 0x1F; }, 0, 0},
      {"XX00", [](uint32_t a) { return (a & 0xFF) == 0; }, 0, 0},
      {"%2 1X0", [](uint32_t a) { return a == 4 || a == 6; }, 0, 0},
      {"0038 0066", [](uint32_t a) { return a == 0x38 || a == 0x66; }, 0, 0},
      {"FFFF =C9", [](uint32_t a) { return a == 0xFFFF; }, 0xFF, 0xC9},
      {"1X-2X", [](uint32_t a) { return a >= 0x10 && a <= 0x2F; }, 0, 0},
      // lower case, a range given backwards, commas and control characters as separators
      {"7fff-4000,\t0", [](uint32_t a) { return a == 0 || (a >= 0x4000 && a <= 0x7FFF); }, 0, 0},
      // a number beyond 16 bits is taken modulo 65536
      {"%10 70000", [](uint32_t a) { return a == 70000 - 65536; }, 0, 0},
      // a radix stays in force, also for the data condition
      {"%10 100 =200", [](uint32_t a) { return a == 100; }, 0xFF, 200},
      {"%8 1X", [](uint32_t a) { return a >= 8 && a <= 15; }, 0, 0},
      {"XXXX", [](uint32_t) { return true; }, 0, 0},
      // ranges with X digits between fixed ones
      {"X0-X2", [](uint32_t a) { return a < 0x100 && (a & 0xF) <= 2; }, 0, 0},
      {"%2 1X0X-1X1X", [](uint32_t a) { return a >= 8 && a <= 15; }, 0, 0},
      {"%4 X0-X1 %16 FFFF", [](uint32_t a) { return (a < 16 && (a & 3) <= 1) || a == 0xFFFF; }, 0, 0},
      // X in the data condition; the condition keeps the low byte; what follows it is ignored
      {"0=1X", [](uint32_t a) { return a == 0; }, 0xF0, 0x10},
      {"0 =%2 1XXXXXXX ?? 5-", [](uint32_t a) { return a == 0; }, 0x80, 0x80},
      {"0 =1234", [](uint32_t a) { return a == 0; }, 0xFF, 0x34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TBP bp(BP_R, c.Text);
    int wrong = 0;
    for (uint32_t a = 0; a <= 0xFFFF; a++) wrong += bp.Addresses[a] != (c.Selects(a) ? 1 : 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(bp.ValueMask, c.ValueMask);
    EXPECT_EQ(bp.ValueCompare, c.ValueCompare);
    EXPECT_EQ(bp.Expression, c.Text);
    EXPECT_TRUE(ValidExpression(c.Text));
  }
}

TEST(Expression, InvalidTextsAreRefused) {
  const char* const cases[] = {
      "1X-20",       // the ends of a range have X in different places
      "%10 1X",      // X in a radix that is not a power of two
      "%17 1",       // radix above 16
      "%10 A",       // a digit not smaller than the radix
      "%1 0",        // radix below 2
      "%A 1",        // a radix that is not decimal
      "%2 2",        //
      "",            // no term
      " ,\t",        //
      "=C9",         // a data condition alone
      "%",           // a radix mark without its number
      "%10",         // a radix without a number
      "8000-",       // a range without its second number
      "8000-%10 9",  // no radix inside a range
      "8000 =",      // a data condition without its number
      "8000 =%16",   //
      "G",           // unknown characters
      "8000 #",      //
      "8000 \xC3\xA9",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ValidExpression(text));
    EXPECT_THROW(TBP(BP_X, text), std::invalid_argument);
  }
}

TEST(Expression, ErrorsNameTheTextAndTheFault) {
  try {
    TBP bp(BP_X, "1X-20");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "Invalid breakpoint expression \"1X-20\": the two ends of a range have X digits in "
                 "different places");
  }
  EXPECT_THROW(TBP(0, "8000"), std::invalid_argument);     // no kind
  EXPECT_THROW(TBP(0x20, "8000"), std::invalid_argument);  // an unknown kind
}

TEST(Expression, AFailedEditLeavesTheBreakpointAsItWas) {
  TBP bp(BP_W, "8000 =C9");
  EXPECT_THROW(bp.Edit(BP_R, "1X-20"), std::invalid_argument);
  EXPECT_THROW(bp.Edit(0, "9000"), std::invalid_argument);
  EXPECT_EQ(bp.Expression, "8000 =C9");
  EXPECT_EQ(bp.Kinds, BP_W);
  EXPECT_EQ(bp.Addresses[0x8000], 1);
  EXPECT_EQ(bp.ValueMask, 0xFF);

  bp.Edit(BP_R | BP_X, "9000");
  EXPECT_EQ(bp.Expression, "9000");
  EXPECT_EQ(bp.Kinds, BP_R | BP_X);
  EXPECT_EQ(bp.Addresses[0x8000], 0);
  EXPECT_EQ(bp.Addresses[0x9000], 1);
  EXPECT_EQ(bp.ValueMask, 0);
  EXPECT_EQ(bp.ValueCompare, 0);
}

TEST(Breakpoints, KindsTextShowsEachKindOrADash) {
  EXPECT_EQ(KindsText(BP_X | BP_I), "X--I-");
  EXPECT_EQ(KindsText(BP_KINDS), "XRWIO");
  EXPECT_EQ(KindsText(BP_W), "--W--");
}

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { ListaBPs.Clear(); }
  void TearDown() override { ListaBPs.Clear(); }
};

TEST_F(ListTest, KindsAtFollowsEveryChangeOfTheList) {
  TBP& a = ListaBPs.Add(BP_X, "8000-8001");
  ListaBPs.Add(BP_W | BP_R, "8001 9000");
  a.Active = false;  // KindsAt does not look at Active
  EXPECT_EQ(ListaBPs.KindsAt[0x8000], BP_X);
  EXPECT_EQ(ListaBPs.KindsAt[0x8001], BP_X | BP_W | BP_R);
  EXPECT_EQ(ListaBPs.KindsAt[0x9000], BP_W | BP_R);
  EXPECT_EQ(ListaBPs.KindsAt[0x8002], 0);
  EXPECT_EQ(ListaBPs.AllKinds, BP_X | BP_W | BP_R);

  ListaBPs.Edit(1, BP_O, "9000");
  EXPECT_EQ(ListaBPs.KindsAt[0x8001], BP_X);
  EXPECT_EQ(ListaBPs.KindsAt[0x9000], BP_O);
  EXPECT_THROW(ListaBPs.Edit(1, BP_O, "%"), std::invalid_argument);
  EXPECT_EQ(ListaBPs.KindsAt[0x9000], BP_O);

  ListaBPs.Delete(0);
  EXPECT_EQ(ListaBPs.Count(), 1);
  EXPECT_EQ(ListaBPs.KindsAt[0x8000], 0);
  EXPECT_EQ(ListaBPs[0].Expression, "9000");
  EXPECT_THROW(ListaBPs.Delete(1), std::out_of_range);
  EXPECT_THROW(ListaBPs.Add(BP_X, "Q"), std::invalid_argument);
  EXPECT_EQ(ListaBPs.Count(), 1);

  ListaBPs.Clear();
  EXPECT_EQ(ListaBPs.AllKinds, 0);
  EXPECT_EQ(ListaBPs.KindsAt[0x9000], 0);
}

TEST_F(ListTest, MoveChangesTheOrder) {
  for (const char* t : {"1", "2", "3", "4"}) ListaBPs.Add(BP_X, t);
  ListaBPs.Move(0, 2);
  std::string order;
  for (int i = 0; i < ListaBPs.Count(); i++) order += ListaBPs[i].Expression;
  EXPECT_EQ(order, "2314");
  ListaBPs.Move(3, 0);
  order.clear();
  for (int i = 0; i < ListaBPs.Count(); i++) order += ListaBPs[i].Expression;
  EXPECT_EQ(order, "4231");
  EXPECT_THROW(ListaBPs.Move(0, 4), std::out_of_range);
}

TEST_F(ListTest, RecordHitTestsKindAddressAndDataCondition) {
  TBP& w = ListaBPs.Add(BP_W, "C000 =%2 1XXXXXX1");  // odd values with bit 7 set
  TBP& r = ListaBPs.Add(BP_R | BP_W, "C000-C0FF");
  w.Counter = r.Counter = true;

  RecordHit(0xC000, 0x81, BP_R);  // r only
  EXPECT_FALSE(w.Hit);
  EXPECT_TRUE(r.Hit);
  RecordHit(0xC000, 0x80, BP_W);  // the data condition fails for w
  EXPECT_FALSE(w.Hit);
  RecordHit(0xC000, 0xFF, BP_W);
  EXPECT_TRUE(w.Hit);
  RecordHit(0xC100, 0xFF, BP_W);  // outside both
  RecordHit(0xC001, 0xFF, BP_X);  // a kind neither watches
  EXPECT_EQ(w.Count, 1);
  EXPECT_EQ(r.Count, 3);

  ListaBPs.ClearHits();
  EXPECT_FALSE(w.Hit);
  EXPECT_FALSE(r.Hit);

  r.Count = 2147483647;  // the count stops at its largest value
  RecordHit(0xC000, 0, BP_R);
  EXPECT_EQ(r.Count, 2147483647);
}

}  // namespace
