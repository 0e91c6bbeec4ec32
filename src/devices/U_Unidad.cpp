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

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "devices/U_FDC.h"
#include "persist/U_Config.h"

TUnidad Drives[DriveCount];
bool DriveMotor = false;

namespace {

// ---------------------------------------------------------------- image layout

constexpr std::size_t BlockSize = 256;        // disc and track information blocks
constexpr std::size_t SectorListOffset = 24;  // in a track information block
constexpr std::size_t MaxSectorsPerTrack = (BlockSize - SectorListOffset) / 8;  // 29
constexpr std::size_t MaxTrackEntries = BlockSize - 52;                         // 204
constexpr std::size_t StandardSlotLimit = 0x1800;                               // 6144
constexpr std::size_t RawSectorSize = 512;
constexpr std::size_t RawSmall = 737280, RawLarge = 1474560;
// No disc image comes near this; a larger file is not read into memory.
constexpr std::uintmax_t MaxImageFile = 64u << 20;

const char ExtendedText[] = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";  // 34 bytes
const char Creator[] = "Brenmarquistol";                            // 14 bytes
const char TrackText[] = "Track-Info\r\n";                          // 12 bytes

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::string Num(std::size_t n) { return std::to_string(n); }

// Copies count bytes of the image from pos into dest; what lies beyond the
// end of the image is left as dest holds it (zeros for a new sector).
void CopyOut(const uint8_t* data, std::size_t size, std::size_t pos, uint8_t* dest, std::size_t count) {
  if (pos >= size) return;
  std::memcpy(dest, data + pos, std::min(count, size - pos));
}

// The sector list of a track information block at blk (256 bytes), shared by
// both CPCEMU variants. Size of each sector comes from sizeOf(info).
template <typename SizeOf>
void ReadTrackHeader(const uint8_t* blk, TDisco& disc, TPista*& track, std::size_t& count, SizeOf sizeOf) {
  unsigned t = blk[16], s = blk[17];
  if (s >= disc.Sides.size() || t >= disc.Sides[s].size())
    throw std::runtime_error("a track information block names track " + Num(t) + " of side " + Num(s) +
                             ", beyond the " + Num(disc.Sides.empty() ? 0 : disc.Sides[0].size()) +
                             " tracks and " + Num(disc.Sides.size()) + " sides of the disc information block");
  count = blk[21];
  if (count > MaxSectorsPerTrack)
    throw std::runtime_error("track " + Num(t) + " of side " + Num(s) + " lists " + Num(count) +
                             " sectors; a track information block holds at most " +
                             Num(MaxSectorsPerTrack));
  track = &disc.Sides[s][t];
  *track = TPista{};
  track->DataRate = blk[18];
  track->RecordingMode = blk[19];
  track->Gap3 = blk[22];
  track->Filler = blk[23];
  track->Sectors.resize(count);
  for (std::size_t i = 0; i < count; i++) {
    const uint8_t* info = blk + SectorListOffset + 8 * i;
    TSector& sec = track->Sectors[i];
    sec.C = info[0];
    sec.H = info[1];
    sec.R = info[2];
    sec.N = info[3];
    sec.ST1 = info[4];
    sec.ST2 = info[5];
    sec.Data.assign(sizeOf(info), 0);
  }
}

bool IsTrackBlock(const uint8_t* data, std::size_t size, std::size_t pos) {
  // a block that ends exactly at the end of the file is not used
  return pos + BlockSize < size && std::memcmp(data + pos, "Trac", 4) == 0;
}

void ReadExtended(const uint8_t* data, std::size_t size, TDisco& disc) {
  std::size_t p = BlockSize;
  for (;;) {
    // the next track information block: at p, else the first one from the
    // 256-byte boundary at or below p + 1
    std::size_t q = p;
    if (!IsTrackBlock(data, size, q)) {
      q = (p + 1) / BlockSize * BlockSize;
      while (q + BlockSize < size && !IsTrackBlock(data, size, q)) q += BlockSize;
      if (q + BlockSize >= size) return;
    }
    TPista* track;
    std::size_t count;
    ReadTrackHeader(data + q, disc, track, count, [](const uint8_t* info) { return Get16(info + 6); });
    p = q + BlockSize;
    for (TSector& sec : track->Sectors) {
      CopyOut(data, size, p, sec.Data.data(), sec.Data.size());
      p += sec.Data.size();
    }
  }
}

std::size_t StandardSize(unsigned n) { return n >= 6 ? StandardSlotLimit : std::size_t{128} << n; }

void ReadStandard(const uint8_t* data, std::size_t size, TDisco& disc) {
  std::size_t blockBytes = Get16(data + 50);
  std::size_t p = BlockSize;
  while (p + BlockSize <= size) {
    TPista* track;
    std::size_t count;
    ReadTrackHeader(data + p, disc, track, count, [](const uint8_t* info) { return StandardSize(info[3]); });
    std::size_t slot = StandardSize(data[p + 20]);
    std::size_t s = p + BlockSize;
    for (TSector& sec : track->Sectors) {
      CopyOut(data, size, s, sec.Data.data(), sec.Data.size());
      s += slot;
    }
    // the rest of the track block is skipped; a block size smaller than what
    // the sectors took never moves backwards
    p = std::max(p + blockBytes, s);
  }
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

void ReadRaw(const uint8_t* data, std::size_t size, TDisco& disc) {
  if (size != RawSmall && size != RawLarge)
    throw std::runtime_error("not a disc image: " + Num(size) +
                             " bytes is neither a CPCEMU image nor a raw image of 737280 or 1474560 bytes");
  const unsigned n = static_cast<unsigned>(size / RawSectorSize / 160);  // 9 or 18
  disc.ImageKind = 0;
  disc.Sides.assign(2, std::vector<TPista>(80));
  std::size_t p = 0;
  for (unsigned c = 0; c < 80; c++)
    for (unsigned h = 0; h < 2; h++) {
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
        s.Data.assign(data + p, data + p + RawSectorSize);
        p += RawSectorSize;
      }
    }
}

// ---------------------------------------------------------------- writers


// The disc information block of an extended image, without counts.
const std::array<uint8_t, BlockSize>& DiscInfoBlock() {
  static const std::array<uint8_t, BlockSize> block = [] {
    std::array<uint8_t, BlockSize> b{};
    std::memcpy(b.data(), ExtendedText, 34);
    std::memcpy(b.data() + 34, Creator, 14);
    return b;
  }();
  return block;
}

// A track block: its information block and its sector data, padded to 256.
std::size_t TrackBytes(const TPista& t) {
  std::size_t n = BlockSize;
  for (const TSector& sec : t.Sectors) n += sec.Data.size();
  return (n + BlockSize - 1) / BlockSize * BlockSize;
}

void CheckTrack(const TPista& track, std::size_t t, std::size_t s) {
  std::string where = "track " + Num(t) + " of side " + Num(s);
  if (track.Sectors.size() > MaxSectorsPerTrack)
    throw std::runtime_error(where + " has " + Num(track.Sectors.size()) +
                             " sectors; an extended image holds at most " + Num(MaxSectorsPerTrack) + " per track");
  for (const TSector& sec : track.Sectors)
    if (sec.Data.size() > 0xFFFF)
      throw std::runtime_error("a sector of " + where + " holds " + Num(sec.Data.size()) +
                               " bytes; an extended image stores at most 65535");
  if (TrackBytes(track) / BlockSize > 255)
    throw std::runtime_error(where + " is too long for the track size table of an extended image");
}

std::vector<uint8_t> WriteExtended(const TDisco& disc) {
  std::size_t sides = disc.Sides.size();
  std::size_t tracks = 0;
  for (const auto& side : disc.Sides) tracks = std::max(tracks, side.size());
  if (sides > 255 || tracks > 255 || tracks * sides > MaxTrackEntries)
    throw std::runtime_error("the disc has " + Num(tracks) + " tracks on " + Num(sides) +
                             " sides; an extended image describes at most " + Num(MaxTrackEntries) +
                             " tracks in all");
  std::size_t total = BlockSize;
  for (std::size_t s = 0; s < sides; s++)
    for (std::size_t t = 0; t < disc.Sides[s].size(); t++) {
      CheckTrack(disc.Sides[s][t], t, s);
      total += TrackBytes(disc.Sides[s][t]);
    }
  std::vector<uint8_t> out(total, 0);
  std::memcpy(out.data(), DiscInfoBlock().data(), BlockSize);
  out[48] = static_cast<uint8_t>(tracks);
  out[49] = static_cast<uint8_t>(sides);
  std::size_t k = 0, pos = BlockSize;
  for (std::size_t t = 0; t < tracks; t++)
    for (std::size_t s = 0; s < sides; s++, k++) {
      if (t >= disc.Sides[s].size()) continue;  // table entry stays 0
      const TPista& track = disc.Sides[s][t];
      uint8_t* blk = out.data() + pos;
      std::memcpy(blk, TrackText, 12);
      blk[16] = static_cast<uint8_t>(t);
      blk[17] = static_cast<uint8_t>(s);
      blk[18] = track.DataRate;
      blk[19] = track.RecordingMode;
      uint8_t maxN = 0;
      for (const TSector& sec : track.Sectors) maxN = std::max(maxN, sec.N);
      blk[20] = maxN;
      blk[21] = static_cast<uint8_t>(track.Sectors.size());
      blk[22] = track.Gap3;
      blk[23] = track.Filler;
      std::size_t data = pos + BlockSize;
      for (std::size_t i = 0; i < track.Sectors.size(); i++) {
        const TSector& sec = track.Sectors[i];
        uint8_t* info = blk + SectorListOffset + 8 * i;
        info[0] = sec.C;
        info[1] = sec.H;
        info[2] = sec.R;
        info[3] = sec.N;
        info[4] = sec.ST1;
        info[5] = sec.ST2;
        info[6] = static_cast<uint8_t>(sec.Data.size());
        info[7] = static_cast<uint8_t>(sec.Data.size() >> 8);
        if (!sec.Data.empty()) std::memcpy(out.data() + data, sec.Data.data(), sec.Data.size());
        data += sec.Data.size();
      }
      std::size_t bytes = TrackBytes(track);
      out[52 + k] = static_cast<uint8_t>(bytes / BlockSize);
      pos += bytes;
    }
  return out;
}

std::vector<uint8_t> WriteRaw(const TDisco& disc) {
  std::vector<uint8_t> out;
  if (!disc.Sides.empty() && !disc.Sides[0].empty()) {
    const std::vector<TSector>& first = disc.Sides[0][0].Sectors;
    const std::size_t sides = disc.Sides.size(), tracks = disc.Sides[0].size(), n = first.size();
    for (std::size_t t = 0; t < tracks; t++)
      for (std::size_t s = 0; s < sides; s++)
        for (std::size_t i = 0; i < n; i++) {
          const TPista* track = t < disc.Sides[s].size() ? &disc.Sides[s][t] : nullptr;
          if (track && i < track->Sectors.size()) {
            const auto& d = track->Sectors[i].Data;
            out.insert(out.end(), d.begin(), d.end());
          } else {
            // a sector the disc lacks: zeros of the size of its first track's
            out.resize(out.size() + first[i].Data.size(), 0);
          }
          if (out.size() > RawLarge) break;
        }
  }
  // the file must load again as a raw image
  if (out.size() != RawSmall && out.size() != RawLarge)
    throw std::runtime_error("the disc's layout no longer fits a raw image of 737280 or 1474560 bytes");
  return out;
}

// ---------------------------------------------------------------- drives

TUnidad& DriveAt(int drive) {
  if (drive < 0 || drive >= DriveCount) throw std::runtime_error("There is no drive " + std::to_string(drive));
  return Drives[drive];
}

void TellWindow(int drive) {
  if (!GUI->ShuttingDown()) GUI->DriveChanged(drive);
}

// Writes the disc back when it must be; raises the error of a failed write.
void WriteBackDisc(TDisco& disc) {
  if (!disc.WriteBack || !disc.Modified || disc.FileName.empty()) return;
  std::vector<uint8_t> bytes = DiscImage(disc);
  WriteFileAtomic(disc.FileName, bytes.data(), bytes.size());
  disc.Modified = false;
}

void DriveReady() {
  TUnidad& d = Drives[EventDueTime & 3];
  d.WasReady = d.Ready;
  d.Ready = true;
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
  bool cpcemu = size >= 4 && (std::memcmp(data, "MV -", 4) == 0 || std::memcmp(data, "EXTE", 4) == 0);
  if (!cpcemu) {
    ReadRaw(data, size, *disc);
    return disc;
  }
  if (size < BlockSize)
    throw std::runtime_error("the disc information block is cut short (" + Num(size) + " of 256 bytes)");
  disc->ImageKind = 1;
  disc->Sides.assign(data[49], std::vector<TPista>(data[48]));
  if (data[0] == 'E')
    ReadExtended(data, size, *disc);
  else
    ReadStandard(data, size, *disc);
  TidyCpcemu(*disc);
  return disc;
}

std::unique_ptr<TDisco> LoadDisc(std::istream& in) {
  std::vector<uint8_t> bytes;
  char buf[32768];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buf, buf + in.gcount());
    if (bytes.size() > MaxImageFile) throw std::runtime_error("too large for a disc image");
    if (in.eof()) break;
  }
  if (in.bad()) throw std::runtime_error("the disc image cannot be read");
  return LoadDisc(bytes.data(), bytes.size());
}

std::unique_ptr<TDisco> LoadDiscFile(const std::string& fileName) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(fileName, ec);
  if (!ec && size > MaxImageFile)
    throw std::runtime_error("Cannot load the disc image \"" + fileName + "\": " + Num(size) +
                             " bytes is too large for a disc image");
  std::vector<uint8_t> bytes = ReadFileTo(fileName);  // its error names the file
  try {
    auto disc = LoadDisc(bytes.data(), bytes.size());
    disc->FileName = fileName;
    return disc;
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("Cannot load the disc image \"" + fileName + "\": " + e.what());
  }
}

// ---------------------------------------------------------------- saving

std::vector<uint8_t> DiscImage(const TDisco& disc) {
  return disc.ImageKind == 0 ? WriteRaw(disc) : WriteExtended(disc);
}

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

void DrivesDone() {
  std::unique_ptr<TDisco> kept[2];
  std::string error = EjectForRebuild(kept);
  for (TUnidad& d : Drives) d.Disc.reset();
  if (!error.empty()) throw std::runtime_error(error);
}

void InsertDisc(int drive, const std::string& fileName) {
  TUnidad& d = DriveAt(drive);
  if (d.Disc && d.Disc->FileName == fileName) return;
  EjectDisc(drive);
  d.Disc = LoadDiscFile(fileName);
  ApplyDriveOptions();
  SetMotor(DriveMotor);
  TellWindow(drive);
}

void EjectDisc(int drive) {
  TUnidad& d = DriveAt(drive);
  if (!d.Disc) return;
  WriteBackDisc(*d.Disc);  // a failure leaves the disc in the drive
  FdcDiscRemoved(drive);
  d.Disc.reset();
  SetMotor(DriveMotor);
  TellWindow(drive);
}

void NewDisc(int drive, const std::string& fileName) {
  DriveAt(drive);
  // the old disc leaves first, so that a disc of the same name is not kept
  EjectDisc(drive);
  std::vector<uint8_t> header = NewDiscImage();
  WriteFileAtomic(fileName, header.data(), header.size());
  InsertDisc(drive, fileName);
}

void PlaceDisc(int drive, std::unique_ptr<TDisco> disc) {
  TUnidad& d = DriveAt(drive);
  EjectDisc(drive);
  if (!disc) return;
  disc->FileName.clear();
  disc->WriteBack = false;
  d.Disc = std::move(disc);
  ApplyDriveOptions();
  TellWindow(drive);
}

void ApplyDriveOptions() {
  for (int i = 0; i < 2; i++) {
    Drives[i].Protected = CfgEMU.Prot(i);
    // a disc without a file (from a snapshot) is never written back
    if (Drives[i].Disc) Drives[i].Disc->WriteBack = CfgEMU.Sync(i) && !Drives[i].Disc->FileName.empty();
  }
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
