/*
 * Checks how errno values become the engine's codes. The kind of call matters as well as the
 * errno: EACCES is 5 on an open but 33 on a lock.
 */
#include "platform/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace payquill::platform {
namespace {

struct ErrnoCase {
  int err;
  IoKind kind;
  int code;
};

TEST(ErrnoMapTest, MapsErrnoToTheEngineCodes) {
  // EPROTO shows the fallback for an errno without a code of its own: 29 for writes, 30 for reads,
  // 31 otherwise.
  const ErrnoCase cases[] = {
      {ENOENT, IoKind::kOpen, 2},    {ENOTDIR, IoKind::kOpen, 3},  {EMFILE, IoKind::kOpen, 4},
      {ENFILE, IoKind::kOpen, 4},    {EACCES, IoKind::kOpen, 5},   {EPERM, IoKind::kOther, 5},
      {EBADF, IoKind::kRead, 6},     {ENOMEM, IoKind::kOpen, 8},   {EROFS, IoKind::kOpen, 19},
      {EIO, IoKind::kWrite, 29},     {EIO, IoKind::kRead, 30},     {ENOSPC, IoKind::kWrite, 101},
      {EDQUOT, IoKind::kWrite, 101}, {EAGAIN, IoKind::kLock, 33},  {EACCES, IoKind::kLock, 33},
      {EXDEV, IoKind::kOther, 17},   {EPROTO, IoKind::kWrite, 29}, {EPROTO, IoKind::kRead, 30},
      {EPROTO, IoKind::kOther, 31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodeFromErrno(c.err, c.kind), c.code) << "errno " << c.err;
  }
}

}  // namespace
}  // namespace payquill::platform
