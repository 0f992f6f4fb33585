// Field-level merge of a record rewrite, so that a rewrite never overwrites what another
// program stored since this copy read the record.
//
// Three record images of one record take part (byte 0 the deletion flag, then the fields at
// their offsets in the record, dbf_file.h):
//   base     the image this copy's field buffer was filled from (the last read or write)
//   stored   the image in the file now, read under the record lock
//   edited   the field buffer converted to an image, starting from `base`
// They are compared unit by unit: unit 0 is the deletion flag byte, unit n the bytes of
// field n. A memo field is a unit like any other: its bytes are the memo's block reference,
// so a memo written by the other program shows as a change of that reference.
//
//   changed by this edit   changed in the file   merged unit
//   no                     either                stored bytes
//   yes                    no                    edited bytes
//   yes                    yes, to the same      those bytes
//   yes                    yes, to other bytes   stored bytes - a conflict
//
// One more conflict: a record deleted in the file meanwhile, while this edit changed fields
// but not the flag, reports unit 0 (the merged image stays deleted and holds the edit).
//
// "Changed by this edit" needs both the image bytes and the typed field-buffer slot to
// differ from base: a number stored by another tool as "12.5" reads into the same slot as
// this engine's "12.50" (no change), and a text slot whose length byte is shorter than the
// field writes the same bytes (no change).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dbf_file.h"

namespace payquill {

struct MergedRecord {
  std::vector<std::uint8_t> image;
  std::vector<int> conflicts;  // units whose stored bytes were kept over this edit's, ascending
};

// The units this edit changed: [0] the deletion flag, [n] field n.
// REQUIRES: the images cover every field; the buffers are laid out by `offsets`
// (FieldSlotOffsets) and baseBuffer is base converted to a field buffer.
std::vector<bool> ChangedUnits(std::span<const std::uint8_t> base,
                               std::span<const std::uint8_t> edited,
                               std::span<const std::uint8_t> baseBuffer,
                               std::span<const std::uint8_t> editedBuffer,
                               std::span<const TFieldDesc> fields,
                               std::span<const std::size_t> offsets);

// The merged image (see the table above). REQUIRES: the three images have one size that
// covers every field; changedHere has fields.size() + 1 entries.
MergedRecord MergeRecordImages(std::span<const std::uint8_t> base,
                               std::span<const std::uint8_t> stored,
                               std::span<const std::uint8_t> edited,
                               const std::vector<bool>& changedHere,
                               std::span<const TFieldDesc> fields);

}  // namespace payquill
