// A function that does no work, in a shared library of its own, so that the classification
// benchmark can time what a call into a shared library costs before the callee does anything
// (the floor under any exported call; on some processors a call to code mapped far from the
// caller costs more than a call within the executable).
#include <bit>
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int KvBenchCallFloor(double d) {
  return static_cast<int>(std::bit_cast<uint64_t>(d) & 1);
}
