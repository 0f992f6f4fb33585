// Two programs writing memos to one shared table at the same time: every memo must read
// back whole. The writers are forked processes with their own open files and locks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "engine/navigation.h"
#include "engine/record_write.h"
#include "memo/memo_table_support.h"

namespace payquill {
namespace {

constexpr int kMemosPerWriter = 100;

std::string MemoText(int writer, int i) {
  std::string text;
  const int lines = 1 + (i * 7 + writer * 3) % 23;  // from a few bytes to several blocks
  for (int k = 0; k < lines; ++k) {
    text += "writer " + std::to_string(writer) + " memo " + std::to_string(i) + " line " +
            std::to_string(k) + std::string(static_cast<std::size_t>(k * 5 % 40), '.') + "\r\n";
  }
  return text + "appended";
}

// Retries while the other writer holds the memo lock (code 1017).
template <typename F>
bool Retry(F attempt) {
  for (int tries = 0; tries < 200; ++tries) {
    if (attempt()) return true;
    if (ErrorCode() != 1017) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The child's work: each memo is written, then appended to (which in a dBASE IV file
// reuses or frees its group), then its record appended under the append lock.
int RunWriter(const std::string& table, int writer) {
  SetReportImmediately(false);
  if (!USE(table)) return 10;
  for (int i = 0; i < kMemosPerWriter; ++i) {
    const std::string text = MemoText(writer, i);
    const std::string head = text.substr(0, text.size() - 8);
    std::int32_t ref = 0;
    if (!Retry([&] {
          ref = testing::WriteNote(head);
          return ref > 0;
        })) {
      return 11;
    }
    if (!Retry([&] {
          MemoStream s;
          std::int32_t r = ref;
          if (!AssignMemo(s, &r) || s.Append() != 0 || s.Write("appended") != 0) return false;
          if (s.Close() != 0) return false;
          ref = r;
          return true;
        })) {
      return 12;
    }
    while (!ALock()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ClearRecord();
    testing::SetC("NAME", std::to_string(writer) + " " + std::to_string(i));
    testing::SetNoteRef(ref);
    Append();
    if (ErrorCode() != 0) return 13;
    Unlock();
  }
  USE("");
  return 0;
}

class MemoSharingTest : public testing::MemoTableTest,
                        public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(MemoSharingTest, TwoWritersAtOnceEveryMemoReadsBackWhole) {
  CreateNotesTable("shared", GetParam());
  const std::string table = Path("shared");
  std::vector<pid_t> children;
  for (int writer = 1; writer <= 2; ++writer) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(RunWriter(table, writer));
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ASSERT_TRUE(USE(table + " exclusive"));
  ASSERT_EQ(RecCount(), 2 * kMemosPerWriter);
  std::set<std::int32_t> refs;
  for (int r = 1; r <= RecCount(); ++r) {
    GO(r);
    int writer = 0;
    int i = 0;
    ASSERT_EQ(std::sscanf(testing::GetC("NAME").c_str(), "%d %d", &writer, &i), 2);
    EXPECT_EQ(testing::ReadNote(testing::NoteRef()), MemoText(writer, i)) << "record " << r;
    EXPECT_TRUE(refs.insert(testing::NoteRef()).second) << "two records share a memo";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, MemoSharingTest, ::testing::Values(0x83, 0x8B),
                         [](const auto& info) { return info.param == 0x83 ? "dBase3" : "dBase4"; });

}  // namespace
}  // namespace payquill
