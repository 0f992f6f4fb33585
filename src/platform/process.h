// Ending the process.
#pragma once

namespace payquill::platform {

// Flushes stdout and stderr and ends the process at once with `code` (the OS keeps its low
// 8 bits). No destructors or exit handlers run, so no file is written on the way out.
[[noreturn]] void ExitProcess(int code);

}  // namespace payquill::platform
