// PC-format (FAT12) floppy discs as files on the host: a blank disc, a disc
// built from a folder, and the files taken out of a disc image again.
//
// The machine's discs are 3.5-inch high-density discs in the PC's format:
// 1,474,560 bytes (80 cylinders, 2 heads, 18 sectors of 512 bytes) or
// 737,280 bytes (9 sectors). The built-in firmware reads and writes them;
// this module lets files move between a Linux folder and such a disc without
// other programs. It needs nothing of the machine and works on a disc image
// held as plain sectors in the order cylinder, head, sector.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace FatDisc {

constexpr std::size_t HighDensityBytes = 1474560;
constexpr std::size_t DoubleDensityBytes = 737280;

// One file or folder of a disc.
struct TFile {
  std::string Path;        // "GAMES/ZORK1.DAT", folders separated by '/'
  bool Folder = false;
  uint32_t Size = 0;
  uint16_t Date = 0, Time = 0;  // as the directory keeps them
  uint16_t FirstCluster = 0;
  // Why its name (or the name of a folder it is in) cannot be a file's name
  // on the host, or empty. Such a file is never taken out of the disc.
  std::string Refused;
};

// Why a name read from a disc cannot name a file or folder on the host, or
// empty: an empty name, "." and "..", a name beginning with "..", a name
// holding '/', '\' or a control character. Disc images come from anywhere:
// such a name would lead out of the folder the files are taken out to.
std::string UnsafeName(const std::string& name);

// A FAT12 file system on the sectors of a disc image. Every operation
// checks what it reads and throws std::runtime_error with a message that a
// user can act on; a failed change leaves the sectors as they were.
class TVolume {
 public:
  // A blank disc: boot sector, two empty FATs and an empty root directory.
  static TVolume Blank(bool highDensity = true);
  // The file system on these sectors; a disc that is not FAT12, or whose
  // FATs are both damaged, is refused. A disc whose first FAT is damaged and
  // whose second is sound is read through the second, as the firmware does
  // (FirstFatNote says so); a change writes both again.
  explicit TVolume(std::vector<uint8_t> sectors);

  const std::vector<uint8_t>& Sectors() const { return Image; }

  // Everything on the disc, folders before what they hold, in directory order.
  std::vector<TFile> Files() const;
  // A file's content; path as in TFile.
  std::vector<uint8_t> ReadFile(const std::string& path) const;
  // Adds a file or an empty folder (its parent folder must exist). The name
  // must be a valid 8.3 name (it is upper-cased); an existing name is refused.
  void AddFile(const std::string& path, const std::vector<uint8_t>& data, std::time_t modified);
  void AddFolder(const std::string& path, std::time_t modified);

  uint32_t FreeBytes() const;
  uint32_t ClusterBytes() const { return SectorsPerCluster * 512u; }
  uint32_t Clusters() const { return ClusterCount; }
  // What was wrong with the first FAT when the second one is read, or empty.
  const std::string& FirstFatNote() const { return FatNote; }

 private:
  std::vector<uint8_t> Image;
  uint32_t SectorsPerCluster = 1, ReservedSectors = 1, FatCount = 2, RootEntries = 224;
  uint32_t TotalSectors = 0, SectorsPerFat = 9;
  uint32_t FatStart = 0, RootStart = 0, DataStart = 0, ClusterCount = 0;
  uint8_t Media = 0xF0;
  uint32_t ReadFat = 0;  // the copy that is read: 0, or 1 when the first is damaged
  std::string FatNote;

  void ReadGeometry();
  void CheckFat() const;
  void ChooseFat();
  uint16_t Fat(uint32_t cluster) const;
  void SetFat(uint32_t cluster, uint16_t value);
  std::vector<uint16_t> Chain(uint16_t first) const;
  uint8_t* ClusterData(uint16_t cluster);
  const uint8_t* ClusterData(uint16_t cluster) const;
  // The 32-byte entries of a folder (0: the root) in place.
  std::vector<uint8_t*> Entries(uint16_t folderCluster);
  std::vector<const uint8_t*> Entries(uint16_t folderCluster) const;
  void ListFolder(uint16_t folderCluster, const std::string& prefix, const std::string& refused, int depth,
                  std::vector<TFile>& out) const;
  const uint8_t* Find(const std::string& path) const;
  uint16_t FolderCluster(const std::string& path) const;
  uint8_t* NewEntry(uint16_t folderCluster, const std::string& name, bool folder);
  std::vector<uint16_t> Allocate(uint32_t clusters);
};

// The 8.3 name of a host file name, upper-cased ("readme.txt" -> "README.TXT");
// throws when it has no such name (too long, two dots, a character FAT does
// not allow).
std::string ShortName(const std::string& hostName);

// A 1.44 MB disc image holding the files of the folder and its subfolders.
std::vector<uint8_t> ImageFromFolder(const std::string& folder);
// Builds the image and writes it to imageFile (replacing it safely).
void MakeDisc(const std::string& folder, const std::string& imageFile);
// What ExtractDisc did.
struct TExtraction {
  std::vector<TFile> Written;          // the files and folders taken out
  std::vector<std::string> Skipped;    // a message for each one left on the disc
  std::string Note;                    // the first FAT was damaged: the second was read
};
// The files of a disc image file (raw, or a CPCEMU image as the emulator
// writes them) copied into the folder, which is created when missing.
// Refuses, before writing anything, to replace a file that exists. A file
// whose name is refused (UnsafeName), or whose place would resolve outside
// the folder (through a link there), is skipped with a message.
TExtraction ExtractDisc(const std::string& imageFile, const std::string& folder);

}  // namespace FatDisc
