// The hard disc behind the IDE interface: its image file, HDF ("RS-IDE")
// or raw, kept open for the whole run and read and written in place.
//
// An HDF image starts with a header: "RS-IDE" at offset 0, flags at 8 (bit 0:
// halved sectors, each stored as the 256 low bytes of its words), the offset
// of the sector data at 9 (16-bit little-endian, 22 to 534) and the identify
// data from 22 up to the data offset. A raw image is the plain sectors; its
// geometry follows the cylinder/head/sector calculation of the VHD format
// and its identify data are built here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int AtaSectorBytes = 512;
constexpr uint32_t HdfIdentifyOffset = 22;
constexpr uint32_t HdfMaxDataOffset = HdfIdentifyOffset + AtaSectorBytes;  // 534
constexpr uint32_t RawMaxSectors = 65535u * 16 * 255;                      // 267382800
// Bytes of an image's start that ReadImageHeader looks at.
constexpr std::size_t ImageHeaderBytes = HdfMaxDataOffset;

struct TGeometry {
  uint32_t Cylinders;
  uint32_t Heads;
  uint32_t Sectors;  // per track
};

// What an image's first bytes say about it.
struct TImageHeader {
  bool Hdf;
  bool Halved;
  uint32_t DataOffset;               // of the sector data in the file
  uint8_t Identify[AtaSectorBytes];  // IDENTIFY DEVICE data, words little-endian
  uint16_t Heads;                    // geometry for CHS addressing
  uint16_t Sectors;
};

// The geometry of a raw image of the given number of sectors.
TGeometry RawGeometry(uint32_t totalSectors);
// The identify data of a raw image (model "Qelvarno").
void BuildRawIdentify(uint32_t totalSectors, uint8_t identify[AtaSectorBytes]);
// Reads the header from the first bytes of an image (at most
// ImageHeaderBytes are looked at) of fileSize bytes. An HDF header whose data
// offset lies outside 22...534, or that is cut short, raises an error naming
// the fault (without the file's name).
void ReadImageHeader(const uint8_t* start, std::size_t size, uint64_t fileSize, TImageHeader& header);

// The open image.
struct THardDisc {
  int Fd = -1;
  std::string FileName;
  bool ReadOnly = false;  // the file could not be opened for writing
  long HeldBy = 0;        // read only because this process writes it (-1: one that cannot be told)
  bool Written = false;   // sectors were written since it was opened
  TImageHeader Header{};
};
extern THardDisc HardDisc;

// Opens an image for the run: for reading and writing when the file allows it
// and no other program holds it for writing, else for reading only. Raises an
// error naming the file and the reason, leaving no image open.
void HardDiscOpen(const std::string& file);
// The same, without touching the open image: the caller installs the result
// (HardDiscInstall) or lets it go (HardDiscDiscard).
THardDisc OpenHardDiscFile(const std::string& file);
void HardDiscInstall(THardDisc&& disc);  // closes the open image, takes this one
void HardDiscDiscard(THardDisc& disc);   // closes an image that was never installed
// True when the open image is this file (through whatever path or link).
bool SameHardDiscFile(const std::string& file);
void HardDiscClose();
inline bool HardDiscIsOpen() { return HardDisc.Fd >= 0; }

// Sector n into 512 bytes (a halved sector expanded to words with a zero high
// byte). Bytes beyond the end of the image read as zeros. False on a read
// error (the buffer then holds zeros).
bool HardDiscRead(uint32_t sector, uint8_t* buffer);
// 512 bytes to sector n (only the low bytes of the words for a halved image);
// writing beyond the end extends the file. False when the write failed, and
// for sector numbers of RawMaxSectors and above, which no disc has.
// Closing flushes what was written to the disc.
bool HardDiscWrite(uint32_t sector, const uint8_t* buffer);
