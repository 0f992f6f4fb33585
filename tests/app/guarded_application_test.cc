// The program goes on after an engine error raised in an event handler: a real program
// (guarded_app_probe.cc) in a process of its own, with a real window offscreen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace payquill {
namespace {

TEST(GuardedApplicationTest, EngineErrorInAnEventHandlerIsShownAndTheProgramGoesOn) {
  FILE* pipe = ::popen(PAYQUILL_GUARDED_APP_PROBE " 2>&1", "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("reported: Database error: Index file not open: last.ndx\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("still running\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace payquill
