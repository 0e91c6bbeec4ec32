// The floppy drives and the disc images in them.
//
// Four drives, indexed by the controller's drive-select bits: drives 0 and 1
// are the machine's drives A and B, drives 2 and 3 are never fitted. A disc
// is a whole image held in memory as sides of tracks of sectors, loaded from
// an extended or standard CPCEMU image or from a raw sector dump, and written
// back in the format it came in when it leaves its drive with "Dump" on and
// its content changed.
//
// Insert, eject and new-disc requests run only while the emulation thread is
// stopped; SetMotor and the spin-up event run on the emulation thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/U_Utilidades.h"

// One sector: identity, the status bytes stored with it and its data. The
// data may hold several recorded copies of the sector (a weak sector): its
// length is then a multiple of 128 << N.
struct TSector {
  uint8_t C = 0, H = 0, R = 0, N = 0;
  uint8_t ST1 = 0, ST2 = 0;
  std::vector<uint8_t> Data;
  int32_t Size() const { return static_cast<int32_t>(Data.size()); }
};

// One track: its sectors in physical order and four bytes of its header.
struct TPista {
  std::vector<TSector> Sectors;
  uint8_t DataRate = 0;       // 1 = 250 kbit/s, 2 = 500 kbit/s, 3 = 1 Mbit/s
  uint8_t RecordingMode = 0;  // 1 = FM, 2 = MFM
  uint8_t Gap3 = 0;
  uint8_t Filler = 0;
};

// The formats of disc image files.
constexpr int32_t ImageRaw = 0;       // raw sector dump (.img)
constexpr int32_t ImageExtended = 1;  // extended CPCEMU image
constexpr int32_t ImageStandard = 2;  // standard CPCEMU image ("MV - CPCEMU")

// A disc image in memory. Side index = head, track index = cylinder.
class TDisco {
 public:
  std::vector<std::vector<TPista>> Sides;
  std::string FileName;       // empty for a disc that came from a snapshot
  int32_t ImageKind = ImageExtended;  // the format it came in; chooses the writer
  bool WriteBack = false;     // write to FileName when leaving the drive, if Modified
  bool Modified = false;      // its content changed (a sector written, a track formatted)
  bool ReadOnlyFile = false;  // its file may not be written: the drive is protected
  // While the disc is to be written back, its file is locked, so that no
  // other p16 writes it back too. HeldBy: the process that held it when
  // this one tried (the drive is then protected and nothing is written
  // back), or 0.
  TFileLock Lock;
  long HeldBy = 0;
  // What is wrong with the image it was read from (a file cut short), or
  // empty. Such a disc loads with what the file holds.
  std::string Damage;

  // The track under (head, cylinder), or nullptr when the disc has none.
  TPista* Track(int head, int cylinder);
};

class TUnidad {
 public:
  std::unique_ptr<TDisco> Disc;  // the inserted disc, owned by the drive
  int32_t Index = 0;             // 0-3
  int32_t Heads = 0;             // 2 for a fitted drive, 0 otherwise
  int32_t Cylinders = 0;         // 83 for a fitted drive; not used by anything
  bool Present = false;          // fitted
  bool Protected = false;        // write protected ("RO")
  int32_t Cylinder = 0;          // under the head; moved only by the controller's seeks
  int32_t SeekTarget = 0;        // cylinder of the running seek
  int32_t IdIndex = 0;           // position in the track of the sector last met
  int32_t StepsLeft = 0;         // steps the running seek may still take
  bool Seeking = false;
  bool WasReady = false;         // the ready state before the last change
  bool Ready = false;            // motor on for 200 ms and a disc inside
};

constexpr int DriveCount = 4;
extern TUnidad Drives[DriveCount];
// The one motor line shared by all drives.
extern bool DriveMotor;

// Program start: registers "Ev_DRV_Re" and builds the drive table.
void DrivesInit();
// Power-on: ejects the discs of drives A and B (with write-back) and rebuilds
// the four drives, empty, from the machine configuration.
void RebuildDrives();
// Writes the changed discs of drives A and B back to their files where
// "Dump" asks for it, leaving them in their drives; raises the first error.
void WriteBackDiscs();
// Program end: ejects (with write-back) and frees every disc. A write-back
// that fails is reported after all drives are done.
void DrivesDone();

// Inserts the image file into the drive (nothing when the drive already holds
// the disc of that file, by whatever name). The new image is read first: when it
// cannot be read, or the old disc cannot be written back, the old disc stays
// in the drive. A file that is in the other drive is refused; a file the user
// may not write goes in write-protected; a damaged image goes in with what it
// holds, and the window (or stderr) is told what is missing.
void InsertDisc(int drive, const std::string& fileName);
// Takes the disc out (writing it back when "Dump" is on and it was changed).
// When the write-back fails the disc stays in the drive and the error is
// raised, so that no change is lost.
void EjectDisc(int drive);
// Creates (or replaces) the file with an empty extended image and inserts it.
// The file is written before the old disc leaves; a file that is in the
// other drive is refused.
void NewDisc(int drive, const std::string& fileName);
// Puts a disc read from a snapshot into the drive: no file, never written
// back. The drive turns as it did when the snapshot was saved: with the motor
// on it is ready at once, unless its spin-up is still queued.
void PlaceDisc(int drive, std::unique_ptr<TDisco> disc);
// Write protection and write-back of drives A and B from "RO" and "Dump"; a
// disc whose file is read-only keeps its drive protected. A disc to be
// written back has its file locked; when another process holds that file
// (another p16 writes it back), the disc is write-protected instead, never
// written back, and the window (or stderr) is told which process holds it.
void ApplyDriveOptions();
// The drive (0 or 1) whose disc came from this file (by whatever name or
// link), or -1.
int DriveWithFile(const std::string& fileName);
// What the machine has open under this file name (by whatever name or
// link): "the disc image in drive A", "the hard-disc image", or empty.
std::string ImageInUse(const std::string& fileName);
// Switches the shared motor line; a drive with a disc becomes ready 200 ms
// after the motor starts and not ready at once when it stops.
void SetMotor(bool on);

// The largest image file p16 reads, and the largest it can write: 204 track
// blocks of 255 x 256 bytes behind the disc information block. Memory for a
// disc stays within a small multiple of its file's size.
constexpr std::size_t MaxDiscImageBytes = 256 + 204 * 255 * 256;

// Reading an image: the format is told by the first bytes. Errors give the
// reason; the file form names the file. A disc read from a file cut short
// loads with what is there and says so in its Damage.
std::unique_ptr<TDisco> LoadDisc(const uint8_t* data, std::size_t size);
std::unique_ptr<TDisco> LoadDisc(std::istream& in);
std::unique_ptr<TDisco> LoadDiscFile(const std::string& fileName);
// The image of a disc in its own format, or extended when that format cannot
// hold the disc (a raw disc formatted to another layout): for snapshots.
std::vector<uint8_t> DiscImage(const TDisco& disc);
void SaveDisc(const TDisco& disc, std::ostream& out);
// The image written back to the disc's file: in the format it came in, a
// standard image that its format cannot hold becomes extended, and a raw
// image that cannot hold the disc is refused with an error.
std::vector<uint8_t> DiscFileImage(const TDisco& disc);
// The 256 bytes of an empty extended image (no sides, no tracks).
std::vector<uint8_t> NewDiscImage();
