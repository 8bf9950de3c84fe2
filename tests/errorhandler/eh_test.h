// Shared fixture of kveh's tests: every test starts without a context and an empty saved-
// error slot, and must leave the same, with nothing kveh allocated still alive.
#pragma once
#include <gtest/gtest.h>
#include <kveh.h>
#include <win/module.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kveh_test.h"

namespace ehtest {

// String ids of the test module's table.
enum : uint16_t {
  kDiskFull = 1,    // "Disk full"
  kModName = 2,     // "MyMod"
  kLongString = 3,  // 300 'x' characters
  kMissing = 99,    // not in the table
};

inline win::HMODULE testModule() {
  static const std::string longText(300, 'x');
  static const win::StringEntry table[] = {
      {kDiskFull, "Disk full"}, {kModName, "MyMod"}, {kLongString, longText.c_str()}};
  static win::HMODULE m =
      win::RegisterModule("EHTEST.DLL", table, 3, reinterpret_cast<const void *>(&testModule));
  return m;
}

// The line kveh formats, written independently of it.
inline std::string line(uint32_t id, const std::string &module, uint16_t sev,
                        const std::string &msg) {
  static const char *names[] = {"", "Informational", "Warning", "Non-fatal", "Fatal"};
  unsigned level = sev >> 8;
  const char *name = level < 5 ? names[level] : "";
  std::string buf(module.size() + msg.size() + 128, '\0');
  if (!module.empty())
    std::snprintf(buf.data(), buf.size(), "Error #%u in %s: %s (%04x): %s", id, module.c_str(),
                  name, unsigned{sev}, msg.c_str());
  else
    std::snprintf(buf.data(), buf.size(), "Error #%u: %s (%04x): %s", id, name, unsigned{sev},
                  msg.c_str());
  return buf.c_str();
}

// Room for the longest line kveh can format (longest message and module name).
inline constexpr uint32_t kTextRoom = EH_MAX_MESSAGE_LENGTH + EH_MAX_MODULE_NAME_LENGTH + 256;

inline std::string message(int16_t index) {
  std::string buf(kTextRoom, '\0');
  if (EH_StackGetMessage(index, buf.data(), kTextRoom) != 0) return "<fail>";
  return buf.c_str();
}

inline std::string moduleName(int16_t index) {
  std::string buf(kTextRoom, '\0');
  if (EH_StackGetModuleName(index, buf.data(), kTextRoom) != 0) return "<fail>";
  return buf.c_str();
}

inline std::string validateReason() {
  char why[200];
  return kveh_test_Validate(why, sizeof why) == 0 ? std::string() : std::string(why);
}

// Cleans up whatever a test left: the saved slot (which needs a context to be emptied),
// then every user of the context.
inline void dropEverything() {
  if (EH_GetNumErrors() < 0) EH_Initialize();
  EH_StackRemove(EH_SAVED_ERROR);
  while (EH_Terminate() == 0) {
  }
}

class KvehNoContext : public ::testing::Test {
 protected:
  void SetUp() override {
    testModule();
    dropEverything();
    baseline_ = kveh_test_LiveAllocations();
  }
  void TearDown() override {
    EXPECT_EQ(validateReason(), "");
    dropEverything();
    EXPECT_EQ(kveh_test_LiveAllocations(), baseline_) << "kveh leaked blocks";
  }
  int64_t baseline_ = 0;
};

class KvehWithContext : public KvehNoContext {
 protected:
  void SetUp() override {
    KvehNoContext::SetUp();
    ASSERT_EQ(EH_Initialize(), 0);
  }
  static int16_t push(const char *msg, uint32_t id = 1, uint16_t sev = EH_SEV_WARNING,
                      uint32_t cls = 0, const char *mod = nullptr,
                      win::HMODULE res = nullptr) {
    return EH_StackPush(res, msg, mod, id, cls, sev);
  }
};

}  // namespace ehtest
