// Key=value lists and the snapshot value encodings.
#include <gtest/gtest.h>

#include <cstring>

#include "core/U_Lista.h"

namespace {

TEST(Lista, LookupIsCaseInsensitiveFirstMatchAndIgnoresLinesWithoutEquals) {
  TLista l;
  // The text mixes CRLF, LF and bare CR line ends, and each of them ends a line; "extra" and
  // "Extra" count as the same key, and the first line wins, so the value is 2 and not 3.
  l.LoadFromText("no equals here\r\nextra=2\r\nExtra=3\nkey=a=b\rlast=9");
  EXPECT_EQ(l.Value("EXTRA"), "2");
  EXPECT_EQ(l.Value("key"), "a=b");  // the first equals sign ends the key
  EXPECT_EQ(l.Value("last"), "9");
  // A line without an equals sign gives no key, and "ext" is only the start of "extra", so neither
  // lookup matches.
  EXPECT_FALSE(l.Has("no equals here"));
  EXPECT_FALSE(l.Has("ext"));
}

TEST(Lista, WrittenTextEndsEveryLineWithCrLf) {
  TLista l;
  l.SetValue("A", "1");
  l.SetValue("B", "2");
  l.SetValue("a", "3");  // replaces the first line of the key
  // The replaced line takes the spelling of the new key, "a", and keeps its place in front of B.
  EXPECT_EQ(l.SaveToText(), "a=3\r\nB=2\r\n");
  // An empty string removes the key's line, as the next text shows.
  l.SetString("B", "");
  EXPECT_EQ(l.SaveToText(), "a=3\r\n");
}

TEST(Lista, ByteOrderMarksAreHonoured) {
  TLista l;
  // The UTF-8 byte order mark is dropped before the first key is read, so the key is "Version"
  // with nothing in front of it.
  l.LoadFromText("\xEF\xBB\xBFVersion=256\r\n");
  EXPECT_EQ(l.Value("Version"), "256");
  std::string utf16le("\xFF\xFE", 2);
  // After the FF FE mark each character is followed by a zero byte, which is UTF-16 little-endian.
  for (char c : std::string("Key=v")) {
    utf16le += c;
    utf16le += '\0';
  }
  l.LoadFromText(utf16le);
  EXPECT_EQ(l.Value("Key"), "v");
  std::string utf16be("\xFE\xFF", 2);
  // After the FE FF mark the zero byte comes first, which is UTF-16 big-endian; the lookup of "z"
  // also shows that case is ignored here.
  for (char c : std::string("Z=1\r\n")) {
    utf16be += '\0';
    utf16be += c;
  }
  l.LoadFromText(utf16be);
  EXPECT_EQ(l.Value("z"), "1");
}

TEST(Lista, IndexedKeysUseTwoUpperCaseHexDigits) {
  EXPECT_EQ(IndexedKey("PCW_PEv_", 10), "PCW_PEv_0A");
  EXPECT_EQ(IndexedKey("Pal_", 15), "Pal_0F");
  EXPECT_EQ(IndexedKey("X", 255), "XFF");
}

TEST(Lista, ReadIntDefFallsBackOnMissingEmptyOrInvalid) {
  TLista l;
  // A is a plain number and D is negative, so both are read. B is empty, C has a trailing letter,
  // E is too large for the integer and F is missing, so each of those four gives the default.
  l.LoadFromText("A=12\r\nB=\r\nC=1x\r\nD=-7\r\nE=99999999999\r\n");
  EXPECT_EQ(ReadIntDef(l, "A", 5), 12);
  EXPECT_EQ(ReadIntDef(l, "B", 5), 5);
  EXPECT_EQ(ReadIntDef(l, "C", 5), 5);
  EXPECT_EQ(ReadIntDef(l, "D", 5), -7);
  EXPECT_EQ(ReadIntDef(l, "E", 5), 5);
  EXPECT_EQ(ReadIntDef(l, "F", 5), 5);
}

TEST(Lista, StrictReadersNameTheKey) {
  TLista l;
  l.LoadFromText("A=12\r\nB=zz\r\n");
  // The strict reader also ignores case, so "a" finds "A".
  EXPECT_EQ(ReadInt(l, "a"), 12);
  // A malformed value and a missing key both throw, and each message names the key.
  for (const char* key : {"B", "Missing"}) {
    try {
      ReadInt(l, key);
      FAIL() << key;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
    }
  }
}

TEST(Lista, BytesRoundTripAndShortBlocksFail) {
  uint8_t in[20], out[20] = {};
  for (int i = 0; i < 20; i++) in[i] = static_cast<uint8_t>(i * 13);
  TLista l;
  // Twenty bytes become keys GA_00 to GA_13, a hex index up to 19, each holding a decimal value.
  WriteBytes(l, "GA_", in, 20);
  EXPECT_EQ(l.Value("GA_13"), std::to_string(in[19]));
  ReadBytes(l, "GA_", out, 20);
  EXPECT_EQ(std::memcmp(in, out, 20), 0);
  // Without its last key the block is one byte short, and reading all 20 bytes throws.
  l.Remove("GA_13");
  EXPECT_THROW(ReadBytes(l, "GA_", out, 20), std::runtime_error);
}

TEST(Lista, HexValues) {
  TLista l;
  WriteHex4(l, "Z80_PC", 0x1A);
  // Values are padded to at least four hex digits, but 0x12345 needs five and none is cut off.
  WriteHex4(l, "Z80_IR", 0x12345);
  EXPECT_EQ(l.Value("Z80_PC"), "001A");
  EXPECT_EQ(l.Value("Z80_IR"), "12345");
  EXPECT_EQ(ReadHex(l, "Z80_PC"), 0x1A);
  // A missing or empty key gives 0x7FFFFFFF instead of an error; only a value with a non-hex
  // character throws.
  EXPECT_EQ(ReadHex(l, "Missing"), 0x7FFFFFFF);
  l.SetValue("Empty", "");
  EXPECT_EQ(ReadHex(l, "Empty"), 0x7FFFFFFF);
  l.SetValue("Bad", "12G4");
  EXPECT_THROW(ReadHex(l, "Bad"), std::runtime_error);
}

}  // namespace
