/*
 * Keeps a key=value text as a vector of raw lines and builds every typed reader and writer on
 * three primitives: Find locates the first line whose key matches, Value cuts the text after that
 * key's equals sign, and SetValue rewrites or appends a line. Text is decoded to UTF-8 and split
 * into lines on loading, and joined with CR LF on saving. The strict readers turn a missing key or
 * a malformed value into a std::runtime_error naming the key, while ReadIntDef falls back to a
 * default.
 */
#include "core/U_Lista.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "core/U_Utilidades.h"

namespace {

// The key matches only when the line's first equals sign sits exactly at key.size(), so "AB=1"
// does not match key "A", and letters compare with ASCII case folding.
bool SameKey(const std::string& line, const std::string& key) {
  std::size_t eq = line.find('=');
  if (eq == std::string::npos || eq != key.size()) return false;
  for (std::size_t i = 0; i < eq; i++) {
    unsigned char a = static_cast<unsigned char>(line[i]);
    unsigned char b = static_cast<unsigned char>(key[i]);
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return false;
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 text after its byte-order mark, to UTF-8.
std::string FromUtf16(const std::string& text, bool bigEndian) {
  std::string out;
  std::size_t i = 2;
  auto unit = [&](std::size_t k) -> uint32_t {
    uint8_t a = static_cast<uint8_t>(text[k]), b = static_cast<uint8_t>(text[k + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  while (i + 1 < text.size()) {
    uint32_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size()) {
      uint32_t v = unit(i);
      if (v >= 0xDC00 && v < 0xE000) {
        i += 2;
        u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
      }
    }
    AppendUtf8(out, u);
  }
  return out;
}

[[noreturn]] void KeyError(const std::string& key, const std::string& value, bool missing) {
  if (missing) throw std::runtime_error("Missing key \"" + key + "\"");
  // the value shown whole: a NUL in it would end the message
  throw std::runtime_error("Invalid value \"" + Printable(value) + "\" for key \"" + key + "\"");
}

}  // namespace

// ---------------------------------------------------------------- TLista

void TLista::LoadFromText(const std::string& raw) {
  std::string text;
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
    text = raw.substr(3);
  else if (raw.size() >= 2 && raw.compare(0, 2, "\xFF\xFE") == 0)
    text = FromUtf16(raw, false);
  else if (raw.size() >= 2 && raw.compare(0, 2, "\xFE\xFF") == 0)
    text = FromUtf16(raw, true);
  else
    text = raw;
  // Lines are cleared only after decoding. A CR LF pair counts as one line end, so
  // "A=1\r\n\r\nB=2" gives "A=1", "", "B=2".
  Lines.clear();
  std::string line;
  for (std::size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      Lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
    } else {
      line += c;
    }
  }
  // A final line without a line end is kept only when it has text, so a trailing newline adds no
  // empty line.
  if (!line.empty()) Lines.push_back(line);
}

std::string TLista::SaveToText() const {
  std::string out;
  for (const auto& l : Lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

void TLista::LoadFromFile(const std::string& file) {
  // no key=value text p16 reads is larger than a snapshot's text member
  constexpr long long MaxText = 4 << 20;
  // One byte more than the limit is asked for, so a larger file is seen as too large without being
  // read whole (4 << 20 is 4194304 bytes).
  std::vector<uint8_t> data = ReadFileTo(file, MaxText + 1);
  if (static_cast<long long>(data.size()) > MaxText)
    throw std::runtime_error("\"" + file + "\" is larger than 4 MB, too large for a key=value text");
  LoadFromText(std::string(data.begin(), data.end()));
}

void TLista::SaveToFile(const std::string& file) const {
  std::string text = SaveToText();
  WriteFileAtomic(file, text.data(), text.size());
}

int TLista::Find(const std::string& key) const {
  for (std::size_t i = 0; i < Lines.size(); i++)
    if (SameKey(Lines[i], key)) return static_cast<int>(i);
  return -1;
}

std::string TLista::Value(const std::string& key) const {
  int i = Find(key);
  if (i < 0) return {};
  // Find has already checked that the equals sign is at key.size(), so the value is everything
  // after it and may itself contain equals signs.
  return Lines[i].substr(key.size() + 1);
}

void TLista::SetValue(const std::string& key, const std::string& value) {
  int i = Find(key);
  // The line is rewritten with the key as given here, so its stored spelling takes this call's
  // case; later lines with the same key are left as they are.
  if (i >= 0)
    Lines[i] = key + "=" + value;
  else
    Lines.push_back(key + "=" + value);
}

void TLista::SetString(const std::string& key, const std::string& value) {
  if (value.empty())
    Remove(key);
  else
    SetValue(key, value);
}

void TLista::Remove(const std::string& key) {
  // The scan runs backwards so that erasing a line does not shift the lines still to be visited.
  for (int i = static_cast<int>(Lines.size()) - 1; i >= 0; i--)
    if (SameKey(Lines[i], key)) Lines.erase(Lines.begin() + i);
}

// ---------------------------------------------------------------- helpers

std::string IndexedKey(const std::string& prefix, int index) {
  char buf[16];
  // The format asks for at least two digits, so index 300 gives "12C".
  std::snprintf(buf, sizeof buf, "%.2X", static_cast<unsigned>(index));
  return prefix + buf;
}

bool ParseInt32(const std::string& text, int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  // Only one leading sign is taken; a sign with no digits, or empty text, is rejected.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); i++) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Digits accumulate in 64 bits and stop just past 2147483648, which keeps the sum from
    // overflowing and still lets "-2147483648" reach INT32_MIN, while "2147483648" is rejected at
    // the range check.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t ReadIntDef(const TLista& list, const std::string& key, int32_t def) {
  int32_t v;
  // A missing key yields empty text, which does not parse, so it takes the default like any
  // malformed value.
  return ParseInt32(list.Value(key), v) ? v : def;
}

void WriteInt(TLista& list, const std::string& key, int64_t value) {
  list.SetValue(key, std::to_string(value));
}

int32_t ReadInt(const TLista& list, const std::string& key) {
  // Presence is checked first, so a missing key is reported as missing and a key with an empty
  // value as invalid.
  if (!list.Has(key)) KeyError(key, "", true);
  std::string text = list.Value(key);
  int32_t v;
  if (!ParseInt32(text, v)) KeyError(key, text, false);
  return v;
}

int32_t ReadIntRange(const TLista& list, const std::string& key, int32_t lo, int32_t hi) {
  int32_t v = ReadInt(list, key);
  if (v < lo || v > hi)
    throw std::runtime_error("Invalid value \"" + std::to_string(v) + "\" for key \"" + key + "\" (" +
                             std::to_string(lo) + " to " + std::to_string(hi) + ")");
  return v;
}

int32_t ReadIntIdx(const TLista& list, const std::string& prefix, int index) {
  return ReadInt(list, IndexedKey(prefix, index));
}

void WriteIntIdx(TLista& list, const std::string& prefix, int index, int64_t value) {
  WriteInt(list, IndexedKey(prefix, index), value);
}

void WriteBytes(TLista& list, const std::string& prefix, const uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; i++) WriteIntIdx(list, prefix, static_cast<int>(i), data[i]);
}

void ReadBytes(const TLista& list, const std::string& prefix, uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; i++)
    data[i] = static_cast<uint8_t>(ReadIntIdx(list, prefix, static_cast<int>(i)));
}

void WriteHex4(TLista& list, const std::string& key, uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.4X", value);
  list.SetValue(key, buf);
}

int32_t ReadHex(const TLista& list, const std::string& key) {
  std::string text = list.Value(key);
  try {
    // A missing or empty value returns 0x7FFFFFFF here instead of raising, and KeyError never
    // returns, so control cannot reach the end of the function.
    return HexValue(text);
  } catch (const std::invalid_argument&) {
    KeyError(key, text, false);
  }
}

uint16_t ReadHex16(const TLista& list, const std::string& key) {
  if (!list.Has(key)) KeyError(key, "", true);
  const std::string text = list.Value(key);
  int32_t v = 0;
  try {
    // Empty text and text that HexValue wraps to a negative int32 (such as "FFFFFFFF") both end at
    // -1, so the single range check rejects them together with values like "10000".
    v = text.empty() ? -1 : HexValue(text);
  } catch (const std::invalid_argument&) {
    v = -1;
  }
  if (v < 0 || v > 0xFFFF) KeyError(key, text, false);
  return static_cast<uint16_t>(v);
}

int64_t ReadInt64Range(const TLista& list, const std::string& key, int64_t lo, int64_t hi) {
  if (!list.Has(key)) KeyError(key, "", true);
  const std::string text = list.Value(key);
  // decimal digits with an optional sign, no more than 64 bits can hold
  std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // At most 18 digits are allowed, so v * 10 cannot overflow: 999999999999999999 is below the
  // int64 limit.
  if (i == text.size() || text.size() - i > 18) KeyError(key, text, false);
  int64_t v = 0;
  for (; i < text.size(); i++) {
    if (text[i] < '0' || text[i] > '9') KeyError(key, text, false);
    v = v * 10 + (text[i] - '0');
  }
  // text is non-empty here because the empty case was rejected above, so text[0] is safe to read.
  if (text[0] == '-') v = -v;
  if (v < lo || v > hi)
    throw std::runtime_error("Invalid value \"" + text + "\" for key \"" + key + "\" (" + std::to_string(lo) +
                             " to " + std::to_string(hi) + ")");
  return v;
}

std::string ReadString(const TLista& list, const std::string& key) {
  if (!list.Has(key)) KeyError(key, "", true);
  // Unlike Value, a present key with an empty value returns "" while a missing key raises an
  // error.
  return list.Value(key);
}

std::string ReadStringIdx(const TLista& list, const std::string& prefix, int index) {
  return ReadString(list, IndexedKey(prefix, index));
}

void WriteStringIdx(TLista& list, const std::string& prefix, int index, const std::string& value) {
  list.SetValue(IndexedKey(prefix, index), value);
}
