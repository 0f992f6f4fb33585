#include "engine/record_merge.h"

#include <algorithm>

#include "engine/dbf_header.h"

namespace payquill {
namespace {

// Unit 0 is the deletion flag byte; unit n the bytes of field n.
template <typename Byte>
std::span<Byte> Unit(std::span<Byte> image, std::span<const TFieldDesc> fields, std::size_t n) {
  if (n == 0) return image.first(1);
  const TFieldDesc& f = fields[n - 1];
  return image.subspan(f.offset, f.length);
}

bool Same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

std::vector<bool> ChangedUnits(std::span<const std::uint8_t> base,
                               std::span<const std::uint8_t> edited,
                               std::span<const std::uint8_t> baseBuffer,
                               std::span<const std::uint8_t> editedBuffer,
                               std::span<const TFieldDesc> fields,
                               std::span<const std::size_t> offsets) {
  std::vector<bool> changed(fields.size() + 1, false);
  for (std::size_t n = 0; n <= fields.size(); ++n) {
    const std::size_t slotSize = offsets[n + 1] - offsets[n];
    const bool bytesDiffer = !Same(Unit(base, fields, n), Unit(edited, fields, n));
    const bool slotDiffers =
        !Same(baseBuffer.subspan(offsets[n], slotSize), editedBuffer.subspan(offsets[n], slotSize));
    changed[n] = bytesDiffer && slotDiffers;
  }
  return changed;
}

MergedRecord MergeRecordImages(std::span<const std::uint8_t> base,
                               std::span<const std::uint8_t> stored,
                               std::span<const std::uint8_t> edited,
                               const std::vector<bool>& changedHere,
                               std::span<const TFieldDesc> fields) {
  MergedRecord merged;
  merged.image.assign(stored.begin(), stored.end());
  const std::span<std::uint8_t> out(merged.image);
  for (std::size_t n = 0; n <= fields.size(); ++n) {
    if (!changedHere[n]) continue;
    const auto mine = Unit(edited, fields, n);
    const auto theirs = Unit(stored, fields, n);
    const bool changedThere = !Same(Unit(base, fields, n), theirs);
    if (changedThere && !Same(theirs, mine)) {
      merged.conflicts.push_back(static_cast<int>(n));
      continue;
    }
    const auto target = Unit(out, fields, n);
    std::copy(mine.begin(), mine.end(), target.begin());
  }
  // A record another program deleted meanwhile stays deleted, and the fields changed here
  // are still written into it (a recall brings them back until a pack). The caller is told
  // through unit 0, so that an edit does not vanish from view without a word.
  const bool deletedThere = base[0] != stored[0] && stored[0] == kDeletedFlag;
  const bool anyChangedHere =
      std::find(changedHere.begin(), changedHere.end(), true) != changedHere.end();
  if (deletedThere && anyChangedHere && !changedHere[0]) {
    merged.conflicts.insert(merged.conflicts.begin(), 0);
  }
  return merged;
}

}  // namespace payquill
