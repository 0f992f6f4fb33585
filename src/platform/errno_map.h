// The one place where POSIX errno values become the engine's DOS-style error codes.
#pragma once

namespace payquill::platform {

// What the failing call was doing; the same errno means different codes for reads,
// writes and locks (EIO is a read fault on read and a write fault on write).
enum class IoKind { kOpen, kRead, kWrite, kLock, kOther };

// Codes: ENOENT 2, ENOTDIR/ENAMETOOLONG/ELOOP 3, EMFILE/ENFILE 4, EACCES/EPERM/EISDIR/EEXIST 5
// (EACCES/EAGAIN on a lock: 33), EBADF 6, ENOMEM 8, EINVAL 13, EROFS 19, EIO 29 on writes and
// 30 otherwise, ENOSPC/EDQUOT/EFBIG 101, EXDEV 17, EBUSY/ETXTBSY 32. Anything else: 29 on
// writes, 30 on reads, 31 (general failure) otherwise. Never returns 0.
int ErrorCodeFromErrno(int err, IoKind kind);

}  // namespace payquill::platform
