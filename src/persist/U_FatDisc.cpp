/*
 * Reads and builds FAT12 floppy file systems held as flat sector images, and moves files between
 * such images and host folders. TVolume takes a sector image, checks the boot sector's layout,
 * picks which FAT copy to read, then lists, finds and reads files by following cluster chains, and
 * adds files and folders by allocating clusters and writing every FAT copy. ImageFromFolder and
 * MakeDisc fill a blank high-density volume from a host folder tree. ExtractDisc flattens a loaded
 * disc with LinearSectors, lists its files and writes the accepted ones under a host folder.
 * AddFile and AddFolder put the whole image back when any step throws.
 */
#include "persist/U_FatDisc.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/U_Utilidades.h"
#include "devices/U_Unidad.h"

namespace FatDisc {

namespace {

namespace fs = std::filesystem;

// Every sector is 512 bytes; ReadGeometry rejects boot sectors that say otherwise, and all offsets
// below are sector numbers times this.
constexpr uint32_t SectorBytes = 512;
// Attribute bits of byte 11 of a 32-byte directory entry; AttrLongName is compared for equality,
// because it combines the low four bits, one of which is AttrLabel.
constexpr uint8_t AttrLabel = 0x08, AttrFolder = 0x10, AttrArchive = 0x20, AttrLongName = 0x0F;

// Little-endian reads: bytes 0x34, 0x12 give 0x1234; Get32 joins two halves, low half first.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16; }
// Little-endian writes that keep only the low 16 bits of v; Put32 writes the high half at p + 2.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// ChooseFat relies on Damaged's text holding ": " before the reason, to cut the reason out.
[[noreturn]] void NotFat(const std::string& why) {
  throw std::runtime_error("this is not a PC-format (FAT12) disc: " + why);
}
[[noreturn]] void Damaged(const std::string& why) {
  throw std::runtime_error("the disc's file allocation table is damaged: " + why);
}

// The name kept in a directory entry ("README  TXT") as "README.TXT".
std::string EntryName(const uint8_t* e) {
  // A first byte 0x05 stands for 0xE5, since 0xE5 in that place marks a deleted entry that listing
  // skips.
  std::string base(reinterpret_cast<const char*>(e), 8), ext(reinterpret_cast<const char*>(e + 8), 3);
  if (base[0] == 0x05) base[0] = static_cast<char>(0xE5);
  base.erase(base.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  // No extension gives no dot: "MAKEFILE   " becomes "MAKEFILE".
  return ext.empty() ? base : base + "." + ext;
}

// "README.TXT" as the 11 bytes of a directory entry.
void PackName(const std::string& shortName, uint8_t* e) {
  // Pads with spaces so short parts fill their fields: "A.B" gives "A       B  ". shortName must
  // already have passed ShortName, so base is at most 8 bytes and ext at most 3.
  std::memset(e, ' ', 11);
  const std::size_t dot = shortName.find('.');
  const std::string base = shortName.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : shortName.substr(dot + 1);
  std::memcpy(e, base.data(), base.size());
  std::memcpy(e + 8, ext.data(), ext.size());
}

// Packs t, in local time, into a FAT date (years since 1980 in bits 9-15, month 5-8, day 0-4) and
// time (hour 11-15, minute 5-10, halved seconds 0-4). 14:30:45 on 2 March 2001 gives date 21<<9 |
// 3<<5 | 2 = 10850 and time 14<<11 | 30<<5 | 22 = 29654.
void FatTime(std::time_t t, uint16_t& date, uint16_t& time) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // Earlier times become 1 January 1980 at midnight.
  if (tm.tm_year < 80) {  // the FAT counts from 1980
    date = 1 << 5 | 1;
    time = 0;
    return;
  }
  // The 7 year bits reach 1980 + 127, so later years are clamped to 2107; a leap second 60 is
  // clamped to 59 before halving.
  const int year = std::min(tm.tm_year + 1900, 2107);
  date = static_cast<uint16_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | std::min(tm.tm_sec, 59) / 2);
}

// Inverse of FatTime: month 0 and day 0 are raised to January and the 1st so mktime gets a valid
// date, and tm_isdst -1 lets mktime settle daylight saving. Seconds come back even, so a round
// trip can lose one second.
std::time_t HostTime(uint16_t date, uint16_t time) {
  std::tm tm{};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = std::max(((date >> 5) & 15) - 1, 0);
  tm.tm_mday = std::max(date & 31, 1);
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Splits on both '/' and '\\' and drops empty parts: "/GAMES//A.COM" and "GAMES\A.COM" both give
// {"GAMES", "A.COM"}; an empty or all-separator path gives no parts.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Only ASCII letters change; other bytes stay as they are, and ShortName then rejects them.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// Gives why a name from the disc is unfit as one host path part, or "" when it is fit; the reason
// is worded to follow "its name ..." in ListFolder. Names such as "..A" are refused as well as
// "..".
std::string UnsafeName(const std::string& name) {
  if (name.empty()) return "is empty";
  if (name == "." || name == "..") return "names a folder itself";
  if (name.compare(0, 2, "..") == 0) return "begins with \"..\"";
  for (unsigned char c : name) {
    if (c == '/' || c == '\\') return "holds a '" + std::string(1, static_cast<char>(c)) + "'";
    if (c < 0x20 || c == 0x7F) return "holds a control character";
  }
  return "";
}

// Maps a host name to an upper-case 8.3 disc name, or throws saying why: "readme.txt" becomes
// "README.TXT", "a.tar.gz" fails with more than one dot, ".profile" fails with no name before the
// dot. Only letters, digits and the listed punctuation pass, so spaces do not.
std::string ShortName(const std::string& hostName) {
  const std::string name = Upper(hostName);
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  auto bad = [&](const std::string& why) -> std::runtime_error {
    return std::runtime_error("\"" + hostName + "\" cannot be a name on the disc: " + why);
  };
  if (base.empty()) throw bad("it has no name before the dot");
  if (base.size() > 8) throw bad("more than 8 characters before the dot");
  if (ext.find('.') != std::string::npos) throw bad("more than one dot");
  if (ext.size() > 3) throw bad("more than 3 characters after the dot");
  for (unsigned char c : base + ext) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
    // The c == 0 test is needed because strchr also finds the string's terminating NUL, so a NUL
    // byte would otherwise pass as allowed.
    if (!ok || c == 0) throw bad(std::string("the character '") + static_cast<char>(c) + "' is not allowed");
  }
  return ext.empty() ? base : base + "." + ext;
}

// ---------------------------------------------------------------- TVolume

TVolume TVolume::Blank(bool highDensity) {
  // Builds a freshly formatted image: a boot sector, two FATs holding only their reserved entries,
  // and an empty root folder; every other byte stays zero. High density uses 1 sector a cluster,
  // 224 root entries and 9 sectors a FAT; double density 2, 112 and 3.
  std::vector<uint8_t> s(highDensity ? HighDensityBytes : DoubleDensityBytes, 0);
  uint8_t* b = s.data();
  const uint8_t jump[3] = {0xEB, 0x3C, 0x90};
  std::memcpy(b, jump, 3);
  std::memcpy(b + 3, "P16     ", 8);
  Put16(b + 11, SectorBytes);
  b[13] = highDensity ? 1 : 2;           // sectors a cluster
  Put16(b + 14, 1);                      // reserved sectors: the boot sector
  b[16] = 2;                             // FATs
  Put16(b + 17, highDensity ? 224 : 112);  // root entries
  Put16(b + 19, static_cast<uint32_t>(s.size() / SectorBytes));
  b[21] = highDensity ? 0xF0 : 0xF9;     // media
  Put16(b + 22, highDensity ? 9 : 3);    // sectors a FAT
  Put16(b + 24, highDensity ? 18 : 9);   // sectors a track
  Put16(b + 26, 2);                      // heads
  b[38] = 0x29;                          // extended boot record
  Put32(b + 39, 0x16161616);             // volume serial number
  std::memcpy(b + 43, "NO NAME    FAT12   ", 19);
  const uint8_t loop[3] = {0xF4, 0xEB, 0xFD};  // a PC that starts from it stops here
  std::memcpy(b + 62, loop, 3);
  // The 0x55 0xAA signature closes the boot sector.
  b[510] = 0x55;
  b[511] = 0xAA;
  // Each FAT follows the boot sector, at sectors 1 and 10 for high density. Entry 0 reads 0xFF0
  // for media 0xF0, whose low byte is what CheckFat compares; entry 1 is 0xFFF.
  for (uint32_t f = 0; f < 2; f++) {
    uint8_t* fat = b + (1 + f * Get16(b + 22)) * SectorBytes;
    fat[0] = b[21];
    fat[1] = fat[2] = 0xFF;
  }
  return TVolume(std::move(s));
}

// Throws at once when the layout or both FATs are rejected, so each TVolume built here has checked
// layout fields and a chosen ReadFat.
TVolume::TVolume(std::vector<uint8_t> sectors) : Image(std::move(sectors)) {
  ReadGeometry();
  ChooseFat();
}

// Reads the first FAT when it passes CheckFat; else, with two copies, the second, keeping FatNote
// for FirstFatNote. If both fail, the first copy's error is thrown with a remark; with one copy it
// is rethrown as it is.
void TVolume::ChooseFat() {
  ReadFat = 0;
  try {
    CheckFat();
  } catch (const std::runtime_error& first) {
    if (FatCount < 2) throw;
    ReadFat = 1;
    try {
      CheckFat();
    } catch (const std::runtime_error&) {
      throw std::runtime_error(std::string(first.what()) + " (and so is its second copy)");
    }
    // The cut after the first ": " drops Damaged's fixed prefix, keeping e.g. "cluster 5 points to
    // 1, which is no cluster".
    const std::string why = first.what();
    FatNote = "the disc's first file allocation table is damaged (" + why.substr(why.find(": ") + 2) +
              "); its second copy was read, as the machine's firmware does";
  }
}

// Derives the layout from the boot sector: FATs from ReservedSectors, the root after all FATs,
// data after RootEntries / 16 root sectors. For Blank(true) with 2880 sectors: FatStart 1,
// RootStart 1 + 2 * 9 = 19, DataStart 19 + 14 = 33, ClusterCount 2847.
void TVolume::ReadGeometry() {
  if (Image.size() < SectorBytes) NotFat("it has no boot sector");
  const uint8_t* b = Image.data();
  if (Get16(b + 11) != SectorBytes) NotFat("its sectors are not of 512 bytes");
  SectorsPerCluster = b[13];
  if (SectorsPerCluster == 0 || (SectorsPerCluster & (SectorsPerCluster - 1)) != 0)
    NotFat("its cluster size is not a power of two");
  ReservedSectors = Get16(b + 14);
  FatCount = b[16];
  RootEntries = Get16(b + 17);
  TotalSectors = Get16(b + 19);
  // A zero 16-bit count means the 32-bit count at byte 32 holds the total.
  if (TotalSectors == 0) TotalSectors = Get32(b + 32);
  Media = b[21];
  SectorsPerFat = Get16(b + 22);
  // The root must fill whole sectors (16 entries of 32 bytes each), and the media byte must be at
  // least 0xF0.
  if (ReservedSectors == 0 || FatCount == 0 || FatCount > 2 || SectorsPerFat == 0 || RootEntries == 0 ||
      RootEntries % 16 != 0 || Media < 0xF0)
    NotFat("its boot sector does not describe a FAT file system");
  if (static_cast<uint64_t>(TotalSectors) * SectorBytes > Image.size())
    NotFat("the boot sector names more sectors than the image holds");
  FatStart = ReservedSectors;
  RootStart = FatStart + FatCount * SectorsPerFat;
  DataStart = RootStart + RootEntries / 16;
  if (DataStart >= TotalSectors) NotFat("its boot sector leaves no room for files");
  ClusterCount = (TotalSectors - DataStart) / SectorsPerCluster;
  if (ClusterCount == 0) NotFat("its boot sector leaves no room for files");
  // FAT12 entries cannot number 4085 or more clusters.
  if (ClusterCount >= 4085) NotFat("it has too many clusters for FAT12");
  // Each entry takes 1.5 bytes, so a FAT of n bytes holds n * 2 / 3 entries, which must cover
  // entries 0 and 1 plus every cluster: 9 sectors give 4608 * 2 / 3 = 3072.
  if (SectorsPerFat * SectorBytes * 2 / 3 < ClusterCount + 2) NotFat("its FAT is too small for its clusters");
}

// Reads a 12-bit entry from the copy ReadFat picks: entries pack two into three bytes, so cluster
// n starts at byte n + n / 2; even clusters take the word's low 12 bits, odd ones its high 12.
// Cluster 3 reads the word at byte 4, shifted right by 4.
uint16_t TVolume::Fat(uint32_t cluster) const {
  const uint8_t* fat = Image.data() + (FatStart + ReadFat * SectorsPerFat) * SectorBytes;
  const uint32_t at = cluster + cluster / 2;
  const uint16_t word = Get16(fat + at);
  return (cluster & 1) ? word >> 4 : word & 0xFFF;
}

// Writes value into every FAT copy, so all copies stay equal to each other after any change.
void TVolume::SetFat(uint32_t cluster, uint16_t value) {
  // the copy that is read replaces a damaged one before the first change,
  // so that both are equal again
  if (ReadFat != 0) {
    const uint8_t* from = Image.data() + (FatStart + ReadFat * SectorsPerFat) * SectorBytes;
    for (uint32_t f = 0; f < FatCount; f++)
      if (f != ReadFat)
        std::memmove(Image.data() + (FatStart + f * SectorsPerFat) * SectorBytes, from, SectorsPerFat * SectorBytes);
  }
  for (uint32_t f = 0; f < FatCount; f++) {
    uint8_t* fat = Image.data() + (FatStart + f * SectorsPerFat) * SectorBytes;
    const uint32_t at = cluster + cluster / 2;
    uint16_t word = Get16(fat + at);
    // An even cluster keeps its word's top nibble, which belongs to the next entry; an odd one
    // keeps the bottom nibble, which belongs to the one before.
    if (cluster & 1)
      word = static_cast<uint16_t>((word & 0x000F) | value << 4);
    else
      word = static_cast<uint16_t>((word & 0xF000) | (value & 0xFFF));
    Put16(fat + at, word);
  }
}

// Rejects a FAT whose entry 0 lacks the media byte, or where a data cluster's entry is 1 or a
// number past the last cluster and below 0xFF7; free (0), cluster numbers, 0xFF7 and 0xFF8-0xFFF
// pass. Loops are not looked for here: Chain finds them.
void TVolume::CheckFat() const {
  if ((Fat(0) & 0xFF) != Media) Damaged("its first entry does not name the disc's media");
  for (uint32_t c = 2; c < ClusterCount + 2; c++) {
    const uint16_t v = Fat(c);
    if (v == 1 || (v >= ClusterCount + 2 && v < 0xFF7))
      Damaged("cluster " + std::to_string(c) + " points to " + std::to_string(v) + ", which is no cluster");
  }
}

// Follows the FAT while the value is a data cluster: first 5 with Fat(5) = 6 and Fat(6) = 0xFFF
// gives {5, 6}. More links than ClusterCount means a loop. first 0, an empty file, gives an empty
// chain; any other chain must end on 0xFF8-0xFFF, so stopping at 0, 1 or 0xFF7 throws.
std::vector<uint16_t> TVolume::Chain(uint16_t first) const {
  std::vector<uint16_t> chain;
  uint16_t c = first;
  while (c >= 2 && c < ClusterCount + 2) {
    chain.push_back(c);
    if (chain.size() > ClusterCount) Damaged("a chain of clusters runs in a circle");
    c = Fat(c);
  }
  if (first != 0 && c < 0xFF8) Damaged("a chain of clusters ends in a free or bad cluster");
  return chain;
}

// Cluster 2 is the first data cluster, at sector DataStart; cluster 3 starts SectorsPerCluster
// sectors later.
const uint8_t* TVolume::ClusterData(uint16_t cluster) const {
  return Image.data() + (DataStart + (cluster - 2u) * SectorsPerCluster) * SectorBytes;
}
uint8_t* TVolume::ClusterData(uint16_t cluster) {
  return Image.data() + (DataStart + (cluster - 2u) * SectorsPerCluster) * SectorBytes;
}

// Gives every 32-byte slot of a folder, used or not: cluster 0 is the root's fixed area of
// RootEntries slots, any other cluster starts a folder's chain. Callers stop at the first slot
// whose first byte is 0.
std::vector<const uint8_t*> TVolume::Entries(uint16_t folderCluster) const {
  std::vector<const uint8_t*> out;
  if (folderCluster == 0) {
    for (uint32_t i = 0; i < RootEntries; i++) out.push_back(Image.data() + RootStart * SectorBytes + i * 32);
  } else {
    for (uint16_t c : Chain(folderCluster))
      for (uint32_t i = 0; i < ClusterBytes() / 32; i++) out.push_back(ClusterData(c) + i * 32);
  }
  return out;
}

std::vector<uint8_t*> TVolume::Entries(uint16_t folderCluster) {
  std::vector<uint8_t*> out;
  // The pointers lie in Image, which this non-const object may change, so the const walk is reused
  // and const cast away.
  for (const uint8_t* e : std::as_const(*this).Entries(folderCluster)) out.push_back(const_cast<uint8_t*>(e));
  return out;
}

// Walks a folder depth-first, giving each file and folder, with its path, before its contents.
// Deleted slots, "." and ".." entries, long-name entries and the label are passed over; a 0 first
// byte ends the folder. refused passes down, so everything below a refused folder is listed but
// marked refused too.
void TVolume::ListFolder(uint16_t folderCluster, const std::string& prefix, const std::string& refused, int depth,
                         std::vector<TFile>& out) const {
  // The depth limit also ends recursion when folders point back at their ancestors.
  if (depth > 32) Damaged("its folders are nested more than 32 deep");
  for (const uint8_t* e : Entries(folderCluster)) {
    if (e[0] == 0) break;
    if (e[0] == 0xE5 || e[0] == '.' || e[11] == AttrLongName || (e[11] & AttrLabel)) continue;
    TFile f;
    const std::string name = EntryName(e);
    f.Path = prefix + name;
    f.Refused = refused;
    // A name's own problem is noted only when no inherited reason is already set.
    if (const std::string why = UnsafeName(name); f.Refused.empty() && !why.empty())
      f.Refused = "its name \"" + Printable(name) + "\" " + why;
    f.Folder = (e[11] & AttrFolder) != 0;
    f.Size = f.Folder ? 0 : Get32(e + 28);
    f.Time = Get16(e + 22);
    f.Date = Get16(e + 24);
    f.FirstCluster = Get16(e + 26);
    // Start cluster 0, an empty file or folder, is allowed; 1 and numbers past the last cluster
    // are not.
    if (f.FirstCluster == 1 || f.FirstCluster >= ClusterCount + 2)
      Damaged("\"" + f.Path + "\" starts at cluster " + std::to_string(f.FirstCluster) + ", which is no cluster");
    out.push_back(f);
    if (f.Folder && f.FirstCluster >= 2)
      ListFolder(f.FirstCluster, f.Path + "/", f.Refused.empty() ? "" : "it is in a folder that is not taken out",
                 depth + 1, out);
  }
}

std::vector<TFile> TVolume::Files() const {
  std::vector<TFile> out;
  ListFolder(0, "", "", 0, out);
  return out;
}

// Resolves path part by part from the root; only the wanted part is upper-cased, as stored names
// are. Gives a pointer to the entry inside Image, or null when a part is missing, a middle part is
// a file, or the path has no parts.
const uint8_t* TVolume::Find(const std::string& path) const {
  uint16_t folder = 0;
  const std::vector<std::string> parts = SplitPath(path);
  if (parts.empty()) return nullptr;
  for (std::size_t i = 0; i < parts.size(); i++) {
    const std::string want = Upper(parts[i]);
    const uint8_t* found = nullptr;
    for (const uint8_t* e : Entries(folder)) {
      if (e[0] == 0) break;
      if (e[0] == 0xE5 || e[11] == AttrLongName || (e[11] & AttrLabel)) continue;
      if (EntryName(e) == want) {
        found = e;
        break;
      }
    }
    if (!found) return nullptr;
    if (i + 1 == parts.size()) return found;
    if (!(found[11] & AttrFolder)) return nullptr;
    // A ".." entry of a folder in the root holds cluster 0, so the next part is sought in the
    // root.
    folder = Get16(found + 26);
  }
  return nullptr;
}

// An empty path such as "" or "/" is the root, 0; otherwise gives the folder's first cluster, and
// throws when the path is missing or names a file.
uint16_t TVolume::FolderCluster(const std::string& path) const {
  if (SplitPath(path).empty()) return 0;
  const uint8_t* e = Find(path);
  if (!e || !(e[11] & AttrFolder)) throw std::runtime_error("there is no folder \"" + path + "\" on the disc");
  return Get16(e + 26);
}

// Copies whole clusters along the chain and the last one partly: size 1500 with 1024-byte clusters
// takes 1024 then 476 bytes. A chain too short for the size is damage; extra clusters are ignored.
std::vector<uint8_t> TVolume::ReadFile(const std::string& path) const {
  const uint8_t* e = Find(path);
  if (!e || (e[11] & AttrFolder)) throw std::runtime_error("there is no file \"" + path + "\" on the disc");
  const uint32_t size = Get32(e + 28);
  const std::vector<uint16_t> chain = Chain(Get16(e + 26));
  if (static_cast<uint64_t>(chain.size()) * ClusterBytes() < size)
    Damaged("\"" + path + "\" is longer than its chain of clusters");
  std::vector<uint8_t> data;
  data.reserve(size);
  for (uint16_t c : chain) {
    const uint32_t n = std::min<uint32_t>(ClusterBytes(), size - static_cast<uint32_t>(data.size()));
    data.insert(data.end(), ClusterData(c), ClusterData(c) + n);
    if (data.size() == size) break;
  }
  return data;
}

// Counts free entries in the read FAT, giving bytes in whole clusters.
uint32_t TVolume::FreeBytes() const {
  uint32_t free = 0;
  for (uint32_t c = 2; c < ClusterCount + 2; c++)
    if (Fat(c) == 0) free++;
  return free * ClusterBytes();
}

// Takes the lowest-numbered free clusters, links them in order with 0xFFF last, and zeroes their
// data; 0 clusters gives an empty vector. The shortage test comes before any FAT change, so a full
// disc throws with the FAT as it was.
std::vector<uint16_t> TVolume::Allocate(uint32_t clusters) {
  std::vector<uint16_t> got;
  for (uint32_t c = 2; c < ClusterCount + 2 && got.size() < clusters; c++)
    if (Fat(c) == 0) got.push_back(static_cast<uint16_t>(c));
  if (got.size() < clusters)
    throw std::runtime_error("the disc is full: " + std::to_string(clusters * ClusterBytes()) + " bytes needed, " +
                             std::to_string(FreeBytes()) + " free");
  for (std::size_t i = 0; i < got.size(); i++) {
    SetFat(got[i], i + 1 < got.size() ? got[i + 1] : 0xFFF);
    std::memset(ClusterData(got[i]), 0, ClusterBytes());
  }
  return got;
}

// Refuses a name already in the folder, then reuses the first unused or deleted slot, clearing its
// 32 bytes. With no slot free, the root throws, as its size is fixed, while a subfolder grows by
// one cluster linked after its last, whose first slot takes the entry. The caller fills in times,
// cluster and size.
uint8_t* TVolume::NewEntry(uint16_t folderCluster, const std::string& name, bool folder) {
  for (const uint8_t* e : Entries(folderCluster)) {
    if (e[0] == 0) break;
    if (e[0] != 0xE5 && e[11] != AttrLongName && !(e[11] & AttrLabel) && EntryName(e) == name)
      throw std::runtime_error("\"" + name + "\" is on the disc already");
  }
  for (uint8_t* e : Entries(folderCluster))
    if (e[0] == 0 || e[0] == 0xE5) {
      std::memset(e, 0, 32);
      PackName(name, e);
      e[11] = folder ? AttrFolder : AttrArchive;
      return e;
    }
  if (folderCluster == 0)
    throw std::runtime_error("the disc's main folder is full (" + std::to_string(RootEntries) + " entries)");
  // Allocate zeroes the new cluster, so its later slots read as the folder's end.
  std::vector<uint16_t> chain = Chain(folderCluster);
  const uint16_t more = Allocate(1)[0];
  SetFat(chain.back(), more);
  uint8_t* e = ClusterData(more);
  PackName(name, e);
  e[11] = folder ? AttrFolder : AttrArchive;
  return e;
}

namespace {

// The folders of a path ("GAMES/", or "" for the main folder) and its last
// part as an 8.3 name.
std::pair<std::string, std::string> ParentAndName(const std::string& path, const char* noName) {
  // Only the last part becomes an 8.3 name, so ShortName may throw for it; folders pass as given
  // and FolderCluster finds them case-insensitively: "games/readme.txt" gives {"games/",
  // "README.TXT"}.
  std::vector<std::string> parts = SplitPath(path);
  if (parts.empty()) throw std::runtime_error(noName);
  std::string name = ShortName(parts.back()), parent;
  parts.pop_back();
  for (const std::string& p : parts) parent += p + "/";
  return {parent, name};
}

}  // namespace

// Finds the parent folder, checks space, makes the entry, fills clusters and writes the entry's
// fields. All steps change Image, and the copy taken first is put back on any exception, so a
// half-made file never stays.
void TVolume::AddFile(const std::string& path, const std::vector<uint8_t>& data, std::time_t modified) {
  const auto [parent, name] = ParentAndName(path, "a file needs a name");
  std::vector<uint8_t> saved = Image;
  try {
    const uint16_t folder = FolderCluster(parent);
    const uint32_t clusters = static_cast<uint32_t>((data.size() + ClusterBytes() - 1) / ClusterBytes());
    // Checked before NewEntry, which may itself take a cluster to grow the folder; Allocate checks
    // again.
    if (static_cast<uint64_t>(clusters) * ClusterBytes() > FreeBytes())
      throw std::runtime_error("the disc is full: \"" + parent + name + "\" needs " + std::to_string(data.size()) +
                               " bytes, " + std::to_string(FreeBytes()) + " are free");
    uint8_t* e = NewEntry(folder, name, false);
    // The entry is kept as an offset and turned back into e afterwards, which holds even if
    // Image's storage moved.
    const std::size_t entryAt = static_cast<std::size_t>(e - Image.data());
    const std::vector<uint16_t> chain = Allocate(clusters);
    for (std::size_t i = 0; i < chain.size(); i++) {
      const std::size_t from = i * ClusterBytes();
      // The last cluster takes the remainder; its tail stays zero from Allocate.
      const std::size_t n = std::min<std::size_t>(ClusterBytes(), data.size() - from);
      std::memcpy(ClusterData(chain[i]), data.data() + from, n);
    }
    e = Image.data() + entryAt;
    uint16_t date, time;
    FatTime(modified, date, time);
    Put16(e + 22, time);
    Put16(e + 24, date);
    // An empty file gets start cluster 0 and no clusters.
    Put16(e + 26, chain.empty() ? 0 : chain[0]);
    Put32(e + 28, static_cast<uint32_t>(data.size()));
  } catch (...) {
    Image = std::move(saved);
    throw;
  }
}

// Works like AddFile with one zeroed cluster, whose first two slots become "." (this cluster) and
// ".." (the parent, 0 for the root), all stamped with the same time; the folder's size stays 0.
void TVolume::AddFolder(const std::string& path, std::time_t modified) {
  const auto [parent, name] = ParentAndName(path, "a folder needs a name");
  std::vector<uint8_t> saved = Image;
  try {
    const uint16_t folder = FolderCluster(parent);
    uint8_t* e = NewEntry(folder, name, true);
    const std::size_t entryAt = static_cast<std::size_t>(e - Image.data());
    const uint16_t cluster = Allocate(1)[0];
    uint16_t date, time;
    FatTime(modified, date, time);
    uint8_t* dot = ClusterData(cluster);
    for (int k = 0; k < 2; k++) {
      uint8_t* d = dot + 32 * k;
      std::memset(d, ' ', 11);
      d[0] = '.';
      if (k == 1) d[1] = '.';
      d[11] = AttrFolder;
      Put16(d + 22, time);
      Put16(d + 24, date);
      Put16(d + 26, k == 0 ? cluster : folder);
    }
    e = Image.data() + entryAt;
    Put16(e + 22, time);
    Put16(e + 24, date);
    Put16(e + 26, cluster);
  } catch (...) {
    Image = std::move(saved);
    throw;
  }
}

// ---------------------------------------------------------------- host files

namespace {

// When the host time cannot be read, the current time stands in.
std::time_t ModifiedTime(const fs::path& p) {
  std::error_code ec;
  const auto t = fs::last_write_time(p, ec);
  if (ec) return std::time(nullptr);
  return std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(fs::file_time_type::clock::to_sys(t)));
}

// Adds a host folder's contents under prefix in sorted path order, so one tree always gives the
// same image. Names starting with '.' are skipped. seen maps each disc path to the host path that
// made it, so two host names that become one 8.3 name, such as "Readme.txt" and "README.TXT", stop
// the build naming both. Anything neither file nor folder throws.
void AddTree(TVolume& v, const fs::path& dir, const std::string& prefix, std::map<std::string, std::string>& seen) {
  std::vector<fs::directory_entry> items;
  std::error_code ec;
  // A listing error ends the loop and is thrown with the folder's name.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) items.push_back(*it);
  if (ec) throw FileError("Cannot read the folder", dir.string(), ec.value());
  std::sort(items.begin(), items.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& item : items) {
    const std::string host = item.path().filename().string();
    if (host.empty() || host[0] == '.') continue;  // hidden files stay behind
    const std::string path = prefix + ShortName(host);
    if (auto [it, fresh] = seen.emplace(path, item.path().string()); !fresh)
      throw std::runtime_error("\"" + it->second + "\" and \"" + item.path().string() + "\" both become \"" +
                               path + "\" on the disc");
    if (item.is_directory()) {
      v.AddFolder(path, ModifiedTime(item.path()));
      AddTree(v, item.path(), path + "/", seen);
    } else if (item.is_regular_file()) {
      // read no further than a disc holds, whatever the size says
      std::vector<uint8_t> data = ReadFileTo(item.path().string(), static_cast<long long>(HighDensityBytes) + 1);
      // Reading one byte past HighDensityBytes tells a too-large file from one that just fits.
      if (data.size() > HighDensityBytes)
        throw std::runtime_error("\"" + item.path().string() + "\" is larger than a disc");
      v.AddFile(path, data, ModifiedTime(item.path()));
    } else {
      throw std::runtime_error("\"" + item.path().string() + "\" is neither a file nor a folder");
    }
  }
}

// The sectors of a disc in the order cylinder, head, sector.
std::vector<uint8_t> LinearSectors(const TDisco& disc) {
  // Takes, for each cylinder and then each head, sectors numbered 1 up to the count of side 0's
  // first track, found by number with size code 2 and cut to 512 bytes, so sectors stored out of
  // order come out in order. A missing one throws; every side needs at least side 0's tracks, and
  // extra tracks are left out.
  std::vector<uint8_t> out;
  if (disc.Sides.empty() || disc.Sides[0].empty()) throw std::runtime_error("the disc is not formatted");
  const std::size_t perTrack = disc.Sides[0][0].Sectors.size();
  for (std::size_t c = 0; c < disc.Sides[0].size(); c++)
    for (std::size_t h = 0; h < disc.Sides.size(); h++) {
      if (c >= disc.Sides[h].size()) throw std::runtime_error("the disc's sides have different numbers of tracks");
      const TPista& t = disc.Sides[h][c];
      for (std::size_t r = 1; r <= perTrack; r++) {
        auto s = std::find_if(t.Sectors.begin(), t.Sectors.end(),
                              [r](const TSector& x) { return x.R == r && x.N == 2; });
        if (s == t.Sectors.end() || s->Data.size() < SectorBytes)
          throw std::runtime_error("the disc has no sector " + std::to_string(r) + " of 512 bytes on cylinder " +
                                   std::to_string(c) + ", head " + std::to_string(h));
        out.insert(out.end(), s->Data.begin(), s->Data.begin() + SectorBytes);
      }
    }
  return out;
}

}  // namespace

// The image is returned only when every file and folder fits; otherwise the first error is thrown.
std::vector<uint8_t> ImageFromFolder(const std::string& folder) {
  if (!DirectoryExists(folder)) throw std::runtime_error("there is no folder \"" + folder + "\"");
  TVolume v = TVolume::Blank(true);
  std::map<std::string, std::string> seen;
  AddTree(v, fs::path(folder), "", seen);
  return v.Sectors();
}

void MakeDisc(const std::string& folder, const std::string& imageFile) {
  const std::vector<uint8_t> image = ImageFromFolder(folder);
  // Nothing is written when building the image throws.
  WriteFileAtomic(imageFile, image.data(), image.size());
}

namespace {

// A name in quotes, shown whole.
std::string Quoted(const std::string& name) {
  std::string q(1, '"');
  q += Printable(name);
  q += '"';
  return q;
}

// Whether a resolved path lies in the folder (or is the folder).
bool Inside(const fs::path& path, const fs::path& folder) {
  // lexically_relative gives "" when no relative path exists and a path starting with ".." when
  // path lies above or beside folder: "/a/b/c" in "/a/b" gives "c", inside; "/a/x" gives "../x",
  // outside. The folder itself gives ".", inside.
  const fs::path rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

// Runs two passes. The first, before anything is written, throws if any accepted target exists,
// unless it is a folder over a host folder, so a clash leaves the host untouched. The second
// creates the folder, notes refused files and places outside it in Skipped, makes folders and
// writes files with their disc dates. ListFolder order makes each folder before its contents.
TExtraction ExtractDisc(const std::string& imageFile, const std::string& folder) {
  std::unique_ptr<TDisco> disc = LoadDiscFile(imageFile);
  TVolume v(LinearSectors(*disc));
  TExtraction out;
  out.Note = v.FirstFatNote();
  const std::vector<TFile> files = v.Files();
  const fs::path root(folder);
  for (const TFile& f : files) {
    if (!f.Refused.empty()) continue;
    const fs::path target = root / f.Path;
    std::error_code ec;
    // symlink_status makes a link count as existing even when it leads nowhere.
    const bool exists = fs::exists(fs::symlink_status(target, ec));
    if (exists && !(f.Folder && fs::is_directory(target, ec)))
      throw std::runtime_error("\"" + target.string() + "\" exists already: nothing was taken out");
  }
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) throw FileError("Cannot create the folder", folder, ec.value());
  // The resolved root is what each place is compared with, links followed.
  const fs::path realRoot = fs::canonical(root, ec);
  if (ec) throw FileError("Cannot find the folder", folder, ec.value());
  for (const TFile& f : files) {
    if (!f.Refused.empty()) {
      out.Skipped.push_back(Quoted(f.Path) + " is not taken out: " + f.Refused);
      continue;
    }
    const fs::path target = root / f.Path;
    // The place resolves inside the folder: a link already there (a folder
    // of the disc's name that leads elsewhere) is not followed out of it.
    const fs::path place = fs::weakly_canonical(f.Folder ? target : target.parent_path(), ec);
    // A place that cannot be resolved is skipped as outside too.
    if (ec || !Inside(place, realRoot)) {
      out.Skipped.push_back(Quoted(f.Path) + " is not taken out: its place " +
                            Quoted(ec ? target.string() : place.string()) + " is outside the folder " + Quoted(folder));
      continue;
    }
    if (f.Folder) {
      fs::create_directories(target, ec);
      if (ec) throw FileError("Cannot create the folder", target.string(), ec.value());
      out.Written.push_back(f);
      continue;
    }
    // ReadFile may throw for a broken chain, ending the extraction with earlier files already
    // written.
    const std::vector<uint8_t> data = v.ReadFile(f.Path);
    WriteFileAtomic(target.string(), data.data(), data.size());
    // The disc's local date from HostTime is turned back into the file clock.
    const auto when = fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(HostTime(f.Date, f.Time)));
    fs::last_write_time(target, when, ec);  // the date is a courtesy: its failure loses nothing
    out.Written.push_back(f);
  }
  return out;
}

}  // namespace FatDisc
