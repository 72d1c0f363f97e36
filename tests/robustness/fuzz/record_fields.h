// Field values for the records the fuzz target builds: mostly the values
// that sit on a check's edge, sometimes any value at all.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>

#include <initializer_list>

#include "KelvaneOpenGL.h"

namespace kvfuzz {

// One of the edge values, or (one time in eight) any value.
inline uint32_t EdgeOrAny(FuzzedDataProvider &input, std::initializer_list<uint32_t> edges) {
  if (input.ConsumeIntegralInRange(0, 7) == 0) return input.ConsumeIntegral<uint32_t>();
  const size_t pick = input.ConsumeIntegralInRange<size_t>(0, edges.size() - 1);
  return edges.begin()[pick];
}

inline uint32_t SomeVersion(FuzzedDataProvider &input) {
  return EdgeOrAny(input, {kAbiVersion, kAbiVersion, kAbiVersion, kAbiVersion, kAbiVersion,
                           kAbiVersion + 1, 0x10000, 0});
}

// True one time in `n`.
inline bool OneIn(FuzzedDataProvider &input, int n) {
  return input.ConsumeIntegralInRange(1, n) == 1;
}

}  // namespace kvfuzz
