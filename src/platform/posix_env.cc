// The Env of the real operating system: POSIX calls, open-file-description locks.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/env.h"
#include "platform/errno_map.h"
#include "platform/wildcard.h"

namespace payquill::platform {
namespace {

namespace fs = std::filesystem;

// One non-blocking open-file-description lock request. F_OFD_SETLK locks belong to the
// open file, so closing some other descriptor of the same file never drops them.
struct flock OfdRange(short type, std::uint64_t offset, std::uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  // A length of 0 would cover everything from the offset to the end of the file, however far it
  // grows.
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required by the F_OFD_ commands
  return fl;
}

// Sets a lock, or drops it with F_UNLCK, and returns the raw errno, because OpenFile has to tell a
// refused lock from other failures before mapping. A conflicting lock is reported at once as
// EAGAIN or EACCES; only an interrupted call is repeated.
int OfdLock(int fd, short type, std::uint64_t offset, std::uint64_t length) {
  struct flock fl = OfdRange(type, offset, length);
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// A shared read-only mapping of a file's first pages.
class PosixMapping final : public FileMapping {
 public:
  // Takes over a mapping made by mmap. Base and length must be the pair mmap was given, since the
  // destructor unmaps exactly that range.
  PosixMapping(void* base, std::size_t length) : base_(base), length_(length) {}
  ~PosixMapping() override { ::munmap(base_, length_); }

  // The offset must be a multiple of 4 with four bytes left inside the mapping. As a mapping
  // starts on a page boundary, such an offset gives the alignment the atomic load needs.
  std::array<std::uint8_t, 4> LoadWord(std::size_t offset) const override {
    // The reads before (system calls included) are complete before the word is loaded; an
    // aligned 4-byte load is single-copy atomic.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const auto* word =
        reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(base_) + offset);
    const std::uint32_t value = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    std::array<std::uint8_t, 4> bytes;
    // Copying the value in the machine's own byte order puts the bytes in the array as they lie in
    // the file.
    std::memcpy(bytes.data(), &value, bytes.size());
    return bytes;
  }

 private:
  void* base_;
  std::size_t length_;
};

// A lock test: whether a lock of `type` on the range would conflict with one held through
// another open file description.
int OfdConflict(int fd, short type, std::uint64_t offset, std::uint64_t length, bool* held) {
  // The struct is both question and answer: fcntl overwrites it with a conflicting lock, or sets
  // l_type to F_UNLCK when the range is free.
  struct flock fl = OfdRange(type, offset, length);
  while (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  *held = fl.l_type != F_UNLCK;
  return 0;
}

// Owns one descriptor. After Close fd_ is -1, and the operations on the file then return 6, the
// code for EBADF, without a system call.
class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override {
    // An error from this close is lost, so a caller that needs to know calls Close first.
    if (fd_ >= 0) ::close(fd_);
  }

  IoResult ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    IoResult r;
    if (fd_ < 0) return {0, 6};
    // pread may return less than asked for, so the loop carries on behind the bytes it has.
    // Reading 10 bytes at offset 95 of a 100-byte file gets 5, then 0, and ends with count 5 and
    // no error set here. Bytes read before a failure stay counted beside the error.
    while (r.count < out.size()) {
      const ssize_t n = ::pread(fd_, out.data() + r.count, out.size() - r.count,
                                static_cast<off_t>(offset + r.count));
      if (n < 0) {
        if (errno == EINTR) continue;
        r.error = ErrorCodeFromErrno(errno, IoKind::kRead);
        break;
      }
      if (n == 0) break;  // end of file
      r.count += static_cast<std::size_t>(n);
    }
    return r;
  }

  IoResult WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    IoResult r;
    if (fd_ < 0) return {0, 6};
    // If 4096 of 8192 bytes go through before the disk fills, the next pwrite fails with ENOSPC
    // and the caller gets count 4096 with error 101.
    while (r.count < data.size()) {
      const ssize_t n = ::pwrite(fd_, data.data() + r.count, data.size() - r.count,
                                 static_cast<off_t>(offset + r.count));
      if (n < 0) {
        if (errno == EINTR) continue;
        r.error = ErrorCodeFromErrno(errno, IoKind::kWrite);
        break;
      }
      if (n == 0) break;  // short write; the caller decides what it means
      r.count += static_cast<std::size_t>(n);
    }
    return r;
  }

  int Size(std::uint64_t* size) override {
    struct stat st {};
    if (fd_ < 0) return 6;
    if (::fstat(fd_, &st) != 0) return ErrorCodeFromErrno(errno, IoKind::kOther);
    *size = static_cast<std::uint64_t>(st.st_size);
    return 0;
  }

  int Truncate(std::uint64_t size) override {
    if (fd_ < 0) return 6;
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      // Mapped as a write, so that EIO gives 29 and not 30.
      if (errno != EINTR) return ErrorCodeFromErrno(errno, IoKind::kWrite);
    }
    return 0;
  }

  int Flush() override {
    if (fd_ < 0) return 6;
    if (::fsync(fd_) != 0) return ErrorCodeFromErrno(errno, IoKind::kWrite);
    return 0;
  }

  int Close() override {
    if (fd_ < 0) return 6;
    const int fd = fd_;
    // Cleared before the close, so that neither a second Close nor the destructor closes this
    // number again after the system may have given it to another file.
    fd_ = -1;
    // The descriptor is gone even when close reports an error; never retry.
    if (::close(fd) != 0 && errno != EINTR) return ErrorCodeFromErrno(errno, IoKind::kOther);
    return 0;
  }

  int LockRange(std::uint64_t offset, std::uint64_t length) override {
    if (fd_ < 0) return 6;
    // A write lock needs a descriptor open for writing; on a read-only one fcntl fails with EBADF,
    // which comes back as 6.
    const int err = OfdLock(fd_, F_WRLCK, offset, length);
    return err == 0 ? 0 : ErrorCodeFromErrno(err, IoKind::kLock);
  }

  int UnlockRange(std::uint64_t offset, std::uint64_t length) override {
    if (fd_ < 0) return 6;
    // Unlocking a range that holds no lock succeeds as well.
    const int err = OfdLock(fd_, F_UNLCK, offset, length);
    return err == 0 ? 0 : ErrorCodeFromErrno(err, IoKind::kLock);
  }

  int LockRangeShared(std::uint64_t offset, std::uint64_t length) override {
    if (fd_ < 0) return 6;
    // If this open file already holds a write lock on the range, the call turns it into a read
    // lock instead of conflicting with it.
    const int err = OfdLock(fd_, F_RDLCK, offset, length);
    return err == 0 ? 0 : ErrorCodeFromErrno(err, IoKind::kLock);
  }

  int RangeLockedElsewhere(std::uint64_t offset, std::uint64_t length, bool* held) override {
    *held = true;
    // On this and the other failures *held stays true, so a caller that misses the error takes the
    // range for locked.
    if (fd_ < 0) return 6;
    // A write lock conflicts with read and write locks alike, so the test finds either kind. Locks
    // held through this same open file do not count.
    const int err = OfdConflict(fd_, F_WRLCK, offset, length, held);
    return err == 0 ? 0 : ErrorCodeFromErrno(err, IoKind::kLock);
  }

  int RangeExclusivelyLockedElsewhere(std::uint64_t offset, std::uint64_t length,
                                      bool* held) override {
    *held = true;
    if (fd_ < 0) return 6;
    // A read lock conflicts only with write locks.
    const int err = OfdConflict(fd_, F_RDLCK, offset, length, held);
    return err == 0 ? 0 : ErrorCodeFromErrno(err, IoKind::kLock);
  }

  int MapForReading(std::size_t length, std::unique_ptr<FileMapping>* out) override {
    out->reset();
    if (fd_ < 0) return 6;
    // MAP_SHARED lets later changes to the file show through. The mapping outlives the descriptor,
    // so it stays usable after Close. A length of 0 fails with EINVAL, code 13, and touching a
    // page wholly past the end of the file raises SIGBUS.
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, 0);
    if (base == MAP_FAILED) return ErrorCodeFromErrno(errno, IoKind::kOther);
    *out = std::make_unique<PosixMapping>(base, length);
    return 0;
  }

  int FileSystemType(std::uint64_t* type) override {
    *type = 0;
    if (fd_ < 0) return 6;
    struct statfs fs {};
    if (::fstatfs(fd_, &fs) != 0) return ErrorCodeFromErrno(errno, IoKind::kOther);
    *type = static_cast<std::uint64_t>(fs.f_type);
    return 0;
  }

  const std::string& Path() const override { return path_; }

 private:
  int fd_;
  std::string path_;
};

class PosixEnv final : public Env {
 public:
  int OpenFile(const std::string& path, const OpenOptions& options,
               std::unique_ptr<File>* out) override {
    out->reset();
    int flags = O_CLOEXEC | (options.access == Access::kReadWrite ? O_RDWR : O_RDONLY);
    // No O_TRUNC: a file another program holds deny-all must not be emptied before the
    // sharing check below has had its say.
    if (options.disposition == Disposition::kCreateAlways) flags |= O_CREAT;
    int fd;
    while ((fd = ::open(path.c_str(), flags, 0666)) < 0 && errno == EINTR) {
    }
    if (fd < 0) return ErrorCodeFromErrno(errno, IoKind::kOpen);
    // From here the PosixFile owns the descriptor, so an early return below closes it and drops
    // the share lock with it.
    auto file = std::make_unique<PosixFile>(fd, path);
    if (options.share != Share::kCompat) {
      // The share mode is a lock on one byte at kShareLockOffset, held until the file is closed.
      // Read locks can coexist, while a write lock conflicts with both kinds, so a deny-all open
      // and another open that takes this lock shut each other out. A kCompat open takes no part.
      const short type = options.share == Share::kDenyAll ? F_WRLCK : F_RDLCK;
      const int err = OfdLock(fd, type, kShareLockOffset, 1);
      // Caught before the mapping, which for an open would turn EAGAIN into 31 and EACCES into 5.
      if (err == EAGAIN || err == EACCES) return 32;
      if (err != 0) return ErrorCodeFromErrno(err, IoKind::kOpen);
    }
    if (options.disposition == Disposition::kCreateAlways) {
      if (const int err = file->Truncate(0); err != 0) return err;
    }
    *out = std::move(file);
    return 0;
  }

  int DeleteFile(const std::string& path) override {
    // Only the name goes; a program that has the file open can use it until it closes it.
    if (::unlink(path.c_str()) != 0) return ErrorCodeFromErrno(errno, IoKind::kOther);
    return 0;
  }

  int RenameFile(const std::string& from, const std::string& to) override {
    // An existing `to` is replaced in one step. Names on different file systems fail with EXDEV,
    // code 17.
    if (::rename(from.c_str(), to.c_str()) != 0) return ErrorCodeFromErrno(errno, IoKind::kOther);
    return 0;
  }

  int FindFiles(const std::string& pattern, std::vector<std::string>* out) override {
    out->clear();
    const fs::path p(pattern);
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    const std::string namePattern = p.filename().string();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // A missing directory gives 3, since the usual 2 for ENOENT would look like a search without a
    // match.
    if (ec) return ec.value() == ENOENT ? 3 : ErrorCodeFromErrno(ec.value(), IoKind::kOther);
    for (const auto& entry : it) {
      std::error_code statEc;
      // An entry whose status cannot be read is passed over without an exception. Links are
      // followed, so a link to a regular file counts.
      if (!entry.is_regular_file(statEc)) continue;
      const std::string name = entry.path().filename().string();
      if (WildcardMatch(namePattern, name)) {
        out->push_back(p.has_parent_path() ? (dir / name).string() : name);
      }
    }
    return out->empty() ? 2 : 0;
  }

  bool FileExists(const std::string& nameOrPattern) override {
    std::vector<std::string> found;
    // Directories do not count, and a search that fails also gives false.
    return FindFiles(nameOrPattern, &found) == 0;
  }

  std::string FullPath(const std::string& name) override {
    std::error_code ec;
    // Works on the text and the current directory, so the file need not exist. Links are not
    // resolved: "/data/a/../b" becomes "/data/b" even if a is a link to somewhere else.
    fs::path full = fs::absolute(fs::path(name), ec);
    if (ec) return name;
    return full.lexically_normal().string();
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    // Device and inode together identify a file, so two hard links, or a link and its target, are
    // the same. False can also mean that one of the names could not be looked up.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }

  int SyncDirectory(const std::string& path) override {
    // Syncing a directory makes its entries durable; a new or renamed file needs that besides its
    // own flush.
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ErrorCodeFromErrno(errno, IoKind::kOpen);
    int code = 0;
    if (::fsync(fd) != 0) code = ErrorCodeFromErrno(errno, IoKind::kWrite);
    ::close(fd);
    return code;
  }

  std::string TempDirectory() override {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
  }

  int CreateUniqueTempFile(std::string_view prefix, std::string* path) override {
    // mkstemp replaces the six X in place, so tmpl ends up as the real name. The empty file stays
    // on disk, which keeps the name taken until the caller deletes it.
    std::string tmpl = (fs::path(TempDirectory()) / std::string(prefix)).string() + "XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return ErrorCodeFromErrno(errno, IoKind::kOpen);
    ::close(fd);
    *path = tmpl;
    return 0;
  }

  std::int64_t FreeSpaceKiB(const std::string& path) override {
    fs::path p = fs::absolute(fs::path(path.empty() ? "." : path));
    std::error_code ec;
    // A file, or a name that does not exist yet, is measured by its parent directory.
    if (!fs::is_directory(p, ec)) p = p.parent_path();
    struct statvfs sv {};
    if (::statvfs(p.c_str(), &sv) != 0) return -1;
    // Multiplied before dividing, so blocks under 1 KiB are not lost: three of 512 bytes make 1536
    // / 1024 = 1, where 512 / 1024 would already be 0.
    return static_cast<std::int64_t>(static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize /
                                     1024);
  }

  LocalDate Today() override {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
  }

  std::uint64_t TickCount() override {
    // The steady clock does not jump when the system time is set. Its starting point is arbitrary,
    // so only differences between two calls mean anything.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }

  void Sleep(std::uint64_t microseconds) override {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  }
};

}  // namespace

Env& Env::Default() {
  // Built on the first call, and only once even if several threads arrive together.
  static PosixEnv env;
  return env;
}

}  // namespace payquill::platform
