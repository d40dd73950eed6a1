#pragma once
// The backup archive's format constants, shared by its writing, reading and block coding.

#include <cstdint>

namespace juvback_detail {

/// The byte that starts each block's header line.
constexpr uint8_t kBlockMark = 0x01;
/// The bounds a block size (written or read from a header) is clamped to.
constexpr int kMinBlockSize = 1024;
constexpr int kMaxBlockSize = 1048576;

} // namespace juvback_detail
