// The interface header from C: the C view of EH_ERRORINFO has the same layout.
#include <gtest/gtest.h>

extern "C" int kveh_header_c_check(void);

TEST(KvehHeader, UsableFromC) { EXPECT_EQ(kveh_header_c_check(), 0); }
