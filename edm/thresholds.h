// The ordering rule of a task's three list-size thresholds (create, grow, shrink): a new
// value for one of them moves the others so that shrink <= create <= grow keeps holding,
// 0x7FFFFFFF standing for "no limit".
#pragma once
#include <cstdint>

namespace edm {

constexpr int32_t kNoLimit = 0x7FFFFFFF;
constexpr uint32_t kThresholdError = 0x80000000u;

// Stores v in t[k] (k 0..2), adjusts the other two, returns the old t[k].
inline int32_t ApplyThreshold(int32_t *t, int k, int32_t v) {
  const int32_t old = t[k];
  t[k] = v;
  switch (k) {
    case 0:
      if (v == kNoLimit || t[1] < v) t[1] = v;
      if (t[2] > v) t[2] = v;
      break;
    case 1:
      if (t[0] > v) {
        t[0] = v;
        if (t[2] > v) t[2] = v;
      }
      break;
    case 2:
      if (v == kNoLimit || t[0] < v) {
        t[0] = v;
        if (v == kNoLimit || t[1] < v) t[1] = v;
      }
      break;
    default:
      break;
  }
  return old;
}

}  // namespace edm
