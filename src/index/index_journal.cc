/*
 * Stores the names and header blocks of a table's indexes in a small file beside the table, with a
 * first byte that says whether work on them is under way. EncodeJournal builds the image that
 * MarkDirty writes whole; MarkClean later changes just the first byte and leaves the entries in
 * place. Read brings the file back through DecodeJournal, which reports the dirty state separately
 * from the entries, so a damaged journal can still say that work was interrupted. Clear and
 * RemoveIfClean act on a journal by its path, without an IndexJournal object.
 */
#include "index/index_journal.h"

#include <algorithm>

#include "engine/coding.h"
#include "engine/file_name.h"

namespace payquill {
namespace {

constexpr std::uint8_t kClean = 0;
constexpr std::uint8_t kDirty = 1;
constexpr std::uint8_t kFormat = 1;
// The most a journal can hold: 16 entries with names of up to 4096 bytes.
constexpr std::size_t kMaxImage =
    kJournalPrefixSize + kJournalMaxEntries * (2 + 4096 + kNdxBlockSize);

// The 32-bit FNV-1a hash: each byte is XORed in before the multiplication, which wraps modulo
// 2^32. EncodeJournal stores it and DecodeJournal compares it, so changing it makes the entries of
// existing journals unreadable.
std::uint32_t CheckSum(std::span<const std::uint8_t> bytes) {
  std::uint32_t h = 2166136261u;
  for (const std::uint8_t b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

// A code of 0 means the platform reported no error but moved too few bytes, and the fallback then
// stands in: a write of 600 bytes that stores 400 with error 0 becomes code 29.
IndexStatus Failed(int code, int fallback, const std::string& what, const std::string& path,
                   const char* action) {
  return IndexStatus::Error(static_cast<std::uint16_t>(code != 0 ? code : fallback),
                            what + path + " Action=" + action + " [Index Journal]");
}

}  // namespace

std::string JournalFileName(std::string_view tableFileName) {
  return ChangeExtension(tableFileName, "@J@");
}

// The body is a run of entries, each a 2-byte name length, the name and one header block; the
// prefix holds state, format, entry count, body size and checksum. Pass at most kJournalMaxEntries
// entries, since DecodeJournal gives none back for a larger count.
std::vector<std::uint8_t> EncodeJournal(std::span<const JournalEntry> entries) {
  std::vector<std::uint8_t> image(kJournalPrefixSize);
  for (const JournalEntry& e : entries) {
    const std::size_t at = image.size();
    const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(e.name.size(), 4096));
    // Resizing may move the buffer, so the spans and iterators below are taken afresh from image
    // after it.
    image.resize(at + 2 + length + kNdxBlockSize);
    EncodeFixed16(std::span(image).subspan(at).first<2>(), length);
    std::copy_n(e.name.begin(), length, image.begin() + static_cast<std::ptrdiff_t>(at + 2));
    std::copy(e.header.begin(), e.header.end(),
              image.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
  }
  // The prefix is filled last because the size and checksum need the finished body. The checksum
  // covers the body alone, so changing the state byte later doesn't invalidate it.
  const auto body = std::span<const std::uint8_t>(image).subspan(kJournalPrefixSize);
  image[0] = kDirty;
  image[1] = kFormat;
  EncodeFixed16(std::span(image).subspan<2, 2>(), static_cast<std::uint16_t>(entries.size()));
  EncodeFixed32(std::span(image).subspan<4, 4>(), static_cast<std::uint32_t>(body.size()));
  EncodeFixed32(std::span(image).subspan<8, 4>(), CheckSum(body));
  return image;
}

JournalContents DecodeJournal(std::span<const std::uint8_t> image) {
  JournalContents out;
  if (image.empty()) return out;
  // Any value but kClean counts as dirty, and this is set before the other checks: an image that
  // fails one of them comes back dirty with no entries. A clean image may still carry its old
  // entries, so look at dirty first.
  out.dirty = image[0] != kClean;
  if (image.size() < kJournalPrefixSize || image[1] != kFormat) return out;
  const std::uint16_t count = DecodeFixed16(image.subspan<2, 2>());
  const std::uint32_t size = DecodeFixed32(image.subspan<4, 4>());
  // The prefix size was checked above, so the subtraction can't wrap. Bytes after the body are
  // allowed: a journal of one index written over one of three leaves the old tail behind it.
  if (count > kJournalMaxEntries || size > image.size() - kJournalPrefixSize) return out;
  const auto body = image.subspan(kJournalPrefixSize, size);
  if (CheckSum(body) != DecodeFixed32(image.subspan<8, 4>())) return out;
  std::vector<JournalEntry> entries;
  std::size_t at = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    // at never passes the end of the body, so the difference can't wrap. The length is tested
    // before each read, as a matching checksum doesn't prove that the lengths inside add up.
    if (body.size() - at < 2) return out;
    const std::uint16_t length = DecodeFixed16(body.subspan(at).first<2>());
    at += 2;
    if (body.size() - at < length + kNdxBlockSize) return out;
    JournalEntry& e = entries.emplace_back();
    e.name.assign(body.begin() + static_cast<std::ptrdiff_t>(at),
                  body.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
    std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(at), kNdxBlockSize, e.header.begin());
    at += kNdxBlockSize;
  }
  // The entries must fill the body exactly. They are handed over only here, so a list that breaks
  // off halfway is never returned.
  if (at != body.size()) return out;
  out.entries = std::move(entries);
  return out;
}

IndexJournal::IndexJournal(platform::Env& env, std::string path)
    : env_(env), path_(std::move(path)) {}

// Opens the file on first use and keeps it open, so later marks cost only a write. The action name
// goes into the error text.
IndexStatus IndexJournal::Opened(const char* action) {
  if (file_) return IndexStatus::Ok();
  // No sharing lock: nobody opens the journal deny-all, and a lock would cost a call.
  const platform::Share share = platform::Share::kCompat;
  int rc = env_.OpenFile(
      path_, {platform::Access::kReadWrite, share, platform::Disposition::kOpenExisting}, &file_);
  if (rc == 2) {
    // Nobody else can be creating it: the caller keeps them out (see MarkDirty).
    rc = env_.OpenFile(
        path_, {platform::Access::kReadWrite, share, platform::Disposition::kCreateAlways}, &file_);
  }
  if (rc != 0) {
    file_.reset();
    return Failed(rc, 2, "Cannot open/create: ", path_, action);
  }
  return IndexStatus::Ok();
}

// Writes state and entries together from offset 0. The image has to come from EncodeJournal, whose
// first byte is what marks the journal dirty.
IndexStatus IndexJournal::MarkDirty(std::span<const std::uint8_t> image) {
  if (IndexStatus s = Opened("MARKDIRTY"); !s.ok()) return s;
  const platform::IoResult io = file_->WriteAt(0, image);
  if (io.error != 0 || io.count != image.size()) {
    return Failed(io.error, 29, "Cannot write to: ", path_, "MARKDIRTY");
  }
  return IndexStatus::Ok();
}

// Without an open file this object has marked nothing dirty since it was made or last closed, so
// there is nothing to undo.
IndexStatus IndexJournal::MarkClean() {
  if (!file_) return IndexStatus::Ok();
  const std::uint8_t clean = kClean;
  const platform::IoResult io = file_->WriteAt(0, std::span(&clean, 1));
  if (io.error != 0 || io.count != 1) {
    return Failed(io.error, 29, "Cannot write to: ", path_, "MARKCLEAN");
  }
  return IndexStatus::Ok();
}

// The object stays usable: the next MarkDirty opens the file again.
void IndexJournal::Close() {
  if (file_) file_->Close();
  file_.reset();
}

namespace {

// Opens the journal `path` to read (no sharing lock: nobody opens it deny-all); rc 2 when
// there is none.
int OpenToRead(platform::Env& env, const std::string& path, std::unique_ptr<platform::File>* file) {
  return env.OpenFile(
      path,
      {platform::Access::kReadOnly, platform::Share::kCompat, platform::Disposition::kOpenExisting},
      file);
}

}  // namespace

IndexStatus IndexJournal::Read(platform::Env& env, const std::string& path, JournalContents* out) {
  *out = {};
  std::unique_ptr<platform::File> file;
  const int rc = OpenToRead(env, path, &file);
  // A missing journal is no error: out keeps its defaults and exists isn't set.
  if (rc == 2) return IndexStatus::Ok();
  if (rc != 0) return Failed(rc, 2, "Cannot open: ", path, "READ");
  // One read takes a journal of a few indexes whole; a longer one says how long it is.
  std::vector<std::uint8_t> image(4096);
  platform::IoResult io = file->ReadAt(0, image);
  if (io.error == 0 && io.count >= kJournalPrefixSize) {
    const std::uint64_t size =
        kJournalPrefixSize + DecodeFixed32(std::span<const std::uint8_t>(image).subspan<4, 4>());
    // The size comes from an unverified prefix, so it is held against kMaxImage before memory is
    // taken for it. With a larger claim only the first piece is decoded, which is too short for
    // that size and so yields the state without entries.
    if (size > io.count && size <= kMaxImage) {
      image.resize(size);
      io = file->ReadAt(0, image);
    }
  }
  if (io.error != 0) return Failed(io.error, 30, "Cannot read: ", path, "READ");
  // Cut to the bytes really read, so that DecodeJournal sees a short file as short and not as
  // padded with zeros.
  image.resize(io.count);
  *out = DecodeJournal(image);
  // Set after decoding, because the assignment above replaces the whole structure.
  out->exists = true;
  return IndexStatus::Ok();
}

// Marks the journal clean by path. Unlike in Read, a missing file is an error here.
IndexStatus IndexJournal::Clear(platform::Env& env, const std::string& path) {
  std::unique_ptr<platform::File> file;
  const int rc = env.OpenFile(path,
                              {platform::Access::kReadWrite, platform::Share::kDenyNone,
                               platform::Disposition::kOpenExisting},
                              &file);
  if (rc != 0) return Failed(rc, 2, "Cannot open: ", path, "MARKCLEAN");
  const std::uint8_t clean = kClean;
  const platform::IoResult io = file->WriteAt(0, std::span(&clean, 1));
  if (io.error != 0 || io.count != 1)
    return Failed(io.error, 29, "Cannot write to: ", path, "MARKCLEAN");
  return IndexStatus::Ok();
}

void IndexJournal::RemoveIfClean(platform::Env& env, const std::string& path) {
  std::unique_ptr<platform::File> file;
  if (OpenToRead(env, path, &file) != 0) return;
  // Starts as dirty, so the byte counts as clean only if the read really delivered kClean.
  std::uint8_t state = kDirty;
  const platform::IoResult io = file->ReadAt(0, std::span(&state, 1));
  // Closed before the deletion below, since some platforms refuse to delete an open file.
  file->Close();
  // An empty file was cut short while being created: nothing was under way.
  if (io.error != 0 || (io.count == 1 && state != kClean)) return;
  env.DeleteFile(path);
}

}  // namespace payquill
