// TKsDataSet: the checker of the window's invariants.
#include <algorithm>
#include <string>
#include <vector>

#include "table/data_set.h"

namespace payquill {

// Collects every broken rule instead of stopping at the first, so one run shows how the faults
// belong together. It changes nothing, which lets DataEvent call it before any notification.
std::vector<std::string> TKsDataSet::CheckInvariants() const {
  std::vector<std::string> problems;
  const auto fail = [&](const std::string& what) { problems.push_back("data set: " + what); };
  if (Active() && !cursorOpen_) fail("active without an open cursor");
  if (!cursorOpen_) {
    if (!buffers_.empty()) fail(std::to_string(buffers_.size()) + " buffers while closed");
    if (windowCount_ != 0) fail("window count " + std::to_string(windowCount_) + " while closed");
    // The remaining rules describe an open window and mean nothing once the cursor is closed.
    return problems;
  }
  // While the cursor opens, the buffers are laid out only once the links' window is known.
  if (!buffers_.empty() && buffers_.size() != static_cast<std::size_t>(windowSize_) + 1) {
    fail(std::to_string(buffers_.size()) + " buffers for a window of " +
         std::to_string(windowSize_));
  }
  for (const auto& buffer : buffers_) {
    if (!buffer) fail("a buffer is missing");
  }
  if (windowCount_ < 0 || windowCount_ > windowSize_) {
    fail("window count " + std::to_string(windowCount_) + " outside 0.." +
         std::to_string(windowSize_));
  }
  // The max keeps row 0 valid in an empty window: with no rows only 0 passes, with 3 rows 0..2.
  if (activeRecord_ < 0 || activeRecord_ >= std::max(1, windowCount_)) {
    fail("active record " + std::to_string(activeRecord_) + " outside the " +
         std::to_string(windowCount_) + " rows");
  }
  // Unlike the active record, this has no row 0 in an empty window; only -1 passes there.
  if (currentRecord_ < -1 || currentRecord_ >= windowCount_) {
    fail("current record " + std::to_string(currentRecord_) + " outside the " +
         std::to_string(windowCount_) + " rows");
  }
  if ((state_ == TKsDataSetState::tsEdit || state_ == TKsDataSetState::tsInsert) &&
      windowCount_ < 1) {
    fail("editing with no row");
  }
  // A wrong window count was reported above but not corrected, so the loop is also bounded by the
  // buffers that exist.
  const std::int32_t rows = std::min<std::int32_t>(windowCount_, AllocatedBufferCount());
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::uint8_t* buffer = buffers_[static_cast<std::size_t>(i)].get();
    // A missing buffer has its own message already and must not be read here.
    if (buffer != nullptr && buffer[positionFlagOffset_] > 2) {
      fail("row " + std::to_string(i) + " has position flag " +
           std::to_string(buffer[positionFlagOffset_]));
    }
  }
  return problems;
}

}  // namespace payquill
