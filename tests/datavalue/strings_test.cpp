// The library's string table, as clients see it through the platform's module service.
#include <gtest/gtest.h>

#include <win/module.h>

#include <string>

#include "kvdmdata.h"

namespace {

TEST(KvdmdataStrings, TableIsRegisteredAtLoad) {
  // Referencing an export makes sure the library is loaded.
  ASSERT_EQ(DMD_GetAPIVersion(), 4);
  win::HMODULE module = win::GetModuleHandleA("KVDMDATA.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(win::GetModuleHandleA("kvdmdata.dll"), module);
  char buf[64];
  EXPECT_EQ(win::LoadStringA(module, 1, buf, sizeof buf), 12);
  EXPECT_STREQ(buf, "KVDMDATA.DLL");
  EXPECT_GT(win::LoadStringA(module, 2, buf, sizeof buf), 0);
  EXPECT_EQ(win::LoadStringA(module, 3, buf, sizeof buf), 0);
  // The anchor handed over at registration lets the service find the library's file.
  char path[4096];
  ASSERT_GT(win::GetModuleFileNameA(module, path, sizeof path), 0u);
  EXPECT_NE(std::string(path).find("libkvdmdata.so"), std::string::npos) << path;
}

}  // namespace
