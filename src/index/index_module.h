// The index module: index files opened into the 16 order slots of a work area, the
// controlling index that orders navigation, Find, and the entry points the work-area
// layer reaches through IndexHooks (navigation, key maintenance, brackets).
//
// Per work area (kept in TWorkArea::index):
//   slots 1..16      each empty or one open index; slot 1 is the controlling index
//   opening          for each slot, the index that was opened into it (Set_Order_To)
//   natural order    navigation follows record numbers, not slot 1
//   last order       the order Set_Order_To last selected (CurrentOrder)
//   semaphore        the table's ".@S@" file while the table is shared and has indexes
//
// Failures are recorded with SetError (codes 2, 212, 215, 217, 220..223, 254, 266, 1202
// and the platform's file codes). Failures of opening an index, of Set_Order_To and of the
// semaphore file are also raised as EKestrelError when the engine only records errors.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_name.h"

namespace payquill {

// Yields the current record's key text for an index built with a key-maker function.
using KeyMaker = std::function<std::string()>;

// Fills IndexHooks (once per process). Reports error 254 "ERROR: BOTH INDEX4 and RIVAV
// units linked in. [IndexInit]" when other index hooks are already registered.
void IndexInit();

// Opens an index whose header holds a key expression into `order` (1..16) of the current
// work area, closing what the slot held; then StoreCurrentKeys and Set_Order_To(1).
// `name` may carry the option words UNIQUE, SOUNDEX, DESCENDING, NOCACHE (index_name.h).
void SetIndexTo(const IndexName& name, int order);
// The same for an index built with a key-maker function.
void SetIndexTo(const IndexName& name, const KeyMaker& keyMaker, int order);
// Closes every index, then opens the blank-separated names into slots 1, 2, ...
void SetIndexTo(std::string_view names);
// Closes every index of the current work area.
void CloseIndexes();

// 0: natural order; 1..16: the index opened into that slot becomes the controlling one.
void Set_Order_To(int order);
// The order last selected; 0 with natural order or no index open.
int CurrentOrder();

// Positions the table on the first record whose key matches `text` (a shorter text than a
// character key matches the keys that begin with it); sets the found flag. Without a match
// the table stands at end of file.
void Find(std::string_view text);
bool Found();

// The information record of an index file (the header's text, sizes and check area).
struct IndexInfoRecord {
  std::string expression;
  int keyLength = 0;
  char keyType = ' ';
  bool unique = false;
  std::string tableName;  // "" when the check word does not match
  std::int32_t recordCount = -1;
};
IndexInfoRecord IndexInfo(const IndexName& name);
// The record count of the check area alone (-1 when it is not valid or on error).
std::int32_t IndexRecordCount(const IndexName& name);

// Finishes a record write to the current table that its program ended in the middle of,
// when the table's index journal says one was under way: the indexes it was keeping are
// rebuilt in place from the table. Every program does this before it reads the indexes (on
// opening them, or entering a bracket); this is for a caller that reads index files without
// opening them (a check). Returns the full names of the indexes rebuilt; failures are
// recorded.
std::vector<std::string> FinishInterruptedIndexWrites();

// The semaphore file name of the current table ("" when none is open).
std::string IndexSemaphoreFileName();

// How the current table's searches on a shared index went since it was opened: optimistic
// read brackets whose reads stood, and ones run again in a counted bracket (both 0 without
// a semaphore, or where every reader is counted); of those that stood, the ones checked
// without a system call.
struct OptimisticReadCounts {
  std::uint64_t stood = 0;
  std::uint64_t redone = 0;
  std::uint64_t stoodWithoutCall = 0;
};
OptimisticReadCounts CurrentOptimisticReadCounts();

// How long a writer waits on other programs' activity, in ticks of 1/18.2 second (1820 at
// start-up); tests shorten it. Applies to semaphore files opened afterwards.
void SetIndexWriterTimeout(int ticks);
int IndexWriterTimeout();

// The index lock and read brackets of every open work area's semaphore, checked at rest
// (between two operations of the program): no bracket left open, no reader count kept
// (IndexSemaphore::CheckInvariants). Empty when all hold.
std::vector<std::string> CheckIndexBrackets();

}  // namespace payquill
