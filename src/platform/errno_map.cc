/*
 * Turns an errno value and the kind of call that failed into one engine error code. The lock test
 * runs first, then the table by errno, and whatever is left gets a code from the kind alone.
 */
#include "platform/errno_map.h"

#include <cerrno>

namespace payquill::platform {

int ErrorCodeFromErrno(int err, IoKind kind) {
  // Has to come before the switch, where EACCES would give 5 and EAGAIN, which has no case, would
  // end as 31.
  if (kind == IoKind::kLock && (err == EACCES || err == EAGAIN)) return 33;
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
      return 5;
    case EBADF:
      return 6;
    case ENOMEM:
      return 8;
    case EINVAL:
      return 13;
    case EROFS:
      return 19;
    case EXDEV:
      return 17;
    case EBUSY:
    case ETXTBSY:
      return 32;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    case EIO:
      return kind == IoKind::kWrite ? 29 : 30;
    default:
      break;
  }
  switch (kind) {
    case IoKind::kWrite:
      return 29;
    case IoKind::kRead:
      return 30;
    default:
      return 31;
  }
}

}  // namespace payquill::platform
