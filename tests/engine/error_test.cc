/*
 * Checks how the engine records a failure as a code plus a message, and what SetError then does
 * with it: keep both for the caller, call a hook, throw, or halt through a reporter. This state
 * and the settings that steer it are global, so the fixture restarts the engine before and after
 * each test. The two death tests do without the fixture and start the engine inside the child
 * process that is expected to exit. Scoped settings, error snapshots and memory blocks are covered
 * where they touch the same state.
 */
#include "engine/error.h"

#include <gtest/gtest.h>

#include "engine/date_text.h"
#include "engine/kestrel_error.h"
#include "engine/memory.h"

namespace payquill {
namespace {

class ErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { StartEngine(); }
  void TearDown() override {
    // A test's reporter may capture its locals by reference, so it must not stay installed once
    // the test body has returned.
    SetHaltReporter({});
    StartEngine();
  }
};

TEST_F(ErrorTest, ScopedSettingRestoresOnReturnAndOnException) {
  SetReportImmediately(true);
  {
    // Built from a getter, a setter and the temporary value: the old value is put back through the
    // setter when the scope ends.
    ScopedSetting quiet(ReportImmediately, SetReportImmediately, false);
    EXPECT_FALSE(ReportImmediately());
  }
  EXPECT_TRUE(ReportImmediately());
  SetDateFormat(0);
  try {
    ScopedSetting ymd(DateType, SetDateFormat, 1);
    ScopedSetting century(CenturyOn, SetCenturyOn, true);
    // The picture depends on both settings: type 1 with century gives yyyy.MM.dd, type 0 without
    // it MM/dd/yy, so the checks after the throw prove that unwinding restored both.
    EXPECT_EQ(ShortDateFormat(), "yyyy.MM.dd");
    throw EKestrelError("stop");
  } catch (const EKestrelError&) {
  }
  EXPECT_EQ(DateType(), 0);
  EXPECT_FALSE(CenturyOn());
  EXPECT_EQ(ShortDateFormat(), "MM/dd/yy");
}

TEST_F(ErrorTest, ErrorSnapshotKeepsTheFailureAcrossACleanUp) {
  SetReportImmediately(false);
  SetError(5, "first [Open]");
  // The snapshot holds its own code and message, so the SetError(6) below overwrites the engine's
  // pair but not this one.
  const ErrorSnapshot failure = ErrorSnapshot::Take();
  EXPECT_TRUE(failure);
  SetError(6, "clean-up [Close]");
  // Reporting is switched on only now, with a counting hook in place, so that Restore (count stays
  // 0) can be told from Record (count becomes 1).
  SetReportImmediately(true);
  int reports = 0;
  SetErrorHook([&reports] { ++reports; });
  failure.Restore();  // already reported once: not again
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(ErrorCode(), 5);
  EXPECT_EQ(ErrorMsg(), "first [Open]");
  failure.Record();  // reported as the setting says
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(ReportImmediately());
  ErrorSnapshot{}.Record();  // no failure: the code is cleared, nothing reported
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(reports, 1);
  // The hook refers to the local counter, so it is removed before the counter goes out of scope.
  SetErrorHook(nullptr);
}

TEST_F(ErrorTest, ErrorTextCoversTheCodeTable) {
  struct Case {
    std::uint16_t code;
    const char* text;
  };
  // Codes may share a text but keep their own number, as 4 and 18 do. Gaps such as 37, 107 and 232
  // fall back to "Undefined error", 0 gives an empty string, and 1203, 1250 and 1299 sample a run
  // that has ended by 1300.
  const Case cases[] = {
      {0, ""},
      {1, "Error # 1 (Invalid DOS function code)"},
      {2, "Error # 2 (File not found)"},
      {4, "Error # 4 (Too many open files)"},
      {18, "Error # 18 (Too many open files)"},
      {7, "Error # 7 (Undefined error)"},
      {14, "Error # 14 (Unknown unit)"},
      {151, "Error # 151 (Unknown unit)"},
      {19, "Error # 19 (Disk write-protected)"},
      {150, "Error # 150 (Disk write-protected)"},
      {29, "Error # 29 (Device write fault)"},
      {160, "Error # 160 (Device write fault)"},
      {32, "Error # 32 (File sharing violation)"},
      {162, "Error # 162 (File sharing violation)"},
      {33, "Error # 33 (File lock violation)"},
      {37, "Error # 37 (Undefined error)"},
      {60, "Error # 60 (Remote adapter incompatible)"},
      {101, "Error # 101 (Disk write error (probable cause: Disk Full).)"},
      {107, "Error # 107 (Undefined error)"},
      {210, "Error # 210 (Not a dBASE data file)"},
      {227, "Error # 227 (Insufficient disk space )"},
      {228, "Error # 228 (Unbalanced Push/Pop operation )"},
      {232, "Error # 232 (Undefined error)"},
      {254, "Error # 254 (Kestrel internal error)"},
      {266, "Error # 266 (Invalid size)"},
      {350, "Error # 350 (Undefined error)"},
      {1019,
       "Error # 1019 (Invalid memo operation: database not open or no memo field in database)"},
      {1103, "Error # 1103 (Invalid Operation )"},
      {1200, "Error # 1200 (Record not locked)"},
      {1202,
       "Error # 1202 (Semaphore file error. Possible solutions: log into network or load "
       "SHARE.EXE before running Windows)"},
      {1203, "Error # 1203 (Network Error)"},
      {1250, "Error # 1250 (Network Error)"},
      {1299, "Error # 1299 (Network Error)"},
      {1300, "Error # 1300 (File format not supported)"},
      {65535, "Error # 65535 (Undefined error)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
}

TEST_F(ErrorTest, WithoutImmediateReportTheMessageIsTakenOnce) {
  SetReportImmediately(false);
  SetError(2, "Failure to open x.DBF [USE/OpenDbf]");
  EXPECT_EQ(ErrorCode(), 2);
  EXPECT_EQ(ErrorMsg(), "Failure to open x.DBF [USE/OpenDbf]");
  // ErrorMsg only looks at the message, while GetErrorMsg hands it over and empties it, hence the
  // empty second result.
  EXPECT_EQ(GetErrorMsg(), "Failure to open x.DBF [USE/OpenDbf]");
  EXPECT_EQ(GetErrorMsg(), "");
  EXPECT_EQ(ErrorCode(), 2) << "taking the message leaves the code";
  SetErrorCode(0);
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(ErrorTest, ASecondErrorReplacesCodeAndMessage) {
  SetReportImmediately(false);
  SetError(211, "first");
  SetError(100, "second");
  EXPECT_EQ(ErrorCode(), 100);
  EXPECT_EQ(GetErrorMsg(), "second");
}

TEST_F(ErrorTest, HookIsCalledOncePerErrorAndNothingElseHappens) {
  int calls = 0;
  // Immediate reporting is still on from StartEngine, so the test also shows that a hook takes the
  // place of the halt: without one, the first SetError would end the process.
  SetErrorHook([&] { ++calls; });
  SetError(5, "one");
  SetError(6, "two");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ErrorCode(), 6);
  EXPECT_EQ(ErrorMsg(), "two") << "the hook leaves the message for the caller";
  SetErrorHook({});
  EXPECT_FALSE(HasErrorHook());
}

TEST_F(ErrorTest, RaiseErrorsThrowsWithCodeTextAndMessage) {
  SetRaiseErrors(true);
  try {
    SetError(212, "Invalid record number = 0 (t.DBF)  [GetDbfRecord]");
    FAIL() << "no exception";
  } catch (const EKestrelError& e) {
    // The exception text is ErrorText(212), a CR LF pair, then the message given to SetError.
    EXPECT_STREQ(e.what(),
                 "Error # 212 (Request beyond range)\r\nInvalid record number = 0 (t.DBF)  "
                 "[GetDbfRecord]");
  }
  EXPECT_EQ(ErrorMsg(), "") << "the report consumed the message";
}

TEST_F(ErrorTest, ReportWithCodeZeroDoesNothing) {
  SetErrorCode(0);
  ReportError();  // would end the process if it reported
  SUCCEED();
}

TEST_F(ErrorTest, InstalledReporterGetsCaptionTextAndCode) {
  // A local type, so EXPECT_THROW can be met only by this reporter's own throw.
  struct Shown {};
  std::string caption, text;
  int code = 0;
  SetHaltReporter([&](std::string_view c, std::string_view t, int n) {
    caption = c;
    text = t;
    code = n;
    throw Shown{};  // keeps the test process alive
  });
  EXPECT_THROW(SetError(213, "File:  t.DBF  [GetDbfRecord]"), Shown);
  EXPECT_EQ(caption, "Program halted.");
  EXPECT_EQ(text, "Error # 213 (End of file found unexpectedly)\r\nFile:  t.DBF  [GetDbfRecord]");
  EXPECT_EQ(code, 213);
}

// EXPECT_EXIT runs the block in a child process and matches its stderr against a regular
// expression, which is why the parentheses and brackets are escaped.
TEST(ErrorDeathTest, DefaultReportWritesToStderrAndExitsWithTheCode) {
  EXPECT_EXIT(
      {
        StartEngine();
        SetError(2, "Failure to open t.DBF [USE/OpenDbf]");
      },
      ::testing::ExitedWithCode(2),
      "Program halted.\nError # 2 \\(File not found\\)\r\nFailure to open t.DBF "
      "\\[USE/OpenDbf\\]\nExit code: 2");
}

// A process exit status keeps only the low eight bits, so 1200 arrives as 176; the printed line is
// where the full code survives.
TEST(ErrorDeathTest, CodesAbove255PrintTheFullCode) {
  EXPECT_EXIT(
      {
        StartEngine();
        SetError(1200, "Record #3 in t.DBF [REPLACE]");
      },
      ::testing::ExitedWithCode(1200 & 0xFF), "Exit code: 1200");
}

TEST_F(ErrorTest, ReleasingAnEmptyBlockRecordsCode9) {
  SetReportImmediately(false);
  MemoryBlock block = AllocateBlock(16);
  // Releasing also sets the caller's pointer to null, which makes the second call below the error
  // case.
  ReleaseBlock(block);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(ErrorCode(), 0);
  ReleaseBlock(block);
  EXPECT_EQ(ErrorCode(), 9);
  EXPECT_EQ(GetErrorMsg(), "Attempt to free NIL pointer [FreeMem()]");
  EXPECT_EQ(MemAvail(), 2147483647);
}

TEST_F(ErrorTest, ScopedReportImmediatelyRestoresThePreviousValue) {
  // Immediate reporting must be on at the start, or a restored value could not be told from the
  // temporary one.
  ASSERT_TRUE(ReportImmediately());
  {
    ScopedReportImmediately off(false);
    EXPECT_FALSE(ReportImmediately());
    SetError(2, "not reported");
  }
  EXPECT_TRUE(ReportImmediately());
  // The error outlives the scope, and turning reporting back on does not report it late.
  EXPECT_EQ(ErrorCode(), 2);
}

}  // namespace
}  // namespace payquill
