// Shared by the KVHEAP tests: the message library KVHPRES as a fixture file that a test can
// make present or absent, the error stack read back entry by entry, and a fresh heap per test
// whose emulated memory is checked when it is destroyed.
#pragma once
#include <KVHEAP.h>
#include <kveh.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <win16/test_hooks.h>

namespace heap16test {

struct PushedError {
  uint32_t location;
  std::string message;
  std::string module;
  uint32_t errorClass;
  uint16_t severity;
  bool operator==(const PushedError &) const = default;
};

// kveh stands its own error line in for an empty message; it ends where the text would be.
inline bool EmptyMessage(const std::string &m) { return m.empty() || (m.rfind("Error #", 0) == 0 && m.ends_with("): ")); }

inline std::ostream &operator<<(std::ostream &os, const PushedError &e) {
  return os << "{" << e.location << ", \"" << e.message << "\", \"" << e.module << "\", 0x" << std::hex
            << e.errorClass << ", 0x" << e.severity << std::dec << "}";
}

inline const char *kMessages[] = {"", "No memory for a new segment.", "A heap header cannot be locked.",
                                  "The records lie in a chunk with record locks.",
                                  "The record's chunk holds no record lock.", "The record does not exist."};

// The message library in a directory of its own, named on KV_LIBPATH while it exists.
class MessageLibrary {
 public:
  MessageLibrary() {
    dir_ = std::filesystem::temp_directory_path() / ("kvheap16-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    setenv("KV_LIBPATH", dir_.c_str(), 1);
  }
  ~MessageLibrary() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    unsetenv("KV_LIBPATH");
  }
  void install() {
    std::ofstream out(dir_ / "KVHPRES.ENU");
    out << "KVRES 1\nSTRINGTABLE\n";
    for (int i = 1; i <= 5; ++i) out << i << " \"" << kMessages[i] << "\"\n";
    out << "END\n";
  }
  void remove() { std::filesystem::remove(dir_ / "KVHPRES.ENU"); }

 private:
  std::filesystem::path dir_;
};

// Every error on the stack, oldest first.
inline std::vector<PushedError> Errors() {
  std::vector<PushedError> out;
  const int16_t n = EH_GetNumErrors();
  for (int16_t i = 0; i < n; ++i) {
    EH_ERRORINFO info{};
    if (EH_StackGetError(i, &info) < 0) continue;
    std::string message = info.message ? info.message : "";
    if (EmptyMessage(message)) message.clear();
    out.push_back({info.errorId, message, info.moduleName ? info.moduleName : "", info.errorClass, info.severity});
  }
  return out;
}

inline std::vector<uint32_t> Locations() {
  std::vector<uint32_t> out;
  for (const PushedError &e : Errors()) out.push_back(e.location);
  return out;
}

// An initialised error stack (emptied before each test) and the message library present.
class ErrorStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EH_Initialize(), 0);
    EH_StackReset();
    messages.install();
  }
  void TearDown() override {
    w16::test::ResetFailures();
    w16::test::SetGlobalLimit(0);
    EH_StackReset();
    EH_Terminate();
  }
  MessageLibrary messages;
};

// As above, with a fresh heap destroyed afterwards (leaving no segment behind).
class HeapTest : public ErrorStackTest {
 protected:
  void SetUp() override {
    ErrorStackTest::SetUp();
    segmentsBefore = w16::test::LiveSegments();
    heap = HEAP_CREATE(0);
    ASSERT_NE(heap, 0u);
  }
  void TearDown() override {
    w16::test::ResetFailures();
    w16::test::SetStressMode(false);
    EXPECT_EQ(HEAP_DESTROY(heap), 1);
    EXPECT_EQ(w16::test::LiveSegments(), segmentsBefore);
    EXPECT_EQ(w16::test::CheckInvariants(), nullptr);
    ErrorStackTest::TearDown();
  }
  HMHeap heap = 0;
  size_t segmentsBefore = 0;
};

}  // namespace heap16test
