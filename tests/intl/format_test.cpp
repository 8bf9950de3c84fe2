// The formatting language: a table of cases per conversion, flag, width and precision run
// through the engine, the reorder form (including malformed order lists), and the exported
// entry points with their buffer sizes, string loading and failure outputs.
#include <gtest/gtest.h>
#include <kvintnat.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "alloc.h"
#include "format_engine.h"
#include "vector_reader.h"

using namespace kvintnat;
using intltest::Arg;
using intltest::VectorReader;

namespace {

struct Case {
  const char *format;
  std::vector<Arg> args;
  std::string expected;
};

// Runs one format through the engine without the exports around it. The string is built from the
// length and not from the terminator, so a zero character inside the text would be kept and
// counted.
std::string Fmt(const char *format, std::vector<Arg> args, fmt::Status *status = nullptr) {
  VectorReader reader(std::move(args));
  fmt::Output out;
  fmt::Status s = fmt::Format(out, format, reader);
  if (status) *status = s;
  EXPECT_EQ(out.text[out.length], 0);
  return std::string(out.text, static_cast<size_t>(out.length));
}

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(IntlFormatEngine, Conversions) {
  // Several rows differ from C on purpose. "-" together with "0" fills with zeros on the right, so
  // 42 in "%-05d" gives 42000. "%u" prints a signed number. A precision of 0 on "%s" counts as
  // none. A negative "*" width is dropped and does not turn on "-". "%p" prints the upper and
  // lower 16 bits apart: 0x00120034 is 12:34. A letter that is no conversion, as in "%5y", prints
  // itself in the field and takes no argument. In "%0-5d" the "-" comes too late to be a flag, so
  // it is such a character and "5d" is plain text.
  const Case cases[] = {
      {"%5d", {42}, "   42"},
      {"%-5d|", {42}, "42   |"},
      {"%05d", {-42}, "-0042"},
      {"%-05d", {42}, "42000"},
      {"%-05d", {-42}, "-4200"},
      {"%5d", {-42}, "  -42"},
      {"%d", {int32_t(INT32_MIN)}, "-2147483648"},
      {"%x", {-1}, "ffffffff"},
      {"%b", {5}, "101"},
      {"%b", {0}, "0"},
      {"%o", {8}, "10"},
      {"%o", {-1}, "37777777777"},
      {"%u", {int32_t(0xFFFFFFFF)}, "-1"},
      {"%05u", {-7}, "-0007"},
      {"%08x", {-1}, "ffffffff"},
      {"%6x", {255}, "    ff"},
      {"%.3s", {"abcdef"}, "abc"},
      {"%.0s", {"abcdef"}, "abcdef"},
      {"%8.3s", {"abcdef"}, "     abc"},
      {"%-8.3s|", {"abcdef"}, "abc     |"},
      {"%s", {static_cast<const char *>(nullptr)}, "(null)"},
      {"%c", {0x141}, "A"},
      {"%3c", {'z'}, "  z"},
      {"%*d", {6, 42}, "    42"},
      {"%*d", {-6, 42}, "42"},
      {"%-*d|", {4, 7}, "7   |"},
      {"%.*s", {2, "abc"}, "ab"},
      {"%p", {0x00120034}, "12:34"},
      {"%p", {0}, "0:0"},
      {"%p", {int32_t(0xABCD0001)}, "abcd:1"},
      {"%ld", {7}, "7"},
      {"%lx", {255}, "ff"},
      {"%5y", {}, "    y"},
      {"%-3e|", {}, "e  |"},
      {"%%", {}, "%"},
      {"100%% sure", {}, "100% sure"},
      {"abc%", {}, "abc"},
      {"%", {}, ""},
      {"%5", {}, ""},
      {"%0-5d", {}, "-5d"},
      {"%.d", {5}, "5"},
      {"a%sb%dc", {"X", 1}, "aXb1c"},
  };
  for (const Case &c : cases) EXPECT_EQ(Fmt(c.format, c.args), c.expected) << c.format;
}

TEST(IntlFormatEngine, FixedPoint) {
  // No zero is written before the point, so 0.5 gives .50, and the point stays even with no
  // places, so 2.7 gives "3.". More than 15 places are cut to 15. The sign depends on the rounded
  // value: -0.999 becomes -1.00, but -0.001 becomes .00. A nan has no sign, and nan and inf are
  // filled with blanks even under the "0" flag.
  const Case cases[] = {
      {"%f", {2.5}, "2.500000"},
      {"%.2f", {-3.14159}, "-3.14"},
      {"%08.2f", {-3.14159}, "-0003.14"},
      {"%8.2f", {-3.14159}, "   -3.14"},
      {"%-8.2f|", {3.14159}, "3.14    |"},
      {"%.2f", {0.5}, ".50"},
      {"%.6f", {0.001234}, ".001234"},
      {"%.0f", {2.7}, "3."},
      {"%.2f", {0.999}, "1.00"},
      {"%.2f", {-0.999}, "-1.00"},
      {"%.2f", {-0.001}, ".00"},  // rounds to zero: no sign
      {"%.2f", {0.0}, ".00"},
      {"%.20f", {1.5}, "1.500000000000000"},
      {"%.15f", {0.1}, ".100000000000000"},
      {"%f", {1e15}, "1000000000000000.000000"},
      {"%f", {kNan}, "nan"},
      {"%f", {-kNan}, "nan"},
      {"%f", {kInf}, "inf"},
      {"%f", {-kInf}, "-inf"},
      {"%6f|", {kNan}, "   nan|"},
      {"%06f", {-kInf}, "  -inf"},
      {"%-6f|", {kInf}, "inf   |"},
  };
  for (const Case &c : cases) EXPECT_EQ(Fmt(c.format, c.args), c.expected) << c.format;
}

// Where the language and the C library agree, the engine's text is snprintf's: integers
// with widths and the "-" or "0" flag, strings with precision, fixed point at 1 and above.
TEST(IntlFormatEngine, AgreesWithSnprintfWhereTheLanguagesMeet) {
  std::mt19937 rng(99);
  // "u" is left out because it prints signed numbers here, and "b" because C libraries need not
  // know it. The flags are tried one at a time, as "-0" fills with zeros on the right here and
  // with blanks in C.
  const char *conversions = "dxo";
  const char *flags[] = {"", "-", "0"};
  for (int round = 0; round < 5000; ++round) {
    const int32_t v = static_cast<int32_t>(rng());
    const int width = static_cast<int>(rng() % 20);
    const char conversion = conversions[rng() % 3];
    const char *flag = flags[rng() % 3];
    const std::string format = std::string("%") + flag + std::to_string(width) + conversion;
    char expected[64];
    if (conversion == 'd')
      std::snprintf(expected, sizeof expected, format.c_str(), v);
    else
      std::snprintf(expected, sizeof expected, format.c_str(), static_cast<uint32_t>(v));
    ASSERT_EQ(Fmt(format.c_str(), {v}), expected) << format << " " << v;

    // The value is at least 1, where both write the same digits before the point; below 1 snprintf
    // would add a zero. It is also below 2^60, which has 19 digits, so sign, point and 15 places
    // make at most 36 characters and fit the buffer of 64.
    const double d = std::ldexp(1.0 + (rng() % 1000000) / 1e6, static_cast<int>(rng() % 60));
    const int places = 1 + static_cast<int>(rng() % 15);  // with 0 places the point stays here
    const std::string fformat = "%" + std::to_string(width) + "." + std::to_string(places) + "f";
    const double used = (rng() % 2) ? d : -d;
    std::snprintf(expected, sizeof expected, fformat.c_str(), used);
    ASSERT_EQ(Fmt(fformat.c_str(), {used}), expected) << fformat << " " << used;

    const std::string text(rng() % 12, 'k');
    // The precision starts at 1 because "%.0s" prints the whole string here and nothing in C. The
    // "0" flag is replaced by none, since C does not define it for strings.
    const std::string sformat = "%" + std::string(flag[0] == '-' ? "-" : "") + std::to_string(width) +
                                "." + std::to_string(1 + rng() % 10) + "s";
    std::snprintf(expected, sizeof expected, sformat.c_str(), text.c_str());
    ASSERT_EQ(Fmt(sformat.c_str(), {text.c_str()}), expected) << sformat;
  }
}

TEST(IntlFormatEngine, LargeValuesAreBoundedAndExact) {
  const std::string max = Fmt("%.15f", {DBL_MAX});
  // The largest double has 309 digits before the point, so with the point and 15 places the text
  // is 325 characters long, and the negative one 326.
  EXPECT_EQ(max.size(), 309u + 1 + 15);
  EXPECT_EQ(max.substr(0, 5), "17976");
  EXPECT_EQ(max.substr(309), ".000000000000000");
  const std::string negative = Fmt("%.15f", {-DBL_MAX});
  EXPECT_EQ(negative, "-" + max);
  // The first field alone fills 400 characters, and the second would bring the text to 725, so the
  // cut at 511 falls inside a number.
  const std::string wide = Fmt("%400.15f%.15f", {-DBL_MAX, DBL_MAX});
  EXPECT_EQ(wide.size(), 511u);
  EXPECT_EQ(Fmt("%.2f", {1e300}).size(), 301u + 3);
}

TEST(IntlFormatEngine, OutputStopsAt511) {
  const std::string long600(600, 'q');
  EXPECT_EQ(Fmt("%s", {long600.c_str()}), std::string(511, 'q'));
  EXPECT_EQ(Fmt(long600.c_str(), {}).size(), 511u);
  EXPECT_EQ(Fmt("%600d", {1}).size(), 511u);
  EXPECT_EQ(Fmt("%99999999999d", {1}).size(), 511u);  // width digits cannot overflow
  EXPECT_EQ(Fmt("%.99999999999s", {"abc"}), "abc");
  EXPECT_EQ(Fmt("%-600d", {1}).substr(0, 2), "1 ");
  std::string many;
  // 200 times "12," would be 600 characters, so here the limit is reached by many short pieces and
  // not by one wide field.
  for (int i = 0; i < 200; ++i) many += "%d,";
  std::vector<Arg> args(200, Arg{12});
  EXPECT_EQ(Fmt(many.c_str(), args).size(), 511u);
}

// A field wider than the output: the whole text is the fill followed by the conversion's
// text (or the text and then the fill with "-"), cut at 511 characters, whatever the width.
std::string Cut(const std::string &full) { return full.substr(0, 511); }

TEST(IntlFormatEngine, WideFieldsFillFirstAndStopAtTheLimit) {
  const std::string s600(600, 'q');
  const std::string s700(700, 'r');
  const auto blanks = [](size_t n) { return std::string(n, ' '); };
  // The fill counts as output like any other text, so a wide field can use up the limit before its
  // value is reached. "%512d" has 510 blanks and then room for the "4" only. "%1000.650s" has 350
  // blanks and then 161 of its 650 characters. "%1200.600s" would need 600 blanks and shows no
  // text at all. With "0" the sign goes before the fill, so -42 in "%0600d" still shows its "-".
  // The last two rows send the same fields through the reorder form.
  const Case cases[] = {
      {"%511d", {42}, blanks(509) + "42"},
      {"%512d", {42}, Cut(blanks(510) + "42")},
      {"%513d", {42}, Cut(blanks(511) + "42")},
      {"%600d", {42}, blanks(511)},
      {"%600u", {42}, blanks(511)},
      {"%600x", {255}, blanks(511)},
      {"%600o", {8}, blanks(511)},
      {"%600b", {5}, blanks(511)},
      {"%600c", {'A'}, blanks(511)},
      {"%600p", {0x120034}, blanks(511)},
      {"%600f", {2.5}, blanks(511)},
      {"%600.2f", {-3.5}, blanks(511)},
      {"%600s", {"abc"}, blanks(511)},
      {"%600y", {}, blanks(511)},
      {"%0600d", {42}, std::string(511, '0')},
      {"%0600d", {-42}, "-" + std::string(510, '0')},
      {"%*d", {600, 42}, blanks(511)},
      {"%*d", {int32_t(INT32_MAX), 42}, blanks(511)},
      {"%99999999999d", {42}, blanks(511)},
      {"%4294967338d", {42}, blanks(511)},  // 2^32 + 42 digits must not wrap to 42
      {"ab%600d", {42}, "ab" + blanks(509)},
      {"%1000s", {s600.c_str()}, Cut(blanks(400) + s600)},
      {"%1000.650s", {s700.c_str()}, Cut(blanks(350) + s700.substr(0, 650))},
      {"%1200.600s", {s700.c_str()}, blanks(511)},
      {"%-600d|", {42}, Cut("42" + blanks(598) + "|")},
      {"%z%600d%z1", {42}, blanks(511)},
      {"%z%s%600d%z2 1", {42, "ab"}, "ab" + blanks(509)},
  };
  for (const Case &c : cases) EXPECT_EQ(Fmt(c.format, c.args), c.expected) << c.format;
}

TEST(IntlStrExports, StrFmtStrWideField) {
  char out[512];
  // A buffer of 512 bytes holds the longest text and its terminator, so the result here equals
  // what was written.
  EXPECT_EQ(StrFmtStr(out, "%600d", sizeof out, 42), 511);
  EXPECT_EQ(std::string(out), std::string(511, ' '));
  EXPECT_EQ(StrFmtStr(out, "%-600d", sizeof out, 42), 511);
  EXPECT_EQ(std::string(out), "42" + std::string(509, ' '));
}

const std::string kLong300(300, 'w');

TEST(IntlFormatEngine, ReorderForm) {
  // After the second "%z" there is one number per conversion, in the order of the conversions,
  // separated by a comma, blank or tab. It names the argument's place in the call: with "2,1" and
  // the arguments 3, "Ann", "%s" takes the second and "%d" the first. "%%" needs no number.
  // Neither does the argument of "*": "%z%*d%z1" reads the width 5 and the value 3 under the
  // single number 1.
  const Case cases[] = {
      {"%z%s owns %d%z2,1", {3, "Ann"}, "Ann owns 3"},
      {"%z%s owns %d%z2 1", {3, "Ann"}, "Ann owns 3"},
      {"%z%d owns %s%z1,2", {3, "Ann"}, "3 owns Ann"},
      {"%z%s/%d/%x%z3\t1,2", {7, 255, "s"}, "s/7/ff"},
      {"%z100%% %5d%z1", {7}, "100%     7"},
      {"%z%-4c|%f%z2,1", {1.5, 'k'}, "k   |1.500000"},
      {"%z%*d%z1", {5, 3}, "    3"},
      {"%zno conversions%z", {}, "no conversions"},
      {"%z%z", {}, ""},
      {"%z%s%z1", {kLong300.c_str()}, kLong300},
  };
  for (const Case &c : cases) {
    fmt::Status status;
    EXPECT_EQ(Fmt(c.format, c.args, &status), c.expected) << c.format;
    EXPECT_EQ(status, fmt::Status::Done) << c.format;
  }
}

TEST(IntlFormatEngine, MalformedReorderFormsFail) {
  const char *cases[] = {
      "%z%d",              // no closing %z
      "%zabc",             // no closing %z
      "%z%d%z",            // no number for the conversion
      "%z%d%z0",           // 0 is no number
      "%z%d%z2",           // beyond the count
      "%z%d %d%z1,1",      // a number twice
      "%z%d%z1,2",         // more numbers than conversions
      "%z%d%z99999999999", // a huge number
      "%z%d %u%z1,2",      // "u" is no conversion here: "%u" runs on to "%z"
      "%z%5%z1",           // a conversion without its character
      "%zx%z",             // (fine) ...
  };
  for (const char *format : cases) {
    fmt::Status status;
    // Three arguments are there for each format, more than its conversions need, so a failure
    // comes from the format or its list and not from a lack of arguments.
    const std::string text = Fmt(format, {1, 2, 3}, &status);
    if (std::string(format) == "%zx%z") {
      EXPECT_EQ(status, fmt::Status::Done);
      continue;
    }
    // The text is empty as well: nothing of a malformed form is printed, not even the part before
    // the mistake.
    EXPECT_EQ(status, fmt::Status::Malformed) << format;
    EXPECT_EQ(text, "") << format;
  }
  std::string at256 = "%z", at257 = "%z", order256, order257;
  // Builds one form with 256 conversions, the most that are accepted, and one with 257. The list
  // for 256 counts down from "256," to "1,", and so also shows that a separator after the last
  // number does no harm. The list for 257 counts up without a mistake, which leaves the number of
  // conversions as the only reason to refuse it.
  for (int i = 1; i <= 257; ++i) {
    (i <= 256 ? at256 : at257) += "%c";
    if (i <= 256) {
      at257 += "%c";
      order256 += std::to_string(257 - i) + ",";
    }
    order257 += std::to_string(i) + " ";
  }
  std::vector<Arg> args;
  for (int i = 0; i < 257; ++i) args.push_back(Arg{'a' + i % 26});
  fmt::Status status;
  const std::string text = Fmt((at256 + "%z" + order256).c_str(), args, &status);
  EXPECT_EQ(status, fmt::Status::Done);
  ASSERT_EQ(text.size(), 256u);
  // The first conversion takes argument 256, which is args[255]: 255 % 26 is 21, so the letter is
  // "v".
  EXPECT_EQ(text[0], 'a' + 255 % 26);  // the last conversion took the first argument
  Fmt((at257 + "%z" + order257).c_str(), args, &status);
  EXPECT_EQ(status, fmt::Status::Malformed);
}

TEST(IntlFormatEngine, ReorderPoolFailureIsNoMemory) {
  // Makes the first allocation fail, then the second, and so on, until a run needs fewer than n
  // and completes. Failing is switched off right after the call, before anything else can be hit
  // by it.
  for (long n = 1; n <= 3; ++n) {
    kvintnat::testing::FailAllocation(n);
    fmt::Status status;
    const std::string text = Fmt("%z%s owns %d%z2,1", {3, "Ann"}, &status);
    kvintnat::testing::FailAllocation(0);
    if (status == fmt::Status::Done) {
      EXPECT_EQ(text, "Ann owns 3");
      break;
    }
    EXPECT_EQ(status, fmt::Status::NoMemory) << n;
  }
}

// ---- The exported entry points --------------------------------------------------------------

const win::StringEntry kStrings[] = {
    {1, "%d owns %s"},
    {2, "%.1s!"},
    {3, "%z%s owns %d%z2,1"},
    {4, "%z%d%z7"},
    {5, "%s"},
    {6, ""},
};

// The module is registered at the first call and the same handle is returned from then on, so the
// tests can ask for it in any order.
win::HMODULE TestModule() {
  static win::HMODULE module = win::RegisterModule("INTLFMT.DLL", kStrings, std::size(kStrings),
                                                   reinterpret_cast<const void *>(&TestModule));
  return module;
}

TEST(IntlStrExports, Version) { EXPECT_EQ(StrGetVersion(), 257); }

TEST(IntlStrExports, StrFmtStrSizes) {
  char out[600];
  std::memset(out, '#', sizeof out);
  // The result is the length of the whole text, 9 + 1 = 10, although only "abc" and the terminator
  // fit into 4 bytes. A caller sees from a result of size or more that the text was cut.
  EXPECT_EQ(StrFmtStr(out, "%s%d", 4, "abcdefghi", 1), 10);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(out[4], '#');
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(StrFmtStr(out, "%d", 0, 12345), 5);  // size 0 writes nothing
  EXPECT_EQ(out[0], '#');
  // Without a buffer the text is only measured, whatever size is given.
  EXPECT_EQ(StrFmtStr(nullptr, "%d", 10, 12345), 5);
  // With size 1 there is room for the terminator alone, so the buffer becomes "".
  EXPECT_EQ(StrFmtStr(out, "%d", 1, 12345), 5);
  EXPECT_STREQ(out, "");
  const std::string long700(700, 'x');
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(StrFmtStr(out, long700.c_str(), sizeof out), 511);  // above the limit: used as 512
  EXPECT_EQ(std::string(out), std::string(511, 'x'));
  EXPECT_EQ(out[512], '#');
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(StrFmtStr(out, nullptr, 10), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(StrFmtStr(out, "%z%s owns %d%z2,1", sizeof out, 3, "Ann"), 10);
  EXPECT_STREQ(out, "Ann owns 3");
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(StrFmtStr(out, "%z%d%z3", sizeof out, 1), 0);  // malformed: "" written
  EXPECT_STREQ(out, "");
  EXPECT_EQ(StrFmtStr(out, "%c|", sizeof out, 0), 2);  // an embedded terminator is counted
  // Three bytes are compared so that the real terminator after "|" is checked too; a string
  // comparison would stop at the first zero.
  EXPECT_EQ(std::memcmp(out, "\0|", 3), 0);
}

TEST(IntlStrExports, FormatsByIdLoadWithTheFullLimit) {
  char out[512];
  EXPECT_EQ(StrGetFmtStr(TestModule(), 1, out, sizeof out, 3, "Ann"), 10);
  EXPECT_STREQ(out, "3 owns Ann");
  EXPECT_EQ(StrGetLen(TestModule(), 1, 3, "Ann"), 10);
  // Only the low 16 bits of the id count: 0x10001 loads string 1.
  EXPECT_EQ(StrGetFmtStr(TestModule(), 0x10000 + 1, out, sizeof out, 3, "Ann"), 10);  // 16-bit id
  // The length asked for first is the length a buffer of length + 1 then gets.
  const int32_t length = StrGetLen(TestModule(), 2, "abc");
  EXPECT_EQ(length, 2);
  // The buffer is given exactly 3 bytes, two characters and the terminator, which must be enough
  // for the whole text.
  EXPECT_EQ(StrGetFmtStr(TestModule(), 2, out, uint32_t(length) + 1, "abc"), 2);
  EXPECT_STREQ(out, "a!");
  EXPECT_EQ(StrGetFmtStr(TestModule(), 3, out, sizeof out, 3, "Ann"), 10);
  EXPECT_STREQ(out, "Ann owns 3");
  // Size 0 writes nothing; a size above 512 writes at most 512 bytes.
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(StrGetFmtStr(TestModule(), 1, out, 0, 3, "Ann"), 10);
  EXPECT_EQ(out[0], '#');
  // A string that does not load normally writes "", but size 0 comes first and the buffer stays as
  // it was.
  EXPECT_EQ(StrGetFmtStr(TestModule(), 99, out, 0), 0);
  EXPECT_EQ(out[0], '#');
  const std::string long600(600, 'z');
  char big[1024];
  std::memset(big, '#', sizeof big);
  // 1024 is passed as the size but used as 512, so byte 512 keeps its mark, and the result stops
  // at 511 for the 600-character argument.
  EXPECT_EQ(StrGetFmtStr(TestModule(), 5, big, sizeof big, long600.c_str()), 511);
  EXPECT_EQ(std::string(big), std::string(511, 'z'));
  EXPECT_EQ(big[512], '#');
  EXPECT_EQ(StrGetFmtStr(TestModule(), 5, nullptr, 100, "abc"), 3);
}

TEST(IntlStrExports, LoadFailuresAndMemoryFailures) {
  // Two kinds of failure both give 0 and differ only in the buffer: a string that does not load or
  // is malformed writes "", while lack of memory leaves the buffer alone. It is therefore filled
  // with a known text before each of the calls that write to it.
  char out[64];
  std::strcpy(out, "untouched");
  EXPECT_EQ(StrGetFmtStr(TestModule(), 99, out, sizeof out, 1), 0);
  EXPECT_STREQ(out, "");  // a string that does not load writes ""
  std::strcpy(out, "untouched");
  EXPECT_EQ(StrGetFmtStr(TestModule(), 6, out, sizeof out), 0);  // an empty string does not load
  EXPECT_STREQ(out, "");
  EXPECT_EQ(StrGetLen(TestModule(), 99), 0);
  std::strcpy(out, "untouched");
  // String 4 has one conversion, but its list names argument 7.
  EXPECT_EQ(StrGetFmtStr(TestModule(), 4, out, sizeof out, 1), 0);  // malformed reorder
  EXPECT_STREQ(out, "");
  std::strcpy(out, "untouched");
  kvintnat::testing::FailAllocation(1);  // the copy of the format
  EXPECT_EQ(StrGetFmtStr(TestModule(), 1, out, sizeof out, 3, "Ann"), 0);
  kvintnat::testing::FailAllocation(0);
  EXPECT_STREQ(out, "untouched");  // memory failure leaves the output as it was
  bool sawNoMemory = false;
  // String 3 is a reorder form, so it needs memory beyond the copy of the format. Each round fails
  // a later allocation, and the first n that is never reached gives the full text of 10 characters
  // and ends the loop.
  for (long n = 1; n <= 4; ++n) {
    std::strcpy(out, "untouched");
    kvintnat::testing::FailAllocation(n);
    const int32_t r = StrGetFmtStr(TestModule(), 3, out, sizeof out, 3, "Ann");
    kvintnat::testing::FailAllocation(0);
    if (r == 10) {
      EXPECT_STREQ(out, "Ann owns 3");
      break;
    }
    EXPECT_EQ(r, 0);
    EXPECT_STREQ(out, "untouched");
    sawNoMemory = true;
  }
  // Without this check the loop would also pass if the very first round completed and no failure
  // had been tried.
  EXPECT_TRUE(sawNoMemory);
}

// Hands the same va_list to two calls without starting it again. That works only if
// StrGetFmtStrVaList reads from a copy; if it moved the caller's list on, the second call would
// start after "Bo" and read arguments that were never passed. The 64 is the size of both buffers
// in the test below.
int32_t FormatTwice(char *first, char *second, uint32_t id, ...) {
  va_list args;
  va_start(args, id);
  StrGetFmtStrVaList(TestModule(), id, first, 64, args);
  const int32_t r = StrGetFmtStrVaList(TestModule(), id, second, 64, args);
  va_end(args);
  return r;
}

TEST(IntlStrExports, VaListIsLeftAsItWas) {
  char a[64], b[64];
  EXPECT_EQ(FormatTwice(a, b, 1, 7, "Bo"), 9);
  EXPECT_STREQ(a, "7 owns Bo");
  EXPECT_STREQ(b, "7 owns Bo");
}

}  // namespace
