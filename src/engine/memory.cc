/*
 * Allocates zero-filled blocks and empties the pointer on release, so releasing the same block
 * twice records an error.
 */
#include "engine/memory.h"

#include "engine/error.h"

namespace payquill {

MemoryBlock AllocateBlock(std::size_t size) { return std::make_unique<std::uint8_t[]>(size); }

void ReleaseBlock(MemoryBlock& block) {
  if (!block) {
    SetError(9, "Attempt to free NIL pointer [FreeMem()]");
    return;
  }
  block.reset();
}

}  // namespace payquill
