// ZIP archives in memory (libzip): snapshots and action files are built and
// read whole in memory, so a file on disc is replaced in one atomic step and
// a broken file is refused before anything is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// Collects members (each stored with deflate compression) and gives the
// archive's bytes.
class TZipWriter {
 public:
  TZipWriter();
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  void Add(const std::string& name, std::vector<uint8_t> data);
  void Add(const std::string& name, const std::string& text);
  // Finishes the archive; the writer cannot be used afterwards.
  std::vector<uint8_t> Finish();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};

// The time the members of the archives written from now on are stamped
// with; 0 (the default): the present time. The headless runner with --clock
// stamps that time, so the same run writes the same bytes.
void SetArchiveTime(std::time_t time);

// Reads members of an archive held in memory. Errors name the archive (the
// name given) and what is wrong.
class TZipReader {
 public:
  TZipReader(std::vector<uint8_t> archive, const std::string& name);
  // Reads only the directory of the archive file; members are read on demand.
  explicit TZipReader(const std::string& file);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  bool Has(const std::string& member) const;
  // Size of a member as the archive declares it (0 when missing).
  uint64_t Size(const std::string& member) const;
  // The whole member; raises an error when it is missing, longer than
  // maxBytes, cannot be decompressed or fails its checksum.
  std::vector<uint8_t> Read(const std::string& member, uint64_t maxBytes) const;
  std::string ReadText(const std::string& member, uint64_t maxBytes) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};
