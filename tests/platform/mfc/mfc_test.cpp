// The framework pieces: the pointer array's sizes, growth and bounds, the application
// object list and the library entry routine.
#include <gtest/gtest.h>

#include <mfc/afx.h>

#include <new>

namespace {

// Checks CPtrArray's contents, limits and growth through its public calls, then the life of a
// CWinApp. An application is listed from its construction to its destruction, and an AfxDllEntry
// runs InitInstance when built and ExitInstance when it goes out of scope.
TEST(PtrArray, SetSizeZeroFillsAndKeeps) {
  CPtrArray a;
  EXPECT_EQ(a.GetSize(), 0);
  a.SetSize(3);
  ASSERT_EQ(a.GetSize(), 3);
  for (INT_PTR i = 0; i < 3; ++i) EXPECT_EQ(a.GetAt(i), nullptr);
  int x = 0, y = 0;
  EXPECT_TRUE(a.SetAt(2, &x));
  a.SetSize(5);
  EXPECT_EQ(a.GetAt(2), &x);
  EXPECT_EQ(a[4], nullptr);
  EXPECT_EQ(a.Add(&y), 5);
  EXPECT_EQ(a.GetUpperBound(), 5);
  // Removing two from the front moves the pointer at index 2 to index 0.
  a.RemoveAt(0, 2);
  EXPECT_EQ(a.GetAt(0), &x);
  a.RemoveAll();
  EXPECT_TRUE(a.IsEmpty());
}

TEST(PtrArray, OutsideTheBoundsNothingHappens) {
  CPtrArray a;
  a.SetSize(2);
  int x = 0;
  for (INT_PTR i : {INT_PTR(-1), INT_PTR(2), INT_PTR(1000)}) {
    EXPECT_FALSE(a.SetAt(i, &x)) << i;
    EXPECT_EQ(a.GetAt(i), nullptr) << i;
  }
  EXPECT_EQ(a.GetSize(), 2);
  EXPECT_THROW(a.SetSize(-1), std::bad_alloc);
  // That many pointers overflow a byte count, and the failed call must leave the size at 2.
  EXPECT_THROW(a.SetSize(INTPTR_MAX), std::bad_alloc);
  EXPECT_EQ(a.GetSize(), 2);
}

TEST(PtrArray, GrowthByAnEighthBetween4And1024) {
  CPtrArray a;
  a.Add(nullptr);
  EXPECT_EQ(a.GetCapacity(), 4);  // the smallest step
  CPtrArray b;
  b.SetSize(64);
  b.Add(nullptr);
  EXPECT_EQ(b.GetCapacity(), 64 + 8);
  CPtrArray c;
  c.SetSize(100000);
  c.Add(nullptr);
  // An eighth of 100000 is 12500, so the step is capped at 1024.
  EXPECT_EQ(c.GetCapacity(), 100000 + 1024);
  CPtrArray d;
  d.SetSize(10, 100);
  d.Add(nullptr);
  EXPECT_EQ(d.GetCapacity(), 100);  // the first block holds a whole step
  d.SetSize(100);
  d.Add(nullptr);
  // The 100 slots are full, so the next Add takes another step of 100.
  EXPECT_EQ(d.GetCapacity(), 200);
}

struct Probe : CWinApp {
  Probe() : CWinApp("PROBE") {}
  // The odd value 7 shows that Started passes on this very result, not just TRUE.
  BOOL InitInstance() override { ++inits; return 7; }
  int ExitInstance() override { ++exits; return 0; }
  int inits = 0, exits = 0;
};

TEST(WinApp, EntryRunsTheOverridesAndTheAppIsListed) {
  Probe app;
  EXPECT_EQ(AfxGetApp(), &app);
  {
    AfxDllEntry entry(app);
    EXPECT_EQ(entry.Started(), 7);
    EXPECT_EQ(app.inits, 1);
  }
  EXPECT_EQ(app.exits, 1);
  EXPECT_STREQ(app.m_pszAppName, "PROBE");
}

TEST(WinApp, GoneAppsAreNotListed) {
  const size_t before = AfxGetApps().size();
  { Probe app; EXPECT_EQ(AfxGetApps().size(), before + 1); }
  EXPECT_EQ(AfxGetApps().size(), before);
}

}  // namespace
