#include "devices/U_Unidad.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <istream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "core/U_RunState.h"
#include "core/U_GUI.h"
#include "core/U_Clock.h"
#include "core/U_Utilidades.h"
#include "devices/U_ATA.h"
#include "devices/U_FDC.h"
#include "core/U_Cfg.h"

TUnidad Drives[DriveCount];
bool DriveMotor = false;

namespace {

// ---------------------------------------------------------------- image layout

constexpr std::size_t BlockSize = 256;        // disc and track information blocks
constexpr std::size_t SectorListOffset = 24;  // in a track information block
constexpr std::size_t MaxSectorsPerTrack = (BlockSize - SectorListOffset) / 8;  // 29
constexpr std::size_t MaxTrackEntries = BlockSize - 52;                         // 204
constexpr std::size_t StandardSlotLimit = 0x1800;                               // 6144
constexpr std::size_t MaxStandardBlock = 0xFF00;  // the largest track block a 16-bit size names, in whole 256s
constexpr std::size_t RawSectorSize = 512;
constexpr std::size_t RawSmall = 737280, RawLarge = 1474560;
constexpr unsigned RawCylinders = 80, RawSides = 2;

const char ExtendedText[] = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";  // 34 bytes
const char StandardText[] = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";  // 34 bytes
const char Creator[] = "Brenmarquistol";                            // 14 bytes
const char TrackText[] = "Track-Info\r\n";                          // 12 bytes

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::string Num(std::size_t n) { return std::to_string(n); }

// An image being read: its bytes, and how many bytes its sectors name that
// the file does not hold.
struct TImage {
  const uint8_t* Data;
  std::size_t Size;
  std::size_t Missing = 0;

  // The bytes of a sector that the file holds from pos on, at most count: a
  // sector never holds more than its file supplies (it is then a short
  // sector, which reads zeros after its data).
  void Take(std::size_t pos, std::size_t count, std::vector<uint8_t>& into) {
    std::size_t got = pos < Size ? std::min(count, Size - pos) : 0;
    if (got)
      into.assign(Data + pos, Data + pos + got);
    else
      into.clear();
    Missing += count - got;
  }
};

// The sector list of a track information block at blk (256 bytes), shared by
// both CPCEMU variants; the sectors' data are read by the caller.
TPista& ReadTrackHeader(const uint8_t* blk, TDisco& disc) {
  unsigned t = blk[16], s = blk[17];
  if (s >= disc.Sides.size() || t >= disc.Sides[s].size())
    throw std::runtime_error("a track information block names track " + Num(t) + " of side " + Num(s) +
                             ", beyond the " + Num(disc.Sides.empty() ? 0 : disc.Sides[0].size()) +
                             " tracks and " + Num(disc.Sides.size()) + " sides of the disc information block");
  std::size_t count = blk[21];
  if (count > MaxSectorsPerTrack)
    throw std::runtime_error("track " + Num(t) + " of side " + Num(s) + " lists " + Num(count) +
                             " sectors; a track information block holds at most " +
                             Num(MaxSectorsPerTrack));
  TPista& track = disc.Sides[s][t];
  track = TPista{};
  track.DataRate = blk[18];
  track.RecordingMode = blk[19];
  track.Gap3 = blk[22];
  track.Filler = blk[23];
  track.Sectors.resize(count);
  for (std::size_t i = 0; i < count; i++) {
    const uint8_t* info = blk + SectorListOffset + 8 * i;
    TSector& sec = track.Sectors[i];
    sec.C = info[0];
    sec.H = info[1];
    sec.R = info[2];
    sec.N = info[3];
    sec.ST1 = info[4];
    sec.ST2 = info[5];
  }
  return track;
}

bool IsTrackBlock(const TImage& img, std::size_t pos) {
  // a block that ends exactly at the end of the file counts: the last track
  // may hold only sectors without data (ID-only sectors of size 0)
  return pos + BlockSize <= img.Size && std::memcmp(img.Data + pos, "Trac", 4) == 0;
}

void ReadExtended(TImage& img, TDisco& disc) {
  // The track size table says where each track block ends: the blocks
  // follow each other in the order of its non-zero entries.
  const std::size_t entries = std::min(std::size_t{img.Data[48]} * img.Data[49], MaxTrackEntries);
  std::size_t k = 0;          // the table entry of the next block
  std::size_t tableNext = 0;  // where the table puts the next block (0: nowhere)
  // the first track information block at or after a 256-byte boundary
  auto seek = [&img](std::size_t from) {
    while (from + BlockSize <= img.Size && !IsTrackBlock(img, from)) from += BlockSize;
    return from;
  };
  std::size_t p = BlockSize;
  for (;;) {
    // the next track information block: at p, else the first one from the
    // 256-byte boundary at or below p + 1
    std::size_t q = p;
    if (!IsTrackBlock(img, q)) {
      q = seek((p + 1) / BlockSize * BlockSize);
      // A block found below p starts inside the sector data just read (a
      // sector may hold a copy of a track information block). When the
      // table ends this track at or after p, the search starts from there.
      if (q < p && tableNext >= p) q = seek((p + BlockSize - 1) / BlockSize * BlockSize);
      if (q + BlockSize > img.Size) return;
    }
    while (k < entries && img.Data[52 + k] == 0) k++;
    tableNext = k < entries ? q + img.Data[52 + k++] * BlockSize : 0;
    const uint8_t* blk = img.Data + q;
    TPista& track = ReadTrackHeader(blk, disc);
    p = q + BlockSize;
    for (std::size_t i = 0; i < track.Sectors.size(); i++) {
      std::size_t size = Get16(blk + SectorListOffset + 8 * i + 6);
      img.Take(p, size, track.Sectors[i].Data);
      p += size;
    }
  }
}

std::size_t StandardSize(unsigned n) { return n >= 6 ? StandardSlotLimit : std::size_t{128} << n; }

void ReadStandard(TImage& img, TDisco& disc) {
  std::size_t blockBytes = Get16(img.Data + 50);
  std::size_t p = BlockSize;
  while (p + BlockSize <= img.Size) {
    const uint8_t* blk = img.Data + p;
    TPista& track = ReadTrackHeader(blk, disc);
    std::size_t slot = StandardSize(blk[20]);
    std::size_t s = p + BlockSize;
    for (TSector& sec : track.Sectors) {
      // a sector holds what its slot holds: a larger size code does not
      // reach into the next sector's slot
      img.Take(s, std::min(StandardSize(sec.N), slot), sec.Data);
      s += slot;
    }
    // the rest of the track block is skipped; a block size smaller than what
    // the sectors took never moves backwards
    p = std::max(p + blockBytes, s);
  }
}

// The bytes a CPCEMU image's header says it holds: the track size table of
// an extended image, tracks x sides x the track block size of a standard one.
std::size_t DescribedSize(const TImage& img) {
  std::size_t tracks = img.Data[48], sides = img.Data[49];
  if (img.Data[0] != 'E') return BlockSize + tracks * sides * Get16(img.Data + 50);
  std::size_t entries = std::min(tracks * sides, MaxTrackEntries), total = BlockSize;
  for (std::size_t k = 0; k < entries; k++) total += img.Data[52 + k] * BlockSize;
  return total;
}

// A file cut short: what its header describes beyond its end (unless only
// the padding of its last block is missing), or the sector bytes it lacks.
std::string CutShort(const TImage& img) {
  std::size_t described = DescribedSize(img);
  std::size_t missing = described > img.Size ? described - img.Size : 0;
  if (missing < BlockSize) missing = 0;
  missing = std::max(missing, img.Missing);
  if (missing == 0) return "";
  return "the file is cut short, " + Num(missing) + " bytes are missing";
}

// Trailing empty tracks of the last sides go; then the defaults for the
// header bytes that older images leave at 0.
void TidyCpcemu(TDisco& disc) {
  while (!disc.Sides.empty()) {
    auto& side = disc.Sides.back();
    while (!side.empty() && side.back().Sectors.empty()) side.pop_back();
    if (!side.empty()) break;
    disc.Sides.pop_back();
  }
  for (auto& side : disc.Sides)
    for (TPista& t : side) {
      if (t.DataRate == 0) t.DataRate = static_cast<uint8_t>(t.Sectors.size() / 14 + 1);
      if (t.RecordingMode == 0) t.RecordingMode = 2;
    }
}

void ReadRaw(const TImage& img, TDisco& disc) {
  if (img.Size != RawSmall && img.Size != RawLarge)
    throw std::runtime_error("not a disc image: " + Num(img.Size) +
                             " bytes is neither a CPCEMU image nor a raw image of 737280 or 1474560 bytes");
  const unsigned n = static_cast<unsigned>(img.Size / RawSectorSize / (RawCylinders * RawSides));  // 9 or 18
  disc.ImageKind = ImageRaw;
  disc.Sides.assign(RawSides, std::vector<TPista>(RawCylinders));
  const uint8_t* p = img.Data;
  for (unsigned c = 0; c < RawCylinders; c++)
    for (unsigned h = 0; h < RawSides; h++) {
      TPista& t = disc.Sides[h][c];
      t.DataRate = static_cast<uint8_t>(n / 9);
      t.RecordingMode = 2;
      t.Gap3 = 108;
      t.Filler = 0;
      t.Sectors.resize(n);
      for (unsigned r = 0; r < n; r++) {
        TSector& s = t.Sectors[r];
        s.C = static_cast<uint8_t>(c);
        s.H = static_cast<uint8_t>(h);
        s.R = static_cast<uint8_t>(r + 1);
        s.N = 2;
        s.Data.assign(p, p + RawSectorSize);
        p += RawSectorSize;
      }
    }
}

// ---------------------------------------------------------------- writers

// The disc information block of a CPCEMU image, without counts.
std::array<uint8_t, BlockSize> DiscInfoBlock(const char* text) {
  std::array<uint8_t, BlockSize> b{};
  std::memcpy(b.data(), text, 34);
  std::memcpy(b.data() + 34, Creator, 14);
  return b;
}

std::size_t TrackCount(const TDisco& disc) {
  std::size_t tracks = 0;
  for (const auto& side : disc.Sides) tracks = std::max(tracks, side.size());
  return tracks;
}

// A track information block: the header bytes and the sector list; the data
// length of each sector when withSizes (extended), else 0.
void FillTrackBlock(uint8_t* blk, const TPista& track, std::size_t t, std::size_t s, uint8_t n, bool withSizes) {
  std::memcpy(blk, TrackText, 12);
  blk[16] = static_cast<uint8_t>(t);
  blk[17] = static_cast<uint8_t>(s);
  blk[18] = track.DataRate;
  blk[19] = track.RecordingMode;
  blk[20] = n;
  blk[21] = static_cast<uint8_t>(track.Sectors.size());
  blk[22] = track.Gap3;
  blk[23] = track.Filler;
  for (std::size_t i = 0; i < track.Sectors.size(); i++) {
    const TSector& sec = track.Sectors[i];
    uint8_t* info = blk + SectorListOffset + 8 * i;
    info[0] = sec.C;
    info[1] = sec.H;
    info[2] = sec.R;
    info[3] = sec.N;
    info[4] = sec.ST1;
    info[5] = sec.ST2;
    if (withSizes) {
      info[6] = static_cast<uint8_t>(sec.Data.size());
      info[7] = static_cast<uint8_t>(sec.Data.size() >> 8);
    }
  }
}

uint8_t LargestN(const TPista& track) {
  uint8_t n = 0;
  for (const TSector& sec : track.Sectors) n = std::max(n, sec.N);
  return n;
}

// An extended track block: its information block and its sector data,
// padded to 256.
std::size_t TrackBytes(const TPista& t) {
  std::size_t n = BlockSize;
  for (const TSector& sec : t.Sectors) n += sec.Data.size();
  return (n + BlockSize - 1) / BlockSize * BlockSize;
}

// Why an extended image cannot hold the disc, or empty.
std::string ExtendedLimit(const TDisco& disc) {
  std::size_t sides = disc.Sides.size(), tracks = TrackCount(disc);
  if (sides > 255 || tracks > 255 || tracks * sides > MaxTrackEntries)
    return "the disc has " + Num(tracks) + " tracks on " + Num(sides) +
           " sides; an extended image describes at most " + Num(MaxTrackEntries) + " tracks in all";
  for (std::size_t s = 0; s < sides; s++)
    for (std::size_t t = 0; t < disc.Sides[s].size(); t++) {
      const TPista& track = disc.Sides[s][t];
      std::string where = "track " + Num(t) + " of side " + Num(s);
      if (track.Sectors.size() > MaxSectorsPerTrack)
        return where + " has " + Num(track.Sectors.size()) + " sectors; an extended image holds at most " +
               Num(MaxSectorsPerTrack) + " per track";
      for (const TSector& sec : track.Sectors)
        if (sec.Data.size() > 0xFFFF)
          return "a sector of " + where + " holds " + Num(sec.Data.size()) +
                 " bytes; an extended image stores at most 65535";
      if (TrackBytes(track) / BlockSize > 255)
        return where + " is too long for the track size table of an extended image";
    }
  return "";
}

std::vector<uint8_t> WriteExtended(const TDisco& disc) {
  if (std::string why = ExtendedLimit(disc); !why.empty()) throw std::runtime_error(why);
  std::size_t sides = disc.Sides.size(), tracks = TrackCount(disc);
  std::size_t total = BlockSize;
  for (const auto& side : disc.Sides)
    for (const TPista& track : side) total += TrackBytes(track);
  std::vector<uint8_t> out(total, 0);
  auto info = DiscInfoBlock(ExtendedText);
  std::memcpy(out.data(), info.data(), BlockSize);
  out[48] = static_cast<uint8_t>(tracks);
  out[49] = static_cast<uint8_t>(sides);
  std::size_t k = 0, pos = BlockSize;
  for (std::size_t t = 0; t < tracks; t++)
    for (std::size_t s = 0; s < sides; s++, k++) {
      if (t >= disc.Sides[s].size()) continue;  // table entry stays 0
      const TPista& track = disc.Sides[s][t];
      FillTrackBlock(out.data() + pos, track, t, s, LargestN(track), true);
      std::size_t data = pos + BlockSize;
      for (const TSector& sec : track.Sectors) {
        if (!sec.Data.empty()) std::memcpy(out.data() + data, sec.Data.data(), sec.Data.size());
        data += sec.Data.size();
      }
      std::size_t bytes = TrackBytes(track);
      out[52 + k] = static_cast<uint8_t>(bytes / BlockSize);
      pos += bytes;
    }
  return out;
}

// The track block size of a standard image holding the disc, or 0 when the
// standard format cannot hold it: every sector must fill its size code's
// slot exactly (no short sectors, no recorded copies), and the whole image
// must stay within what p16 reads.
std::size_t StandardBlockBytes(const TDisco& disc) {
  std::size_t tracks = TrackCount(disc), sides = disc.Sides.size();
  if (tracks > 255 || sides > 255) return 0;
  std::size_t block = BlockSize;
  for (const auto& side : disc.Sides)
    for (const TPista& track : side) {
      if (track.Sectors.size() > MaxSectorsPerTrack) return 0;
      for (const TSector& sec : track.Sectors)
        if (sec.Data.size() != StandardSize(sec.N)) return 0;
      std::size_t bytes = BlockSize + track.Sectors.size() * StandardSize(LargestN(track));
      block = std::max(block, (bytes + BlockSize - 1) / BlockSize * BlockSize);
    }
  if (block > MaxStandardBlock || BlockSize + tracks * sides * block > MaxDiscImageBytes) return 0;
  return block;
}

std::vector<uint8_t> WriteStandard(const TDisco& disc, std::size_t block) {
  std::size_t sides = disc.Sides.size(), tracks = TrackCount(disc);
  std::vector<uint8_t> out(BlockSize + tracks * sides * block, 0);
  auto info = DiscInfoBlock(StandardText);
  std::memcpy(out.data(), info.data(), BlockSize);
  out[48] = static_cast<uint8_t>(tracks);
  out[49] = static_cast<uint8_t>(sides);
  out[50] = static_cast<uint8_t>(block);
  out[51] = static_cast<uint8_t>(block >> 8);
  std::size_t pos = BlockSize;
  for (std::size_t t = 0; t < tracks; t++)
    for (std::size_t s = 0; s < sides; s++, pos += block) {
      // a side without this track gets an empty block
      static const TPista none{};
      const TPista& track = t < disc.Sides[s].size() ? disc.Sides[s][t] : none;
      uint8_t n = LargestN(track);
      FillTrackBlock(out.data() + pos, track, t, s, n, false);
      std::size_t slot = pos + BlockSize;
      for (const TSector& sec : track.Sectors) {
        if (!sec.Data.empty()) std::memcpy(out.data() + slot, sec.Data.data(), sec.Data.size());
        slot += StandardSize(n);
      }
    }
  return out;
}

// Why a raw image cannot hold the disc, or empty: it stores 80 cylinders of
// 2 sides, every track sectors 1 to n (9 or 18) of 512 bytes.
std::string RawLimit(const TDisco& disc) {
  const char* holds = "; a raw image stores sectors 1 to 9 (or 1 to 18) of 512 bytes on each of 2 x 80 tracks";
  if (disc.Sides.size() != RawSides || disc.Sides[0].size() != RawCylinders || disc.Sides[1].size() != RawCylinders)
    return "the disc has " + Num(disc.Sides.size()) + " sides of " + Num(disc.Sides.empty() ? 0 : TrackCount(disc)) +
           " tracks" + holds;
  std::size_t n = disc.Sides[0][0].Sectors.size();
  for (std::size_t c = 0; c < RawCylinders; c++)
    for (std::size_t h = 0; h < RawSides; h++) {
      const TPista& track = disc.Sides[h][c];
      bool fits = (n == 9 || n == 18) && track.Sectors.size() == n;
      std::vector<bool> seen(n + 1, false);
      for (const TSector& sec : track.Sectors) {
        if (!fits) break;
        fits = sec.R >= 1 && sec.R <= n && !seen[sec.R] && sec.N == 2 && sec.Data.size() == RawSectorSize;
        if (fits) seen[sec.R] = true;
      }
      if (!fits) return "track " + Num(c) + " of side " + Num(h) + " was formatted to another layout" + holds;
    }
  return "";
}

// Each track's sectors in the order of their numbers, whatever order they
// were formatted in.
std::vector<uint8_t> WriteRaw(const TDisco& disc) {
  std::size_t n = disc.Sides[0][0].Sectors.size();
  std::vector<uint8_t> out(RawCylinders * RawSides * n * RawSectorSize);
  for (std::size_t c = 0; c < RawCylinders; c++)
    for (std::size_t h = 0; h < RawSides; h++)
      for (const TSector& sec : disc.Sides[h][c].Sectors)
        std::memcpy(out.data() + ((c * RawSides + h) * n + sec.R - 1) * RawSectorSize, sec.Data.data(), RawSectorSize);
  return out;
}

// The image in the disc's own format; a format that cannot hold the disc
// gives an extended image, or, when strictRaw, the raw format's refusal.
std::vector<uint8_t> ImageOf(const TDisco& disc, bool strictRaw) {
  if (disc.ImageKind == ImageRaw) {
    std::string why = RawLimit(disc);
    if (why.empty()) return WriteRaw(disc);
    if (strictRaw) throw std::runtime_error(why);
  } else if (disc.ImageKind == ImageStandard) {
    if (std::size_t block = StandardBlockBytes(disc)) return WriteStandard(disc, block);
  }
  return WriteExtended(disc);
}

// ---------------------------------------------------------------- drives

TUnidad& DriveAt(int drive) {
  if (drive < 0 || drive >= DriveCount) throw std::runtime_error("There is no drive " + std::to_string(drive));
  return Drives[drive];
}

void TellWindow(int drive) {
  if (!GUI->ShuttingDown()) GUI->DriveChanged(drive);
}

void DriveReady() {
  TUnidad& d = Drives[EventDueTime & 3];
  d.WasReady = d.Ready;
  d.Ready = true;
}

// Writes the disc back when it must be; raises the error of a failed write.
void WriteBackDisc(TDisco& disc) {
  if (!disc.WriteBack || !disc.Modified || disc.FileName.empty()) return;
  std::vector<uint8_t> bytes;
  try {
    bytes = DiscFileImage(disc);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("Cannot write the disc back to \"" + disc.FileName + "\": " + e.what());
  }
  // A file of several names (hard links) is replaced under this name only:
  // the others keep the old content, and the user is told.
  struct stat st {};
  const nlink_t names = ::stat(disc.FileName.c_str(), &st) == 0 ? st.st_nlink : 1;
  // the new file is locked before it takes the name: no other p16 finds
  // it free in between
  WriteFileAtomic(disc.FileName, bytes.data(), bytes.size(), &disc.Lock);
  disc.Modified = false;
  if (names > 1)
    GUI->PostWarning("The disc image \"" + disc.FileName + "\" had " + std::to_string(names) +
                     " names (hard links): it was written back as a new file under this name, and the other names "
                     "keep the old content.");
}

// Both names lead to one file (through links, or written differently).
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

// The other drive of A and B that holds a disc of this file, or -1.
int DriveHolding(int drive, const std::string& fileName) {
  for (int i = 0; i < 2; i++)
    if (i != drive && Drives[i].Disc && !Drives[i].Disc->FileName.empty() &&
        SameFile(Drives[i].Disc->FileName, fileName))
      return i;
  return -1;
}

std::string DriveLetter(int drive) { return std::string(1, static_cast<char>('A' + drive)); }

// A file in the other drive, or the hard disc's image, would have two copies
// written over each other's changes.
void RefuseIfInUse(int drive, const std::string& fileName) {
  int other = DriveHolding(drive, fileName);
  if (other >= 0)
    throw std::runtime_error("The disc image \"" + fileName + "\" is already in drive " + DriveLetter(other) +
                             "; take it out there first, so that the changes of one drive do not overwrite the other's");
  if (SameHardDiscFile(fileName))
    throw std::runtime_error("\"" + fileName +
                             "\" is the hard-disc image; it cannot be a floppy disc too, or the changes of one "
                             "would overwrite the other's");
}

std::string HeldMessage(const std::string& fileName, long holder, int drive) {
  return "The disc image \"" + fileName + "\" is in use by " + ProcessText(holder) +
         ", which writes its changes back to it: drive " + DriveLetter(drive) +
         " has it write-protected, and nothing is written back to it.";
}

// A file the user may not write (or that nobody may write, which root could
// still replace) is a read-only disc.
bool FileReadOnly(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(fileName.c_str(), W_OK) != 0;
}

// The spin-up event of the drive is still in the queue.
bool SpinUpPending(int drive) {
  for (int i = 0; i < EventQueue.Count; i++)
    if (EventQueue.Entries[i].Callback == DriveReady && (EventQueue.Entries[i].Due & 3) == drive) return true;
  return false;
}

// Takes the disc out without writing it back.
void RemoveDisc(int drive) {
  FdcDiscRemoved(drive);
  Drives[drive].Disc.reset();
  ApplyDriveOptions();  // a read-only file's protection leaves with it
  SetMotor(DriveMotor);
  TellWindow(drive);
}

// The old disc leaves (written back when it must be; when that fails it
// stays and the new one is dropped), then the new one goes in.
void SwapIn(int drive, std::unique_ptr<TDisco> disc) {
  EjectDisc(drive);
  Drives[drive].Disc = std::move(disc);
  ApplyDriveOptions();
  SetMotor(DriveMotor);
  TellWindow(drive);
}

// The drives rebuilt from the configuration; a disc kept is put back into
// the new drive of its number.
void BuildDrives(std::unique_ptr<TDisco> kept[2]) {
  for (int i = 0; i < DriveCount; i++) {
    Drives[i] = TUnidad{};
    Drives[i].Index = i;
    bool fitted = (i == 0 && CfgPCW.Drv_A != 0) || (i == 1 && CfgPCW.Drv_B != 0);
    if (fitted) {
      Drives[i].Present = true;
      Drives[i].Heads = 2;
      Drives[i].Cylinders = 83;
    }
    if (i < 2 && kept && kept[i]) Drives[i].Disc = std::move(kept[i]);
  }
}

// Ejects drives A and B for a rebuild: a disc whose write-back fails is kept
// so that its changes are not lost. Returns the first error's message.
std::string EjectForRebuild(std::unique_ptr<TDisco> kept[2]) {
  std::string error;
  for (int i = 0; i < 2; i++) {
    try {
      EjectDisc(i);
    } catch (const std::exception& e) {
      if (error.empty()) error = e.what();
      kept[i] = std::move(Drives[i].Disc);
    }
  }
  return error;
}

}  // namespace

TPista* TDisco::Track(int head, int cylinder) {
  if (head < 0 || cylinder < 0 || static_cast<std::size_t>(head) >= Sides.size()) return nullptr;
  auto& side = Sides[static_cast<std::size_t>(head)];
  if (static_cast<std::size_t>(cylinder) >= side.size()) return nullptr;
  return &side[static_cast<std::size_t>(cylinder)];
}

// ---------------------------------------------------------------- loading

std::unique_ptr<TDisco> LoadDisc(const uint8_t* data, std::size_t size) {
  auto disc = std::make_unique<TDisco>();
  if (size > MaxDiscImageBytes)
    throw std::runtime_error(Num(size) + " bytes is too large for a disc image (at most " + Num(MaxDiscImageBytes) +
                             ")");
  TImage img{data, size};
  bool cpcemu = size >= 4 && (std::memcmp(data, "MV -", 4) == 0 || std::memcmp(data, "EXTE", 4) == 0);
  if (!cpcemu) {
    ReadRaw(img, *disc);
    return disc;
  }
  if (size < BlockSize)
    throw std::runtime_error("the disc information block is cut short (" + Num(size) + " of 256 bytes)");
  disc->ImageKind = data[0] == 'E' ? ImageExtended : ImageStandard;
  disc->Sides.assign(data[49], std::vector<TPista>(data[48]));
  if (disc->ImageKind == ImageExtended)
    ReadExtended(img, *disc);
  else
    ReadStandard(img, *disc);
  disc->Damage = CutShort(img);
  TidyCpcemu(*disc);
  return disc;
}

std::unique_ptr<TDisco> LoadDisc(std::istream& in) {
  std::vector<uint8_t> bytes;
  char buf[32768];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buf, buf + in.gcount());
    if (bytes.size() > MaxDiscImageBytes) throw std::runtime_error("too large for a disc image");
    if (in.eof()) break;
  }
  if (in.bad()) throw std::runtime_error("the disc image cannot be read");
  return LoadDisc(bytes.data(), bytes.size());
}

std::unique_ptr<TDisco> LoadDiscFile(const std::string& fileName) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(fileName, ec);
  if (!ec && size > MaxDiscImageBytes)
    throw std::runtime_error("Cannot load the disc image \"" + fileName + "\": " + Num(size) +
                             " bytes is too large for a disc image (at most " + Num(MaxDiscImageBytes) + ")");
  // no further than the largest image and a byte: a file whose size says
  // nothing (of /proc) may never end
  std::vector<uint8_t> bytes = ReadFileTo(fileName, static_cast<long long>(MaxDiscImageBytes) + 1);
  if (bytes.size() > MaxDiscImageBytes)
    throw std::runtime_error("Cannot load the disc image \"" + fileName + "\": it is more than " +
                             Num(MaxDiscImageBytes) + " bytes long, too large for a disc image");
  try {
    auto disc = LoadDisc(bytes.data(), bytes.size());
    disc->FileName = fileName;
    return disc;
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("Cannot load the disc image \"" + fileName + "\": " + e.what());
  }
}

// ---------------------------------------------------------------- saving

std::vector<uint8_t> DiscImage(const TDisco& disc) { return ImageOf(disc, false); }

std::vector<uint8_t> DiscFileImage(const TDisco& disc) { return ImageOf(disc, true); }

void SaveDisc(const TDisco& disc, std::ostream& out) {
  std::vector<uint8_t> bytes = DiscImage(disc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("the disc image cannot be written");
}

std::vector<uint8_t> NewDiscImage() { return WriteExtended(TDisco{}); }

// ---------------------------------------------------------------- drives

void DrivesInit() {
  RegisterEvent("Ev_DRV_Re", DriveReady);
  BuildDrives(nullptr);
}

void RebuildDrives() {
  // A disc that could not be written back stays in its drive: the error is
  // reported when the user ejects it (or at program end).
  std::unique_ptr<TDisco> kept[2];
  EjectForRebuild(kept);
  BuildDrives(kept);
}

void WriteBackDiscs() {
  for (int i = 0; i < 2; i++)
    if (Drives[i].Disc) WriteBackDisc(*Drives[i].Disc);
}

void DrivesDone() {
  std::unique_ptr<TDisco> kept[2];
  std::string error = EjectForRebuild(kept);
  for (TUnidad& d : Drives) d.Disc.reset();
  if (!error.empty()) throw std::runtime_error(error);
}

void InsertDisc(int drive, const std::string& fileName) {
  TUnidad& d = DriveAt(drive);
  // the disc of that file is already inside (by whatever name): reading the
  // file again would miss the changes that are only in memory
  if (d.Disc && !d.Disc->FileName.empty() && SameFile(d.Disc->FileName, fileName)) return;
  RefuseIfInUse(drive, fileName);
  std::unique_ptr<TDisco> disc = LoadDiscFile(fileName);
  disc->ReadOnlyFile = FileReadOnly(fileName);
  std::string damage = disc->Damage;
  SwapIn(drive, std::move(disc));
  if (!damage.empty())
    GUI->PostError("The disc image \"" + fileName + "\" is damaged: " + damage +
                   ". What it holds is in the drive; the missing sectors read as zeros or are not found.");
}

void EjectDisc(int drive) {
  TUnidad& d = DriveAt(drive);
  if (!d.Disc) return;
  WriteBackDisc(*d.Disc);  // a failure leaves the disc in the drive
  RemoveDisc(drive);
}

void NewDisc(int drive, const std::string& fileName) {
  TUnidad& d = DriveAt(drive);
  RefuseIfInUse(drive, fileName);
  std::vector<uint8_t> header = NewDiscImage();
  auto disc = LoadDisc(header.data(), header.size());
  disc->FileName = fileName;
  // a file another process writes back is not replaced under it
  const bool mine = d.Disc && SameFile(d.Disc->FileName, fileName) && d.Disc->Lock.IsHeld();
  long holder = 0;
  if (!mine && TFileLock().Take(fileName, holder) == TFileLock::Held)
    throw std::runtime_error("The disc image \"" + fileName + "\" is in use by " + ProcessText(holder) +
                             ", which writes its changes back to it; it is not replaced");
  // the file is replaced first: when that fails, the old disc stays
  WriteFileAtomic(fileName, header.data(), header.size(), &disc->Lock);
  // a disc of this very file is replaced with it, not written back over it
  if (d.Disc && SameFile(d.Disc->FileName, fileName)) RemoveDisc(drive);
  SwapIn(drive, std::move(disc));
}

void PlaceDisc(int drive, std::unique_ptr<TDisco> disc) {
  TUnidad& d = DriveAt(drive);
  EjectDisc(drive);
  if (!disc) return;
  disc->FileName.clear();
  disc->WriteBack = false;
  disc->ReadOnlyFile = false;
  d.Disc = std::move(disc);
  ApplyDriveOptions();
  // A drive whose motor ran when the snapshot was saved turns again at once:
  // it is ready unless its spin-up had not ended (its event came back with
  // the queue). It had been reported ready to the controller before.
  if (DriveMotor && d.Present && !SpinUpPending(drive)) d.Ready = d.WasReady = true;
  TellWindow(drive);
}

void ApplyDriveOptions() {
  for (int i = 0; i < 2; i++) {
    if (TDisco* disc = Drives[i].Disc.get()) {
      // a disc without a file (from a snapshot) is never written back
      const bool wanted = CfgEMU.Sync(i) && !disc->FileName.empty() && !disc->ReadOnlyFile;
      if (!wanted) {
        disc->Lock.Release();
        disc->HeldBy = 0;
      } else if (!disc->Lock.IsHeld() && disc->HeldBy == 0) {
        // A file system that keeps no locks is written back as before.
        long holder = 0;
        if (disc->Lock.Take(disc->FileName, holder) == TFileLock::Held) {
          disc->HeldBy = holder > 0 ? holder : -1;
          GUI->PostWarning(HeldMessage(disc->FileName, holder, i));
        }
      }
      disc->WriteBack = wanted && disc->HeldBy == 0;
    }
    Drives[i].Protected =
        CfgEMU.Prot(i) || (Drives[i].Disc && (Drives[i].Disc->ReadOnlyFile || Drives[i].Disc->HeldBy != 0));
  }
}

int DriveWithFile(const std::string& fileName) { return DriveHolding(-1, fileName); }

std::string ImageInUse(const std::string& fileName) {
  if (int drive = DriveWithFile(fileName); drive >= 0) return "the disc image in drive " + DriveLetter(drive);
  if (SameHardDiscFile(fileName)) return "the hard-disc image";
  return "";
}

void SetMotor(bool on) {
  DriveMotor = on;
  CancelEvent(DriveReady);
  if (on) {
    for (int j = 0; j < DriveCount; j++)
      if (Drives[j].Present && Drives[j].Disc)
        ScheduleEvent(((TStates + 3200000) & 0x7FFFFFFC) + j, DriveReady);
  } else {
    for (TUnidad& d : Drives) {
      d.WasReady = d.Ready;
      d.Ready = false;
    }
  }
  if (CfgEMU.Indicator == 0) GUI->InvalidateLed(TLed::Drive);
  DriveFastLoad(on && CfgEMU.Fast_Floppy);
}
