// An argument list given as a table, for driving the formatting engine from test cases and
// the fuzz target.
#pragma once
#include <cstdint>
#include <variant>
#include <vector>

#include "format_engine.h"

namespace intltest {

using Arg = std::variant<int32_t, double, const char *>;

// Answers the engine from a table; a wrong kind or a missing entry reads as 0 / null.
class VectorReader final : public kvintnat::fmt::ArgReader {
 public:
  explicit VectorReader(std::vector<Arg> args) : args_(std::move(args)) {}
  int32_t NextInt() override { return Take<int32_t>(0); }
  double NextDouble() override { return Take<double>(0.0); }
  const char *NextString() override { return Take<const char *>(nullptr); }
  size_t Used() const { return next_; }

 private:
  template <class T>
  T Take(T fallback) {
    if (next_ >= args_.size()) return fallback;
    const Arg &a = args_[next_++];
    if (const T *v = std::get_if<T>(&a)) return *v;
    return fallback;
  }
  std::vector<Arg> args_;
  size_t next_ = 0;
};

}  // namespace intltest
