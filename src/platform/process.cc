/*
 * Flushes the standard streams by hand, since _Exit skips the normal exit-time cleanup.
 */
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

namespace payquill::platform {

void ExitProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace payquill::platform
