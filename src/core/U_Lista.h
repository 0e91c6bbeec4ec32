// Key=value lists: the text of Config.ini and of the snapshot's text members.
//
// One "Name=Value" line per key, no sections and no spaces around the equals
// sign. Lookup is case-insensitive and takes the first line whose text before
// the first equals sign matches; lines without an equals sign are ignored.
// Written text ends every line (the last too) with CR LF and has no
// byte-order mark; reading honours a UTF-8 or UTF-16 byte-order mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TLista {
 public:
  // Parses text (any of CR LF, LF or CR line ends).
  void LoadFromText(const std::string& text);
  std::string SaveToText() const;
  // File forms; saving replaces the file atomically. Both raise errors that
  // name the file and the system's reason; a text over 4 MB is not read.
  void LoadFromFile(const std::string& file);
  void SaveToFile(const std::string& file) const;

  void Clear() { Lines.clear(); }
  bool Has(const std::string& key) const { return Find(key) >= 0; }
  // The value of the first line of the key; empty when there is none.
  std::string Value(const std::string& key) const;
  // Replaces the value of the key's first line, or appends a line.
  void SetValue(const std::string& key, const std::string& value);
  // As SetValue, but an empty value removes the key's line.
  void SetString(const std::string& key, const std::string& value);
  // Removes every line of the key.
  void Remove(const std::string& key);

  const std::vector<std::string>& Text() const { return Lines; }

 private:
  int Find(const std::string& key) const;
  std::vector<std::string> Lines;
};

// Indexed keys: the prefix and the index as two upper-case hexadecimal
// digits (index 10 gives "prefix0A").
std::string IndexedKey(const std::string& prefix, int index);

// Integers with a default (Config.ini): missing, empty or not an integer gives
// the default.
int32_t ReadIntDef(const TLista& list, const std::string& key, int32_t def);
void WriteInt(TLista& list, const std::string& key, int64_t value);

// The snapshot scheme. The readers are strict: a missing key or a malformed
// value raises an error naming the key.
int32_t ReadInt(const TLista& list, const std::string& key);
int32_t ReadIntIdx(const TLista& list, const std::string& prefix, int index);
// A strictly read integer that must lie in lo..hi (the error names the key
// and the range).
int32_t ReadIntRange(const TLista& list, const std::string& key, int32_t lo, int32_t hi);
void WriteIntIdx(TLista& list, const std::string& prefix, int index, int64_t value);
void WriteBytes(TLista& list, const std::string& prefix, const uint8_t* data, std::size_t count);
void ReadBytes(const TLista& list, const std::string& prefix, uint8_t* data, std::size_t count);
// Four (or more) upper-case hexadecimal digits.
void WriteHex4(TLista& list, const std::string& key, uint32_t value);
// Hexadecimal; a missing or empty value reads as 0x7FFFFFFF, other malformed
// values raise an error naming the key.
int32_t ReadHex(const TLista& list, const std::string& key);
// A 16-bit value in hexadecimal, read strictly: a missing key, an empty
// value, anything but hexadecimal digits or a value above FFFF raises an
// error naming the key.
uint16_t ReadHex16(const TLista& list, const std::string& key);
// A strictly read integer in lo..hi of 64 bits (a counter p16 writes
// unsigned).
int64_t ReadInt64Range(const TLista& list, const std::string& key, int64_t lo, int64_t hi);
// Names (event names): the text itself; a missing key raises an error.
std::string ReadString(const TLista& list, const std::string& key);
std::string ReadStringIdx(const TLista& list, const std::string& prefix, int index);
void WriteStringIdx(TLista& list, const std::string& prefix, int index, const std::string& value);

// Decimal integer text in the 32-bit signed range (optional sign); false when
// the text is not one.
bool ParseInt32(const std::string& text, int32_t& value);
