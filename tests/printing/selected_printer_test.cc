// The print job object: started on creation, always ended, ended once.
#include "printing/selected_printer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "printing/recording_device.h"

namespace payquill {
namespace {

using testing::RecordingDevice;

// Runs print jobs against a recording device and counts the begins and ends that reach its engine.
// The device outlives the job, so the counts can be read once the job's scope has closed.
TEST(TSelectedPrinter, EndsTheJobWhenDrawingThrows) {
  RecordingDevice device(600, 4800, 6600);
  try {
    TSelectedPrinter job(device);
    ASSERT_TRUE(job.Started());
    job.Canvas().drawText(10, 10, "half a page");
    throw std::runtime_error("drawing failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(device.Engine().begins, 1);
  EXPECT_EQ(device.Engine().ends, 1);
}

TEST(TSelectedPrinter, FinishEndsTheJobOnce) {
  RecordingDevice device(600, 4800, 6600);
  {
    TSelectedPrinter job(device);
    ASSERT_TRUE(job.Started());
    EXPECT_TRUE(job.Finish());
    EXPECT_EQ(device.Engine().ends, 1);
    // A second Finish still returns true, yet neither it nor the destructor adds another end.
    EXPECT_TRUE(job.Finish());
  }
  EXPECT_EQ(device.Engine().ends, 1);
}

TEST(TSelectedPrinter, ARefusedJobHasNothingToEnd) {
  RecordingDevice device(600, 4800, 6600);
  device.Engine().acceptJobs = false;
  {
    TSelectedPrinter job(device);
    EXPECT_FALSE(job.Started());
  }
  // The refused attempt is counted, so begins is 1 while ends stays 0.
  EXPECT_EQ(device.Engine().begins, 1);
  EXPECT_EQ(device.Engine().ends, 0);
}

}  // namespace
}  // namespace payquill
