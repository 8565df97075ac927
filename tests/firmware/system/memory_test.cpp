// Firmware memory: counted sizes, the budget's refusals and the exact return of
// what was counted.
#include <gtest/gtest.h>

#include <cstring>

#include "firmware/system/memory.h"

namespace {

class Memory : public ::testing::Test {
 protected:
  // ram_limit and heap_used are firmware globals; each test saves and restores them so the next
  // test sees the values it started with.
  void SetUp() override {
    saved_limit = ram_limit;
    saved_used = heap_used;
  }
  void TearDown() override {
    ram_limit = saved_limit;
    heap_used = saved_used;
  }
  uint32_t saved_limit = 0;
  int32_t saved_used = 0;
};

TEST_F(Memory, CountedSizeTable) {
  // Every row fits one rule: add 4, round up to a multiple of 8, never below 16; 101 gives 105,
  // then 112.
  const uint64_t table[][2] = {{0, 16}, {1, 16}, {4, 16}, {12, 16}, {13, 24}, {100, 104}, {101, 112}, {4096, 4104}};
  for (const auto& row : table) EXPECT_EQ(ram_counted_size(row[0]), row[1]) << row[0];
}

TEST_F(Memory, BudgetRefusesWhatDoesNotFitAndFreeGivesBackExactly) {
  set_ram_limit(167936);
  heap_used = 0;
  EXPECT_EQ(free_memory(), 167936u);
  void* a = ram_alloc(100000);
  ASSERT_NE(a, nullptr);
  // The room is the limit minus the counted size: 100000 counts 100008, leaving 67928.
  EXPECT_EQ(heap_room(), 167936u - 100008u);
  EXPECT_EQ(ram_alloc(67925), nullptr);  // counts 67 936: 8 more than the room
  EXPECT_EQ(heap_used, 100008);
  void* b = ram_alloc(67924);             // counts exactly the room
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(free_memory(), 0u);
  // Even a zero-byte request counts 16, so it is refused once the room is gone.
  EXPECT_EQ(ram_alloc(0), nullptr);
  ram_free(b);
  ram_free(a);
  ram_free(nullptr);
  EXPECT_EQ(heap_used, 0);
  void* zero = ram_alloc(0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(heap_used, 16);
  ram_free(zero);
}

TEST_F(Memory, WithoutALimitTheRoomIsFixedButUseIsCounted) {
  set_ram_limit(0);
  heap_used = 0;
  void* p = ram_alloc(2000000);
  ASSERT_NE(p, nullptr);
  // With no limit set, free_memory reports a fixed 1048576 even though 2000008 is in use.
  EXPECT_EQ(free_memory(), 1048576u);
  EXPECT_EQ(heap_used, 2000008);
  ram_free(p);
  EXPECT_EQ(heap_used, 0);
}

TEST_F(Memory, ReallocShrinksAlwaysAndKeepsTheOldBlockWhenGrowthIsRefused) {
  set_ram_limit(1000);
  heap_used = 0;
  uint8_t* p = static_cast<uint8_t*>(ram_alloc(500));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xA5, 500);
  // 1000 bytes count 1004, over the 1000 limit, so the growth fails and p stays counted at 504.
  EXPECT_EQ(ram_realloc(p, 1000), nullptr);
  EXPECT_EQ(heap_used, 504);
  EXPECT_EQ(p[499], 0xA5);  // still valid and unchanged
  uint8_t* q = static_cast<uint8_t*>(ram_realloc(p, 100));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(heap_used, 104);
  EXPECT_EQ(q[99], 0xA5);
  q = static_cast<uint8_t*>(ram_realloc(q, 980));
  ASSERT_NE(q, nullptr);
  // 984, not 1088: the block's old count of 104 is replaced, not added to.
  EXPECT_EQ(heap_used, 984);
  ram_free(q);
  EXPECT_EQ(heap_used, 0);
}

TEST_F(Memory, HugeRequestsAreRefusedBeforeAnySizeArithmetic) {
  set_ram_limit(0);
  heap_used = 0;
  EXPECT_EQ(ram_alloc(UINT64_MAX - 8), nullptr);
  EXPECT_EQ(ram_calloc(UINT64_MAX / 2, 2), nullptr);   // product fits 64 bits, too big
  EXPECT_EQ(ram_calloc(UINT64_MAX / 2, 3), nullptr);   // product overflows
  void* p = ram_alloc(16);
  EXPECT_EQ(ram_realloc(p, UINT64_MAX), nullptr);
  // The refused realloc leaves p's count of 24 (16 + 4, rounded up to 24) in place.
  EXPECT_EQ(heap_used, 24);
  ram_free(p);
  uint8_t* z = static_cast<uint8_t*>(ram_calloc(10, 10));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 100; i++) EXPECT_EQ(z[i], 0);
  ram_free(z);
  EXPECT_EQ(heap_used, 0);
}

}  // namespace
