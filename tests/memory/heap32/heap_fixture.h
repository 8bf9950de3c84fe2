// A fresh heap per test, destroyed afterwards; injected failures are always switched off.
#pragma once
#include "KVHEAP32.h"
#include "win/heap.h"

#include <gtest/gtest.h>

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap = Heap_Create(0);
    ASSERT_NE(heap, 0u);
  }
  void TearDown() override {
    win::test::HeapFailReset();
    EXPECT_NE(Heap_Destroy(heap), 0);
  }
  HMHeap heap = 0;
};
