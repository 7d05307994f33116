// Hot memory: every request aligned and usable, freed slots served again,
// empty blocks given back, containers over the allocator, many threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "common/HotMemory.h"

namespace {

// The block size the tests assume, 2 MiB. As a power of two, it lets an address be reduced to its
// block by masking the low 21 bits.
constexpr std::uintptr_t kBlock = std::uintptr_t{2} << 20;

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(HotMemory, EveryRequestIsAlignedUsableAndApart) {
  // Several sizes come in pairs on and just past a round number (64 and 65, 1024 and 1025, 262144
  // and 262145), where a choice by size is likeliest to slip.
  const std::size_t sizes[] = {1, 8, 63, 64, 65, 320, 1024, 1025, 2496, 40960, 262144, 262145, 1 << 20};
  const std::size_t alignments[] = {8, 16, 64, 128, 4096};
  for (std::size_t bytes : sizes)
    for (std::size_t alignment : alignments) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes aligned to " << alignment);
      std::vector<unsigned char*> held;
      // Three requests are held at once, each filled with its own byte (0xA0, 0xA1, 0xA2), so an
      // overlap shows as a foreign value at the first or last byte.
      for (int i = 0; i < 3; ++i) {
        auto* p = static_cast<unsigned char*>(vorlane::HotAllocate(bytes, alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Address(p) % alignment, 0u);
        std::memset(p, 0xA0 + i, bytes);  // the whole request is the caller's
        held.push_back(p);
      }
      // No two requests overlap: each still holds what was written into it.
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(held[i][0], 0xA0 + i);
        EXPECT_EQ(held[i][bytes - 1], 0xA0 + i);
      }
      // The release is told the same size and alignment as the request; each release in these
      // tests keeps to that pairing.
      for (unsigned char* p : held) vorlane::HotRelease(p, bytes, alignment);
    }
  vorlane::HotRelease(nullptr, 64, 64);  // ignored
}

TEST(HotMemory, RecordsOfOneSizeShareBlocksAndFreedSlotsServeAgain) {
  if (!vorlane::HotMemoryPacks()) GTEST_SKIP() << "every request is the ordinary allocator's under AddressSanitizer";
  // Counts are compared with this earlier reading rather than with zero, since other users of the
  // allocator may already hold records.
  const vorlane::HotMemoryUse before = vorlane::HotMemoryInUse();
  // 1,000 records of 1,000 bytes (1 MiB in all) lie in at most two blocks,
  // where the ordinary allocator would spread them with everything else.
  std::vector<void*> records;
  std::set<std::uintptr_t> blocks;
  for (int i = 0; i < 1000; ++i) {
    records.push_back(vorlane::HotAllocate(1000, 8));
    // Clearing the low 21 bits leaves the start of the 2 MiB block, so the set ends up with one
    // entry for each block touched.
    blocks.insert(Address(records.back()) & ~(kBlock - 1));
  }
  EXPECT_LE(blocks.size(), 2u);
  EXPECT_EQ(vorlane::HotMemoryInUse().records, before.records + 1000);
  // A slot given back is the next one handed out.
  void* freed = records[500];
  vorlane::HotRelease(freed, 1000, 8);
  records[500] = vorlane::HotAllocate(1000, 8);
  EXPECT_EQ(records[500], freed);
  for (void* p : records) vorlane::HotRelease(p, 1000, 8);
  EXPECT_EQ(vorlane::HotMemoryInUse().records, before.records);
}

TEST(HotMemory, BlocksLeftEmptyAreGivenBackButASizesLast) {
  if (!vorlane::HotMemoryPacks()) GTEST_SKIP() << "every request is the ordinary allocator's under AddressSanitizer";
  // 200 KiB records: nine to a block, so 40 of them need five blocks.
  const std::size_t bytes = 200 << 10;
  const vorlane::HotMemoryUse before = vorlane::HotMemoryInUse();
  std::vector<void*> records;
  for (int i = 0; i < 40; ++i) records.push_back(vorlane::HotAllocate(bytes, 64));
  // Asks for four more blocks although 40 records need five, because the first records may fit
  // into a block that was already there.
  EXPECT_GE(vorlane::HotMemoryInUse().blocks, before.blocks + 4);
  for (void* p : records) vorlane::HotRelease(p, bytes, 64);
  const vorlane::HotMemoryUse after = vorlane::HotMemoryInUse();
  // One block more than before is allowed, as a size may keep its last block when it is empty.
  EXPECT_LE(after.blocks, before.blocks + 1);
  EXPECT_EQ(after.records, before.records);
}

TEST(HotMemory, ContainersOverTheAllocatorKeepTheirValues) {
  // The two containers use the allocator differently: the map asks for one node at a time, the
  // vector for ever larger arrays whose old storage is released as it grows.
  std::map<int, std::uint64_t, std::less<int>, vorlane::HotAllocator<std::pair<const int, std::uint64_t>>> map;
  std::vector<double, vorlane::HotAllocator<double>> values;
  for (int i = 0; i < 20000; ++i) {
    map[i] = static_cast<std::uint64_t>(i) * 2654435761u;
    values.push_back(i * 0.5);
  }
  for (int i = 0; i < 20000; i += 2) map.erase(i);
  ASSERT_EQ(map.size(), 10000u);
  for (const auto& [key, value] : map) {
    ASSERT_EQ(key % 2, 1);
    ASSERT_EQ(value, static_cast<std::uint64_t>(key) * 2654435761u);
  }
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(values[i], i * 0.5);
}

TEST(HotMemory, ThreadsAllocateAndReleaseTogether) {
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the main thread reads them after the joins, so the
  // counts need no lock.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &failures] {
      std::vector<std::uint32_t*> held;
      for (int round = 0; round < 2000; ++round) {
        auto* p = static_cast<std::uint32_t*>(vorlane::HotAllocate(96, 8));
        // All 24 words (96 bytes) carry the thread and the round. Rounds stay below 1,000,000, so
        // dividing by that gives the thread back: thread 2 in round 15 writes 2000015.
        for (int w = 0; w < 24; ++w) p[w] = static_cast<std::uint32_t>(t * 1000000 + round);
        held.push_back(p);
        // Every third round releases a record from the middle, so releases mix with requests on
        // all threads. Of 2000 records 666 go this way, and 1334 are left for the final check.
        if (round % 3 == 2) {
          std::uint32_t* q = held[held.size() / 2];
          held.erase(held.begin() + static_cast<std::ptrdiff_t>(held.size() / 2));
          vorlane::HotRelease(q, 96, 8);
        }
      }
      for (std::uint32_t* p : held) {
        for (int w = 1; w < 24; ++w)
          if (p[w] != p[0] || p[0] / 1000000 != static_cast<std::uint32_t>(t)) ++failures[t];
        vorlane::HotRelease(p, 96, 8);
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
