/*
 * Rewrites one record from a JSON object. The record number and the object are parsed before the
 * table is opened, so malformed input never reaches it. The record is then locked, filled through
 * the field buffer and written, with the lock held from the second read until after the write.
 */
#include "tools/quilldb_replace.h"

#include <charconv>
#include <iterator>
#include <ostream>

#include "engine/engine.h"
#include "engine/error.h"
#include "engine/locks.h"
#include "engine/navigation.h"
#include "engine/record_write.h"
#include "engine/work_area.h"
#include "tools/json.h"
#include "tools/quilldb_index.h"
#include "tools/quilldb_record.h"

namespace payquill::tools {
namespace {

int Failure(std::ostream& err) {
  err << "quilldb: " << ErrorMsg() << " (" << ErrorText(ErrorCode()) << ")\n";
  return 1;
}

// Closes the table and gives exit status 1 after printing `message`.
int Refused(std::ostream& err, const std::string& message) {
  err << "quilldb: " << message << "\n";
  USE("");
  return 1;
}

// Tries at least once, then again after each sleep until the wait, 5000 ms here, has passed.
bool WaitForRecordLock() {
  platform::Env& env = TheEngine().env();
  const auto waitMillis =
      static_cast<std::uint64_t>(std::chrono::milliseconds(kRecordLockWait).count());
  const std::uint64_t start = env.TickCount();
  while (!RLock()) {
    if (env.TickCount() - start >= waitMillis) return false;
    env.Sleep(5000);
  }
  return true;
}

}  // namespace

int ReplaceRecord(const std::string& table, const std::string& recnoText, bool exclusive,
                  const std::vector<std::string>& indexes, std::istream& in, std::ostream& err) {
  std::int64_t recno = 0;
  const char* end = recnoText.data() + recnoText.size();
  // Parsing must consume the whole text: "12x" stops at the x and is refused. "-3" parses and is
  // left to the range check below.
  if (const auto r = std::from_chars(recnoText.data(), end, recno);
      recnoText.empty() || r.ec != std::errc{} || r.ptr != end) {
    err << "quilldb: the record number must be a whole number, not \"" << recnoText << "\"\n";
    return 2;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string why;
  const auto object = ParseJsonObject(text, &why);
  if (!object) {
    err << "quilldb: standard input: " << why << "\n";
    return 1;
  }
  SetErrorCode(0);
  if (!UseFile(table, {.exclusive = exclusive})) return Failure(err);
  if (!indexes.empty() && !OpenIndexesForTable(indexes, err)) {
    USE("");
    return 1;
  }
  const std::int64_t count = RecCount();
  // An empty table has count 0, so every number is refused.
  if (recno < 1 || recno > count) {
    return Refused(
        err, "no record " + recnoText + " in " + table + " (it has " + std::to_string(count) + ")");
  }
  // Makes the record current first, since RLock() is given no record number.
  GO(recno);
  if (ErrorCode() != 0) return Failure(err);
  if (!WaitForRecordLock()) {
    return Refused(err, "another program held the lock of record " + recnoText + " for " +
                            std::to_string(kRecordLockWait.count()) + " seconds");
  }
  GO(recno);  // the record as it is now that no other program can change it
  if (ErrorCode() != 0) return Failure(err);
  // A refused object may have filled part of the buffer, so this returns before Replace().
  if (!PutRecordObject(*object, &why)) return Refused(err, why);
  Replace();
  if (ErrorCode() != 0) return Failure(err);
  Unlock();
  USE("");
  // Closing can raise an error too, so the status is taken after it.
  return ErrorCode() != 0 ? Failure(err) : 0;
}

}  // namespace payquill::tools
