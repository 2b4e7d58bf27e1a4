// The native global memory the job tests rely on: zero filling, failure
// injection, and the relocation mode that makes a kept address visible.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/fault_control.h"

namespace {

bool all_zero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::all_of(b, b + n, [](uint8_t v) { return v == 0; });
}

class GlobalMemory : public testing::Test {
 protected:
  // A failed assertion here skips the test body, while TearDown still runs.
  void SetUp() override { ASSERT_TRUE(kvp_relocation()) << "test programs run with relocation on"; }
  void TearDown() override {
    // Both settings outlive a test, so they are put back even when one stops halfway; otherwise a
    // later test would start with them changed.
    kvp_fail_nth_allocation(0);
    kvp_set_relocation(true);
  }
};

}  // namespace

TEST_F(GlobalMemory, UnlockedMovableBlockMovesAtItsNextLock) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  ASSERT_NE(block, nullptr);
  auto* first = static_cast<uint8_t*>(GlobalLock(block));
  ASSERT_NE(first, nullptr);
  // Multiples of 3 modulo 256 differ for all 100 bytes (byte 86 holds 2), so a shifted copy would
  // show.
  for (int i = 0; i < 100; ++i) first[i] = static_cast<uint8_t>(i * 3);
  // FALSE means the lock count fell to zero, which is what lets the block move; it is no failure.
  EXPECT_FALSE(GlobalUnlock(block));

  const uint64_t moves = kvp_memory().relocations;
  auto* second = static_cast<uint8_t*>(GlobalLock(block));
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(kvp_memory().relocations, moves + 1);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(second[i], static_cast<uint8_t>(i * 3)) << i;
  EXPECT_EQ(GlobalHandle(second), block);
  EXPECT_EQ(GlobalHandle(first), nullptr) << "the old address belongs to no block";

  // Locked blocks stay where they are, however often they are locked.
  EXPECT_EQ(GlobalLock(block), second);
  EXPECT_EQ(kvp_memory().relocations, moves + 1);
  // Two locks are held, so the first unlock returns TRUE and the second, reaching zero, FALSE.
  EXPECT_TRUE(GlobalUnlock(block));
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST_F(GlobalMemory, FixedBlocksAndRelocationOffDoNotMove) {
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 16);
  ASSERT_NE(fixed, nullptr);
  void* at = GlobalLock(fixed);
  GlobalUnlock(fixed);
  // Relocation is still on here, so it is GMEM_FIXED alone that holds the address.
  EXPECT_EQ(GlobalLock(fixed), at);
  GlobalUnlock(fixed);
  GlobalFree(fixed);

  kvp_set_relocation(false);
  HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 16);
  at = GlobalLock(movable);
  GlobalUnlock(movable);
  EXPECT_EQ(GlobalLock(movable), at);
  GlobalUnlock(movable);
  GlobalFree(movable);
}

TEST_F(GlobalMemory, ZeroFilledAndCounted) {
  // The counts below are compared with this snapshot, so blocks already live do not matter.
  const kvp_memory_stats before = kvp_memory();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4096);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(all_zero(GlobalLock(block), 4096));
  GlobalUnlock(block);
  EXPECT_EQ(kvp_memory().live_blocks, before.live_blocks + 1);
  EXPECT_EQ(kvp_memory().live_bytes, before.live_bytes + 4096);
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(kvp_memory().live_blocks, before.live_blocks);
  EXPECT_EQ(kvp_memory().live_bytes, before.live_bytes);
  EXPECT_EQ(GlobalLock(block), nullptr) << "a freed handle locks to nothing";
}

TEST_F(GlobalMemory, TheNthAllocationFailsOnce) {
  // Counting starts at this call: the second allocation from here fails, and the third succeeds
  // without the setting being cleared.
  kvp_fail_nth_allocation(2);
  HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 8);
  HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE, 8);
  HGLOBAL third = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  GlobalFree(first);
  GlobalFree(third);
}
