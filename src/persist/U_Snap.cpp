#include "persist/U_Snap.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <tuple>
#include <stdexcept>

#include "core/U_GUI.h"
#include "core/U_Mensajes.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "devices/U_Dktronics.h"
#include "devices/U_FDC.h"
#include "devices/U_Serie.h"
#include "devices/U_Unidad.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "core/U_Lista.h"
#include "persist/U_Zip.h"

namespace {

constexpr uint64_t MaxTextMember = 4 << 20;

std::vector<uint8_t> TextBytes(const TLista& list) {
  std::string t = list.SaveToText();
  return std::vector<uint8_t>(t.begin(), t.end());
}

void SaveInternal(TLista& list) {
  SaveMachineCounters(list);
  SaveEvents(list);
  GateArraySaveState(list);
  FdcSaveState(list);
  // the IDE interface stores nothing
  SerialSaveState(list);
  Z80SaveState(list);
}

// The devices read their keys from the internal-state list, in order. The
// event queue has been loaded (or checked) by the caller.
void LoadInternal(const TLista& list) {
  LoadMachineCounters(list);
  GateArrayLoadState(list);
  FdcLoadState(list);
  SerialLoadState(list);
  Z80LoadState(list);
}

void SaveExternal(TLista& list) {
  if (CfgPCW.Extra & 1) AySaveState(list);
}

void LoadExternal(const TLista& list) {
  if (CfgPCW.Extra & 1) AyLoadState(list);
}

// What a snapshot file holds, read and checked.
struct TStaged {
  TCfgPCW Config;
  std::vector<uint8_t> Memory, Flash;
  TLista Internal, External;
  std::unique_ptr<TDisco> Discs[2];  // A.dsk and B.dsk, when present and readable
};

// Disc member names: the drive letter and ".dsk".
std::string DiscMember(int drive) { return std::string(1, static_cast<char>('A' + drive)) + ".dsk"; }

// The largest snapshot p16 writes: both arrays at 2 MB, the text members and
// two discs of the largest image the disc reader takes, and room for the
// archive's own records. A larger file is refused before it is read.
constexpr uint64_t MaxSnapshotFile = 2 * 2097152 + 3 * MaxTextMember + 2 * MaxDiscImageBytes + (1 << 20);

std::string Quoted(const std::string& file) { return "\"" + file + "\""; }

TStaged ReadStaged(const TZipReader& zip) {
  TStaged s;
  TLista cfg;
  cfg.LoadFromText(zip.ReadText("Config.ini", MaxTextMember));
  int32_t version = ReadInt(cfg, "Version");
  if (ProgramVersion < version) throw std::runtime_error(Mensaje(MsgNewerSnapshot));
  s.Config = CfgPCW;
  s.Config.ReadFrom(cfg);
  for (auto [name, bytes, into] : {std::tuple{"Memory.bin", s.Config.Memory, &s.Memory},
                                   std::tuple{"Flash.bin", s.Config.Flash, &s.Flash}}) {
    if (zip.Has(name) && zip.Size(name) != static_cast<uint64_t>(bytes))
      throw std::runtime_error(std::string("\"") + name + "\" is " + std::to_string(zip.Size(name)) +
                               " bytes long, not " + std::to_string(bytes));
    *into = zip.Read(name, static_cast<uint64_t>(bytes));
    if (into->size() != static_cast<std::size_t>(bytes))
      throw std::runtime_error(std::string("\"") + name + "\" is too short");
  }
  s.Internal.LoadFromText(zip.ReadText("Internal.ini", MaxTextMember));
  s.External.LoadFromText(zip.ReadText("External.ini", MaxTextMember));
  // A disc member that is there must load: the snapshot comes back with its
  // discs or not at all. A missing one leaves its drive empty.
  for (int d = 0; d < 2; d++) {
    if (!zip.Has(DiscMember(d))) continue;
    std::vector<uint8_t> image = zip.Read(DiscMember(d), MaxDiscImageBytes);
    try {
      s.Discs[d] = LoadDisc(image.data(), image.size());
    } catch (const std::exception& e) {
      throw std::runtime_error("the disc \"" + DiscMember(d) + "\" cannot be loaded: " + e.what());
    }
    // p16 stores a disc whole: one cut short is damage, not a disc
    if (!s.Discs[d]->Damage.empty())
      throw std::runtime_error("the disc \"" + DiscMember(d) + "\" is damaged: " + s.Discs[d]->Damage);
  }
  return s;
}

// Every key the devices will read, checked without touching the running
// machine, so that a snapshot that cannot be loaded whole changes nothing:
// the queue (with each recurring event once), the counters, the gate array,
// the disc controller, the serial ports, the processor and the sound
// expansion (which may not be fitted in the running machine).
void CheckStaged(const TStaged& s) {
  CheckEvents(s.Internal);
  CheckRecurringEvents(s.Internal);
  CheckMachineCounters(s.Internal);
  GateArrayCheckState(s.Internal);
  FdcCheckState(s.Internal);
  SerialCheckState(s.Internal);
  Z80CheckState(s.Internal);
  AyCheckState(s.External, s.Config.Extra);
}

}  // namespace

TMembers CollectSnapshot(bool withDiscs) {
  TMembers m;
  TLista list;
  WriteInt(list, "Version", ProgramVersion);
  CfgPCW.WriteTo(list);
  m.emplace_back("Config.ini", TextBytes(list));
  m.emplace_back("Memory.bin", RAM);
  m.emplace_back("Flash.bin", FlashMemory);
  list.Clear();
  SaveInternal(list);
  m.emplace_back("Internal.ini", TextBytes(list));
  list.Clear();
  SaveExternal(list);
  m.emplace_back("External.ini", TextBytes(list));
  if (withDiscs)
    for (int d = 0; d < 2; d++) {
      if (!Drives[d].Disc) continue;
      try {
        m.emplace_back(DiscMember(d), DiscImage(*Drives[d].Disc));
      } catch (const std::exception& e) {
        throw std::runtime_error(std::string("the disc in drive ") + static_cast<char>('A' + d) + ": " + e.what());
      }
    }
  return m;
}

void WriteArchive(const std::string& file, const TMembers& members) {
  // a disc image or hard-disc image the machine has open would be replaced
  // by the archive, and then written back over it
  if (std::string use = ImageInUse(file); !use.empty())
    throw std::runtime_error("Cannot write " + Quoted(file) + ": it is " + use);
  std::vector<uint8_t> bytes;
  try {
    TZipWriter zip;
    for (const auto& [name, data] : members) zip.Add(name, data);
    bytes = zip.Finish();
  } catch (const std::exception& e) {
    throw std::runtime_error("Cannot write " + Quoted(file) + ": " + e.what());
  }
  WriteFileAtomic(file, bytes.data(), bytes.size());
}

void SaveSnapshot(const std::string& file, bool withDiscs) {
  TMembers members;
  try {
    members = CollectSnapshot(withDiscs);
  } catch (const std::exception& e) {
    throw std::runtime_error("Cannot save the snapshot " + Quoted(file) + ": " + e.what());
  }
  WriteArchive(file, members);
}

bool LoadSnapshotFrom(const TZipReader& zip, const std::string& file) {
  TStaged s;
  try {
    s = ReadStaged(zip);
    CheckStaged(s);
  } catch (const std::exception& e) {
    throw std::runtime_error("Cannot load the snapshot " + Quoted(file) + ": " + e.what());
  }
  // The file is sound. Its flash replaces the machine's (and so what the
  // flash file holds at the end) only when the user agrees, and a hard disc
  // other than the configured one is attached only when the user agrees.
  if (s.Flash != FlashMemory && !GUI->ReplaceFlash(file, FlashFileName(s.Flash.size()))) return false;
  if (!s.Config.File_IDE.empty() && s.Config.File_IDE != CfgPCW.File_IDE &&
      !GUI->AttachHardDisc(s.Config.File_IDE, CfgPCW.File_IDE))
    s.Config.File_IDE = CfgPCW.File_IDE;
  // The power-on prepares everything else that can fail
  // (the present flash saved, changed discs written back, a new hard-disc
  // image opened) before it touches the machine.
  TMemoryContents memory;
  memory.Ram = std::move(s.Memory);
  memory.Flash = std::move(s.Flash);
  try {
    PowerOn(s.Config, &memory);
  } catch (const std::exception& e) {
    throw std::runtime_error("Cannot load the snapshot " + Quoted(file) + ": " + e.what());
  }
  // From here on the machine takes the snapshot's state.
  try {
    LoadEvents(s.Internal);
    LoadInternal(s.Internal);
    LoadExternal(s.External);
    // the discs come back without a file: they are never written back
    for (int d = 0; d < 2; d++) {
      EjectDisc(d);
      if (s.Discs[d]) PlaceDisc(d, std::move(s.Discs[d]));
    }
    RebuildMemoryMap();
  } catch (const std::exception& e) {
    MachineReset();
    throw std::runtime_error("Cannot load the snapshot " + Quoted(file) + ": " + e.what());
  }
  return true;
}

bool LoadSnapshot(const std::string& file) {
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(file, ec);
  if (!ec && size > MaxSnapshotFile)
    throw std::runtime_error("Cannot load the snapshot " + Quoted(file) + ": it is " + std::to_string(size) +
                             " bytes long, larger than any snapshot (at most " + std::to_string(MaxSnapshotFile) +
                             " bytes)");
  TZipReader zip(file);
  return LoadSnapshotFrom(zip, file);
}
