/*
 * Wraps libzip so that archives are built and read whole in memory. TZipWriter opens an empty,
 * growable buffer source as the archive. Add hands it each member's bytes without copying them,
 * and Finish closes the archive into that buffer and copies the result out, so every Add must come
 * before Finish. TZipReader opens an archive from a byte vector or from a file descriptor with
 * consistency checks, then answers Has, Size and Read by member name. ArchiveTime is shared by
 * every writer and is read at each Add.
 */
#include "persist/U_Zip.h"

#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <stdexcept>

#include "core/U_Utilidades.h"

namespace {

std::atomic<std::time_t> ArchiveTime{0};  // 0: the present time

// Builds libzip's own message from the code alone, with no system error attached.
std::string ZipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// What is wrong with an archive that is there and was read: libzip says "No
// such file" for a directory whose sizes lead nowhere (a member that
// declares 4 GB), which is not what the user has.
std::string ArchiveErrorText(int code) {
  if (code == ZIP_ER_NOENT) return "its directory is damaged (it names data the file does not hold)";
  return ZipErrorText(code);
}

}  // namespace

// ---------------------------------------------------------------- writer

struct TZipWriter::TImpl {
  zip_source_t* Source = nullptr;
  zip_t* Archive = nullptr;
  std::vector<std::vector<uint8_t>> Members;  // kept alive until the archive is closed
};

TZipWriter::TZipWriter() : Impl(std::make_unique<TImpl>()) {
  zip_error_t err;
  zip_error_init(&err);
  // An empty buffer that grows as zip_close writes the archive into it.
  Impl->Source = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!Impl->Source) throw std::runtime_error(std::string("Cannot create an archive: ") + zip_error_strerror(&err));
  // ZIP_TRUNCATE starts a new archive instead of trying to read the empty buffer as one.
  Impl->Archive = zip_open_from_source(Impl->Source, ZIP_TRUNCATE, &err);
  if (!Impl->Archive) {
    // The archive was not created, so the source still belongs to this constructor and is freed
    // here.
    zip_source_free(Impl->Source);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw std::runtime_error("Cannot create an archive: " + text);
  }
  zip_source_keep(Impl->Source);  // the bytes are read back after closing
  zip_error_fini(&err);
}

TZipWriter::~TZipWriter() {
  // After a successful Finish, Archive is null; before it, the unfinished archive is dropped
  // without being written. The reference taken by zip_source_keep is then released.
  if (Impl->Archive) zip_discard(Impl->Archive);
  if (Impl->Source) zip_source_free(Impl->Source);
}

void TZipWriter::Add(const std::string& name, std::vector<uint8_t> data) {
  // The bytes are moved into Members before libzip sees them, because zip_source_buffer with freep
  // 0 neither copies nor frees them. Moving a vector keeps its buffer, so the pointer stays valid
  // while Members grows, until zip_close has read it.
  Impl->Members.push_back(std::move(data));
  const auto& d = Impl->Members.back();
  zip_source_t* s = zip_source_buffer(Impl->Archive, d.empty() ? nullptr : d.data(), d.size(), 0);
  if (!s) throw std::runtime_error("Cannot add \"" + name + "\" to the archive: " + zip_strerror(Impl->Archive));
  // ZIP_FL_OVERWRITE makes a name added twice replace the earlier member. The archive owns the
  // source only when the add succeeds, so on failure it is freed here.
  zip_int64_t idx = zip_file_add(Impl->Archive, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (idx < 0) {
    zip_source_free(s);
    throw std::runtime_error("Cannot add \"" + name + "\" to the archive: " + zip_strerror(Impl->Archive));
  }
  zip_set_file_compression(Impl->Archive, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
  // With ArchiveTime at 0, the member keeps the time libzip gives it.
  if (const std::time_t t = ArchiveTime.load()) zip_file_set_mtime(Impl->Archive, static_cast<zip_uint64_t>(idx), t, 0);
}

void SetArchiveTime(std::time_t time) { ArchiveTime = time; }

void TZipWriter::Add(const std::string& name, const std::string& text) {
  Add(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> TZipWriter::Finish() {
  // zip_close compresses every member into the kept source. On failure Archive stays set, so the
  // destructor discards it.
  if (zip_close(Impl->Archive) != 0) {
    std::string text = zip_strerror(Impl->Archive);
    throw std::runtime_error("Cannot write the archive: " + text);
  }
  Impl->Archive = nullptr;
  // Once the archive is written, libzip no longer reads the member bytes.
  Impl->Members.clear();
  zip_source_t* s = Impl->Source;
  std::vector<uint8_t> out;
  if (zip_source_open(s) != 0) throw std::runtime_error("Cannot read the archive back");
  // The length of the written archive is found by seeking to the end; a length of 0 gives an empty
  // vector.
  zip_source_seek(s, 0, SEEK_END);
  zip_int64_t len = zip_source_tell(s);
  zip_source_seek(s, 0, SEEK_SET);
  if (len > 0) {
    out.resize(static_cast<std::size_t>(len));
    if (zip_source_read(s, out.data(), out.size()) != len) {
      zip_source_close(s);
      throw std::runtime_error("Cannot read the archive back");
    }
  }
  zip_source_close(s);
  return out;
}

// ---------------------------------------------------------------- reader

struct TZipReader::TImpl {
  std::vector<uint8_t> Bytes;
  std::string Name;
  zip_t* Archive = nullptr;
};

TZipReader::TZipReader(std::vector<uint8_t> archive, const std::string& name) : Impl(std::make_unique<TImpl>()) {
  // Impl keeps the bytes, because the buffer source refers to them without copying for as long as
  // Archive lives.
  Impl->Bytes = std::move(archive);
  Impl->Name = name;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(Impl->Bytes.empty() ? nullptr : Impl->Bytes.data(),
                                               Impl->Bytes.size(), 0, &err);
  if (src) {
    // ZIP_CHECKCONS has libzip check the directory against the data as it opens. On success the
    // archive owns src.
    Impl->Archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!Impl->Archive) zip_source_free(src);
  }
  if (!Impl->Archive) {
    int code = zip_error_code_zip(&err);
    zip_error_fini(&err);
    throw std::runtime_error("\"" + name + "\" is not a readable archive: " + ArchiveErrorText(code));
  }
  zip_error_fini(&err);
}

TZipReader::TZipReader(const std::string& file) : Impl(std::make_unique<TImpl>()) {
  Impl->Name = file;
  // Opened here without waiting and only when it is a regular file (a FIFO
  // would wait for a writer); the archive reads no further than the size
  // the file has. Only its directory is read now; members when asked for.
  const int fd = OpenRegularFile(file);
  int code = 0;
  // On success libzip takes over the descriptor and closes it with the archive; only on failure is
  // it closed here.
  Impl->Archive = zip_fdopen(fd, ZIP_CHECKCONS, &code);
  if (!Impl->Archive) {
    ::close(fd);
    throw std::runtime_error("\"" + file + "\" is not a readable archive: " + ArchiveErrorText(code));
  }
}

TZipReader::~TZipReader() {
  if (Impl->Archive) zip_discard(Impl->Archive);
}

bool TZipReader::Has(const std::string& member) const {
  return zip_name_locate(Impl->Archive, member.c_str(), 0) >= 0;
}

uint64_t TZipReader::Size(const std::string& member) const {
  zip_stat_t st;
  // A missing member and an empty one both give 0, so a caller that must tell them apart asks Has
  // first.
  if (zip_stat(Impl->Archive, member.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return 0;
  return st.size;
}

std::vector<uint8_t> TZipReader::Read(const std::string& member, uint64_t maxBytes) const {
  std::string where = "\"" + member + "\" in \"" + Impl->Name + "\"";
  zip_stat_t st;
  if (zip_stat(Impl->Archive, member.c_str(), 0, &st) != 0) throw std::runtime_error("Missing " + where);
  // The declared size is checked before any allocation: a member declaring 4 GB, read with
  // maxBytes of 4 MB, is refused here instead of allocating 4 GB.
  if (!(st.valid & ZIP_STAT_SIZE) || st.size > maxBytes) throw std::runtime_error(where + " is too large");
  zip_file_t* f = zip_fopen(Impl->Archive, member.c_str(), 0);
  if (!f) throw std::runtime_error("Cannot read " + where + ": " + zip_strerror(Impl->Archive));
  std::vector<uint8_t> data(static_cast<std::size_t>(st.size));
  // An empty member is not read, so got is 0 and matches its size.
  zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), data.size());
  // The read past the end must find the end: a member longer than it
  // declares is refused, and this is where the checksum is compared.
  zip_int64_t end = 0;
  if (got == static_cast<zip_int64_t>(data.size())) {
    uint8_t extra;
    end = zip_fread(f, &extra, 1);
  }
  // The message is taken before zip_fclose frees f.
  std::string reason = got < 0 || end < 0 ? zip_file_strerror(f) : "";
  zip_fclose(f);
  // A short read, an error, or a byte found past the declared end all throw, with libzip's message
  // when there is one.
  if (got != static_cast<zip_int64_t>(data.size()) || end != 0)
    throw std::runtime_error("Cannot read " + where + ": " + (reason.empty() ? "damaged member" : reason));
  return data;
}

std::string TZipReader::ReadText(const std::string& member, uint64_t maxBytes) const {
  std::vector<uint8_t> d = Read(member, maxBytes);
  return std::string(d.begin(), d.end());
}
