// The engine's memory helpers. Blocks are owned by a unique_ptr; releasing one that is
// already empty is a caller's mistake and is reported like any engine error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace payquill {

using MemoryBlock = std::unique_ptr<std::uint8_t[]>;

// A zero-filled block of `size` bytes.
MemoryBlock AllocateBlock(std::size_t size);

// Frees the block and empties the pointer. An empty pointer records code 9,
// "Attempt to free NIL pointer [FreeMem()]".
void ReleaseBlock(MemoryBlock& block);

// The engine's free-memory figure: always 2147483647, so "not enough memory" checks
// made against it never fail; real allocation failures surface as std::bad_alloc.
inline constexpr std::int32_t MemAvail() { return 2147483647; }

}  // namespace payquill
