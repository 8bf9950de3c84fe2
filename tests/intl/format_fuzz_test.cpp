// A bounded fuzz run over the three format entry points (plain and reorder formats, formats
// by id, and the argument-mapping form): random formats, order strings and buffer sizes,
// for KV_FUZZ_SECONDS seconds (default 5). The engine layer gets any format with a table
// of arguments that answers safely; the exports get formats with at most four "%", called
// with more arguments of every kind than such a format can read.
#include <gtest/gtest.h>
#include <kvintnat.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "argument_mapping.h"
#include "format_engine.h"
#include "vector_reader.h"

using namespace kvintnat;

namespace {

// "%" is listed five times so that conversions start often. The characters after it are mostly
// flags, digits and conversion letters, which gives many formats that are nearly right.
constexpr char kAlphabet[] = "%%%%-0*.123456789lbcdouxfpszVV ,\t%zAa";

// One character in eight is a byte from 1 to 255, the others come from the alphabet. Zero is never
// produced, so c_str() passes on the whole text. A "%" beyond maxPercents becomes "q", also when
// it came from the random bytes; the engine's texts pass 1000, more than their length, and so are
// not limited.
std::string RandomText(std::mt19937 &rng, size_t maxLength, int maxPercents) {
  std::string s;
  const size_t length = rng() % (maxLength + 1);
  int percents = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = (rng() % 8 == 0) ? static_cast<char>(1 + rng() % 255)
                              : kAlphabet[rng() % (sizeof kAlphabet - 1)];
    if (c == '%' && ++percents > maxPercents) c = 'q';
    s.push_back(c);
  }
  return s;
}

// Gives 0 to 39 arguments without looking at the format, so a format often asks for more than
// there are, or for another kind. The small integers, -5 to 34, make usable widths and precisions
// for "*". The doubles are scaled by 2^-1050 to 2^1049 and so reach from almost zero to infinity.
// String arguments point into texts, which has to outlive their use.
std::vector<intltest::Arg> RandomArgs(std::mt19937 &rng, const std::vector<std::string> &texts) {
  std::vector<intltest::Arg> args;
  const size_t n = rng() % 40;
  for (size_t i = 0; i < n; ++i) {
    switch (rng() % 4) {
      case 0: args.emplace_back(static_cast<int32_t>(rng())); break;
      case 1: args.emplace_back(static_cast<int32_t>(rng() % 40) - 5); break;
      case 2: args.emplace_back(std::ldexp(static_cast<double>(rng()) - 2e9, int(rng() % 2100) - 1050)); break;
      default: args.emplace_back(texts[rng() % texts.size()].c_str()); break;
    }
  }
  return args;
}

// The two range checks come first because a failed ASSERT leaves this function, so the text is
// never indexed with a bad length.
void CheckOutput(const fmt::Output &out) {
  ASSERT_GE(out.length, 0);
  ASSERT_LE(out.length, fmt::kOutputLimit);
  ASSERT_EQ(out.text[out.length], 0);
}

// Ids 1 to 3 exist. The run below also picks id 0, which is not in the table, so a string that
// does not load is tried too.
const win::StringEntry kModuleStrings[] = {{1, "%s"}, {2, "text"}, {3, "%V1"}};

TEST(IntlFormatFuzz, BoundedRun) {
  const char *setting = std::getenv("KV_FUZZ_SECONDS");
  const double seconds = setting ? std::atof(setting) : 5.0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  win::HMODULE module = win::RegisterModule("INTLFUZZ.DLL", kModuleStrings, std::size(kModuleStrings),
                                            reinterpret_cast<const void *>(&RandomText));
  // The seed is fixed, so repeated runs of one build go through the same cases in the same order
  // and differ only in how far they get.
  std::mt19937 rng(12345);
  // The 600 characters are more than the output can hold, and "%d%s" is an argument that looks
  // like a format itself.
  const std::vector<std::string> texts = {"", "a", "ptr-arg", std::string(600, 'L'), "%d%s"};
  const char *p = texts[2].c_str();
  const double d = 3.25;
  long rounds = 0;
  // At least 1000 rounds are made, however slow the machine, and also when the setting is 0 or no
  // number, which atof reads as 0.
  while (std::chrono::steady_clock::now() < deadline || rounds < 1000) {
    ++rounds;
    const std::string format = RandomText(rng, 80, 1000);
    const std::string order = RandomText(rng, 30, 1000);

    {  // plain and reorder formats
      intltest::VectorReader reader(RandomArgs(rng, texts));
      fmt::Output out;
      fmt::Format(out, format.c_str(), reader);
      CheckOutput(out);
      const std::string reorder = "%z" + format + "%z" + order;
      intltest::VectorReader reader2(RandomArgs(rng, texts));
      // The same output object is used again, so what the first format left in it must not show
      // through. The status is not looked at: most of these order lists are malformed, and the
      // output has to be well formed even then.
      fmt::Format(out, reorder.c_str(), reader2);
      CheckOutput(out);
    }
    {  // the mapping form, with string ids among the arguments
      std::vector<intltest::Arg> args = RandomArgs(rng, texts);
      if (!args.empty() && rng() % 4 == 0) args[0] = INT_STRID(rng() % 4);
      intltest::VectorReader reader(std::move(args));
      fmt::Output out;
      fmt::FormatMapped(out, module, order.c_str(), format.c_str(), reader);
      CheckOutput(out);
    }
    {  // the exports themselves
      const std::string small = RandomText(rng, 60, 4);
      const std::string smallOrder = RandomText(rng, 20, 300);
      // Sizes run from 0 to 699 and so cover "write nothing", small buffers and sizes above the
      // limit of 512.
      const uint32_t size = static_cast<uint32_t>(rng() % 700);
      std::string buffer(700, '#');
      const win::StringEntry program[] = {{7, small.c_str()}};
      // The table and the text it points to live only until the end of this block, so string 7 is
      // set again in each round before it is used.
      win::SetProgramStrings(program, 1);
      const int32_t a = StrFmtStr(buffer.data(), small.c_str(), size, p, p, p, p, p, p, p, p, p, p, p,
                                  p, p, p, p, p, d, d, d, d, d, d, d, d);
      ASSERT_LE(a, 511);
      // Nothing is written at or beyond the (clamped) size.
      ASSERT_EQ(buffer[std::min<size_t>(size, 512)], '#');
      if (size > 0) {
        ASSERT_LE(strnlen(buffer.c_str(), 700), std::min<size_t>(size - 1, 511));
      }
      const int32_t b = StrGetFmtStr(nullptr, 7, buffer.data(), size, p, p, p, p, p, p, p, p, p, p,
                                     p, p, p, p, p, p, d, d, d, d, d, d, d, d);
      const int32_t c = StrGetLen(nullptr, 7, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, d, d,
                                  d, d, d, d, d, d);
      // The result is the full length of the text and not the part that fitted, so it must equal
      // the length call's answer for any size, 0 included.
      ASSERT_EQ(b, c);
      const int32_t e = StrGetFmtStrEx(module, smallOrder.c_str(), small.c_str(), buffer.data(), size,
                                       p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, d, d, d, d, d,
                                       d, d, d);
      const int32_t f = StrGetLenEx(module, smallOrder.c_str(), small.c_str(), p, p, p, p, p, p, p,
                                    p, p, p, p, p, p, p, p, p, d, d, d, d, d, d, d, d);
      ASSERT_EQ(e, f);
      // No size passed is above 699, so the last byte belongs to none of the calls.
      ASSERT_EQ(buffer[699], '#');
    }
  }
  // The table registered in the last round is gone by now, so the program must not keep a pointer
  // to it.
  win::SetProgramStrings(nullptr, 0);
  RecordProperty("rounds", static_cast<int>(rounds));
}

}  // namespace
