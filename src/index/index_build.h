// Building index files: MakeIndex, Index_On and Reindex, and the build's settings.
//
// A build evaluates the key of every record of the current work area's table (deleted
// records included), sorts the (key, record number) entries by key and, for equal keys,
// by record number, and writes a packed B-tree bottom-up followed by the header. A shared
// table is held exclusively for the duration of the build. The tree is written to a work
// file "<index>~new" beside the index, made durable and renamed over the index only when it
// is complete, so an interrupted build leaves the old index whole. Neither file may be a
// file an open table uses (its data, memo or semaphore file, an open index): code 214, and
// nothing is touched. The file is left closed.
//
// Failures are recorded with SetError like every engine operation (after the build has
// released everything: its temporary sort file is gone by then). Codes: 214, 215, 217,
// 220, 221, 225, 227, 254, 266, 300, the expression compiler's codes and the platform's
// file codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "index/index_module.h"

namespace payquill {

// Builds an index from a key expression. The option word " UNIQUE" in `name` (or the unique
// option of a path) makes it unique; " SOUNDEX", " DESCENDING" and " NOCACHE" are removed
// and ignored.
void MakeIndex(std::string_view keyExpression, const IndexName& name);
// Builds an index from a key-maker function. The option words " UNIQUE", " SOUNDEX" and
// " DESCENDING" in `name` take effect as well as the flags; " NOCACHE" is ignored.
void MakeIndex(const IndexName& name, const KeyMaker& keyMaker, bool unique, bool descending,
               bool soundex);

// Closes every index of the current work area, builds the index and opens it as order 1.
// An empty name does nothing.
void Index_On(std::string_view keyExpression, std::string_view name);
void Index_On(const KeyMaker& keyMaker, std::string_view name);

// Rebuilds every open index of the current work area with its own expression (or
// key-maker) and options, reopens them into their slots and selects the order that was
// selected before.
void Reindex();

// Builds the index file `name` of the current table again from the key expression and the
// unique flag its header holds, whatever its tree holds (a tree left stale by a pack, or by
// writes that missed it, is never read). The file must not be open in any work area. Codes:
// 214 (a file of an open table, or an open index), 222 (no readable header, or no key
// expression in it), 223 (a key-maker index: only the program that made it can rebuild it),
// and MakeIndex's.
void RebuildIndexFile(const IndexName& name);
// Why RebuildIndexFile would refuse `name` (its message), checked without changing anything
// and without recording an error; empty when it would build it.
std::string IndexFileNotRebuildable(const IndexName& name);

// Progress of a running build, for a caller that shows it (the engine prints nothing).
struct IndexBuildProgress {
  enum class Phase { kCollecting, kWriting };
  Phase phase = Phase::kCollecting;
  std::uint64_t done = 0;   // records collected, or entries written
  std::uint64_t total = 0;  // records in the table, or entries to write
};
using IndexBuildProgressFn = std::function<void(const IndexBuildProgress&)>;
// Called now and then during each build (and once at the end of each phase); an empty
// function switches it off.
void SetIndexBuildProgress(IndexBuildProgressFn progress);

// How many entries a build sorts in memory before it writes a sorted run to a temporary
// "DUZ" file (8189; tests lower it to force runs). Values below 2 are taken as 2.
inline constexpr std::size_t kDefaultSortPointers = 8189;
void SetIndexBuildSortPointers(std::size_t pointers);
std::size_t IndexBuildSortPointers();

}  // namespace payquill
