// The operating-system seam: files, sharing modes, byte-range locks, paths, temp names,
// free space and the local date. Everything the engine does with the OS goes through an
// `Env`, so a test can wrap the real one and make any single call fail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace payquill::platform {

// Error codes returned by this seam are the DOS-style codes of the engine's error table
// (see errno_map.h): 0 is success, 2 file not found, 5 access denied, 32 sharing violation,
// 33 lock violation, 101 disk full on write, and so on.

enum class Access { kReadOnly, kReadWrite };

// Sharing modes at open. kCompat takes no sharing lock at all. kDenyNone and kDenyAll are
// emulated with an open-file-description lock on the byte at kShareLockOffset: deny-none
// holds a read lock there, deny-all a write lock, so a deny-all open conflicts with every
// other emulated open and a deny-none open only with deny-all ones. A conflict is code 32.
enum class Share { kCompat, kDenyNone, kDenyAll };

enum class Disposition { kOpenExisting, kCreateAlways };

struct OpenOptions {
  Access access = Access::kReadWrite;
  Share share = Share::kCompat;
  Disposition disposition = Disposition::kOpenExisting;
};

// One byte beyond 4 GiB: outside every offset a 32-bit lock range can name.
inline constexpr std::uint64_t kShareLockOffset = 0x100000000ULL;

struct IoResult {
  std::size_t count = 0;  // bytes transferred
  int error = 0;          // 0, or the code of the failure that stopped the transfer
};

struct LocalDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

// A read-only view of the start of a file shared with everyone who writes it: it shows their
// writes as the page cache receives them, with no system call. Valid while the object lives
// (the file may be closed or deleted meanwhile). A file cut to 0 bytes while mapped makes a
// read of the view raise SIGBUS; bytes past a shorter end read as 0.
class FileMapping {
 public:
  FileMapping() = default;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  virtual ~FileMapping() = default;
  // The 4-byte word at `offset` (a multiple of 4, inside the view) as one load that sees
  // either all or none of each write to it, ordered after every read this program made
  // before it (files read by system calls included). Bytes in file order.
  virtual std::array<std::uint8_t, 4> LoadWord(std::size_t offset) const = 0;
};

// An open file. Reads and writes are positional and unbuffered; a count below the request
// with error 0 means end of file (read) or a short write.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File() = default;  // closes the file if still open, ignoring errors

  virtual IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  virtual IoResult WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
  virtual int Size(std::uint64_t* size) = 0;
  virtual int Truncate(std::uint64_t size) = 0;
  virtual int Flush() = 0;
  // Releases the descriptor and every lock held through it. Later calls fail with code 6.
  virtual int Close() = 0;
  // Byte-range locks owned by this open file (not by the process), never waiting:
  // a conflicting lock held through another open file gives code 33.
  virtual int LockRange(std::uint64_t offset, std::uint64_t length) = 0;
  virtual int UnlockRange(std::uint64_t offset, std::uint64_t length) = 0;
  // A shared lock: conflicts only with exclusive ones held through other open files. Over a
  // range this file holds exclusively it converts the lock in one step (never unlocked
  // between). An error code when the file cannot have one.
  virtual int LockRangeShared(std::uint64_t offset, std::uint64_t length) { return 1; }
  // Whether a lock overlapping the range is held through another open file (never waits,
  // takes nothing). 0 with *held set, or an error code: the answer is then unknown.
  virtual int RangeLockedElsewhere(std::uint64_t offset, std::uint64_t length, bool* held) {
    *held = true;
    return 1;
  }
  // Whether an exclusive lock overlapping the range is held through another open file (shared
  // ones do not count). 0 with *held set, or an error code: the answer is then unknown.
  virtual int RangeExclusivelyLockedElsewhere(std::uint64_t offset, std::uint64_t length,
                                              bool* held) {
    *held = true;
    return 1;
  }
  // Maps the first `length` bytes for reading (see FileMapping), or an error code when this
  // file cannot be mapped.
  virtual int MapForReading(std::size_t length, std::unique_ptr<FileMapping>* out) {
    out->reset();
    return 1;
  }
  // The type of the file system holding the file (statfs f_type), or an error code.
  virtual int FileSystemType(std::uint64_t* type) {
    *type = 0;
    return 1;
  }
  virtual const std::string& Path() const = 0;
};

// Forwards every call to another File, which it owns; subclasses override the calls they
// want to change. A call added to File is forwarded here once, so no wrapper answers it
// with File's "unknown" by accident.
class FileWrapper : public File {
 public:
  explicit FileWrapper(std::unique_ptr<File> target) : target_(std::move(target)) {}
  File& target() const { return *target_; }

  IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    return target_->ReadAt(offset, out);
  }
  IoResult WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    return target_->WriteAt(offset, data);
  }
  int Size(std::uint64_t* size) override { return target_->Size(size); }
  int Truncate(std::uint64_t size) override { return target_->Truncate(size); }
  int Flush() override { return target_->Flush(); }
  int Close() override { return target_->Close(); }
  int LockRange(std::uint64_t offset, std::uint64_t length) override {
    return target_->LockRange(offset, length);
  }
  int UnlockRange(std::uint64_t offset, std::uint64_t length) override {
    return target_->UnlockRange(offset, length);
  }
  int RangeLockedElsewhere(std::uint64_t offset, std::uint64_t length, bool* held) override {
    return target_->RangeLockedElsewhere(offset, length, held);
  }
  int LockRangeShared(std::uint64_t offset, std::uint64_t length) override {
    return target_->LockRangeShared(offset, length);
  }
  int RangeExclusivelyLockedElsewhere(std::uint64_t offset, std::uint64_t length,
                                      bool* held) override {
    return target_->RangeExclusivelyLockedElsewhere(offset, length, held);
  }
  int MapForReading(std::size_t length, std::unique_ptr<FileMapping>* out) override {
    return target_->MapForReading(length, out);
  }
  int FileSystemType(std::uint64_t* type) override { return target_->FileSystemType(type); }
  const std::string& Path() const override { return target_->Path(); }

 private:
  std::unique_ptr<File> target_;
};

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  // The real operating system. Stateless; lives for the whole run.
  static Env& Default();

  // On success *out holds the open file and the result is 0; on failure *out is empty.
  virtual int OpenFile(const std::string& path, const OpenOptions& options,
                       std::unique_ptr<File>* out) = 0;
  virtual int DeleteFile(const std::string& path) = 0;
  // Replaces `to` when it exists.
  virtual int RenameFile(const std::string& from, const std::string& to) = 0;
  // Regular files matching a name or a pattern with * and ?; directories never match.
  virtual int FindFiles(const std::string& pattern, std::vector<std::string>* out) = 0;
  virtual bool FileExists(const std::string& nameOrPattern) = 0;
  // Absolute, lexically normalised path of a relative or absolute name.
  virtual std::string FullPath(const std::string& name) = 0;
  // True when both names exist and are one file (the same device and inode: hard links,
  // symbolic links and other spellings of one path); false when either does not exist.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  // Makes the directory's entries durable (a file renamed or created in it): fsync of the
  // directory `path` names. 0 or the code of the failure.
  virtual int SyncDirectory(const std::string& path) = 0;
  // $TMPDIR, or /tmp.
  virtual std::string TempDirectory() = 0;
  // Creates a new empty file named <prefix><unique> in the temporary-files directory.
  virtual int CreateUniqueTempFile(std::string_view prefix, std::string* path) = 0;
  // Free space of the file system holding `path`, in units of 1024 bytes; -1 if unknown.
  virtual std::int64_t FreeSpaceKiB(const std::string& path) = 0;
  virtual LocalDate Today() = 0;
  // Milliseconds of a steady clock.
  virtual std::uint64_t TickCount() = 0;
  // Waits about `microseconds` (the pauses between lock attempts). Every wait of the engine
  // goes through here, so that a test can make waiting cost no time (TickCount then moves
  // by what was slept).
  virtual void Sleep(std::uint64_t microseconds) = 0;
};

// Forwards every call to another Env; subclasses override the calls they want to change.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}
  Env& target() const { return target_; }

  int OpenFile(const std::string& path, const OpenOptions& options,
               std::unique_ptr<File>* out) override {
    return target_.OpenFile(path, options, out);
  }
  int DeleteFile(const std::string& path) override { return target_.DeleteFile(path); }
  int RenameFile(const std::string& from, const std::string& to) override {
    return target_.RenameFile(from, to);
  }
  int FindFiles(const std::string& pattern, std::vector<std::string>* out) override {
    return target_.FindFiles(pattern, out);
  }
  bool FileExists(const std::string& nameOrPattern) override {
    return target_.FileExists(nameOrPattern);
  }
  std::string FullPath(const std::string& name) override { return target_.FullPath(name); }
  bool SameFile(const std::string& a, const std::string& b) override {
    return target_.SameFile(a, b);
  }
  int SyncDirectory(const std::string& path) override { return target_.SyncDirectory(path); }
  std::string TempDirectory() override { return target_.TempDirectory(); }
  int CreateUniqueTempFile(std::string_view prefix, std::string* path) override {
    return target_.CreateUniqueTempFile(prefix, path);
  }
  std::int64_t FreeSpaceKiB(const std::string& path) override { return target_.FreeSpaceKiB(path); }
  LocalDate Today() override { return target_.Today(); }
  std::uint64_t TickCount() override { return target_.TickCount(); }
  void Sleep(std::uint64_t microseconds) override { target_.Sleep(microseconds); }

 private:
  Env& target_;
};

}  // namespace payquill::platform
