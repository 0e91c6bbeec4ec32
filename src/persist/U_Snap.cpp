#include "persist/U_Snap.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <stdexcept>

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
#include "persist/U_Config.h"
#include "persist/U_Lista.h"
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

// A disc image is at most 204 tracks of 6 KB slots and its header.
constexpr uint64_t MaxDiscMember = 2 << 20;

std::string Quoted(const std::string& file) { return "\"" + file + "\""; }

TStaged ReadStaged(const TZipReader& zip, const std::string& file) {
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
  // A disc member that is missing or does not load leaves its drive empty.
  for (int d = 0; d < 2; d++) {
    if (!zip.Has(DiscMember(d))) continue;
    try {
      std::vector<uint8_t> image = zip.Read(DiscMember(d), MaxDiscMember);
      s.Discs[d] = LoadDisc(image.data(), image.size());
    } catch (const std::exception&) {
      s.Discs[d].reset();
    }
  }
  (void)file;
  return s;
}

// Lets the devices read the staged keys into the running machine and puts
// the machine back as it was, so that a key that cannot be read is found
// before anything is changed for good. The sound expansion checks its keys
// without taking them (it may not be fitted in the running machine).
void TrialLoad(const TStaged& s) {
  CheckEvents(s.Internal);
  AyCheckState(s.External, s.Config.Extra);
  TLista backup;
  SaveInternal(backup);
  try {
    LoadInternal(s.Internal);
  } catch (...) {
    LoadInternal(backup);
    throw;
  }
  LoadInternal(backup);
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

void LoadSnapshotFrom(const TZipReader& zip, const std::string& file) {
  TStaged s;
  try {
    s = ReadStaged(zip, file);
    TrialLoad(s);
  } catch (const std::exception& e) {
    throw std::runtime_error("Cannot load the snapshot " + Quoted(file) + ": " + e.what());
  }
  // The file is sound: from here on the machine takes its state.
  CfgPCW = s.Config;
  try {
    PowerOn();
    std::copy(s.Memory.begin(), s.Memory.end(), RAM.begin());
    std::copy(s.Flash.begin(), s.Flash.end(), FlashMemory.begin());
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
}

void LoadSnapshot(const std::string& file) {
  std::vector<uint8_t> bytes = ReadFileTo(file);
  TZipReader zip(std::move(bytes), file);
  LoadSnapshotFrom(zip, file);
}
