#include "common/HotMemory.h"

#include <array>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VORLANE_HOT_MEMORY_PACKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLANE_HOT_MEMORY_PACKS 0
#endif
#endif
#ifndef VORLANE_HOT_MEMORY_PACKS
#define VORLANE_HOT_MEMORY_PACKS 1
#endif

namespace vorlane {
namespace {

// A block is one large page and aligned to its size, so the block of any
// record is its address rounded down.
constexpr std::size_t kBlockBytes = std::size_t{2} << 20;
// Every slot is a whole number of cache lines from a line boundary: no two
// records share a line, and alignments up to a line come free.
constexpr std::size_t kLine = 64;
// Larger requests are rare (a pool of thousands of samples) and already span pages.
constexpr std::size_t kLargestSlot = std::size_t{256} << 10;

// Slot sizes: every multiple of a line up to 1 KiB, then four per doubling
// (1.25, 1.5, 1.75 and 2 times a power of two), so no slot wastes more than
// a fifth of itself.
constexpr std::size_t kLineClasses = 16;
constexpr std::size_t kClasses = kLineClasses + 4 * 8;  // 1 KiB .. 256 KiB

std::size_t SlotBytes(std::size_t c) {
  if (c < kLineClasses) return (c + 1) * kLine;
  const std::size_t k = c - kLineClasses;  // (1 KiB << k / 4) x (1 + (k % 4 + 1) / 4)
  const std::size_t base = std::size_t{1024} << (k / 4);
  return base + (k % 4 + 1) * (base / 4);
}

// The class of a request (kClasses: not packed).
std::size_t ClassOf(std::size_t bytes, std::size_t alignment) {
  if (alignment > kLine || bytes > kLargestSlot) return kClasses;
  if (bytes == 0) bytes = 1;
  if (bytes <= kLineClasses * kLine) return (bytes + kLine - 1) / kLine - 1;
  std::size_t c = kLineClasses;
  while (SlotBytes(c) < bytes) ++c;
  return c;
}

// The header at the start of each block; slots follow from the first line after it.
struct Block {
  Block* prev = nullptr;  // in its class's list of blocks with room
  Block* next = nullptr;
  void* freeSlots = nullptr;  // slots given back, each holding the next one's address
  std::size_t live = 0;
  std::size_t used = 0;  // slots ever handed out from the block's end: [0, used)
  std::size_t capacity = 0;
  std::size_t slotBytes = 0;
  bool listed = false;
};
static_assert(sizeof(Block) <= kLine);

struct SizeClass {
  Block* open = nullptr;  // blocks with a free slot
  std::size_t blocks = 0;
};

struct State {
  std::mutex mutex;
  std::array<SizeClass, kClasses> classes{};
  std::size_t blocks = 0;
  std::size_t records = 0;
};

State& Shared() {
  // Never destroyed: records may be given back by static destructors of any order.
  static State* const state = new State;
  return *state;
}

Block* NewBlock(bool largePages) {
  void* memory = nullptr;
#if defined(__linux__)
  // Twice the size, then the unaligned ends given back: the block starts on a large-page boundary.
  void* raw = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kBlockBytes - 1) & ~(kBlockBytes - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + 2 * kBlockBytes;
  if (end > aligned + kBlockBytes) munmap(reinterpret_cast<void*>(aligned + kBlockBytes), end - aligned - kBlockBytes);
  memory = reinterpret_cast<void*>(aligned);
  // Only advice: where the system has no large page to give, small ones serve.
  if (largePages) madvise(memory, kBlockBytes, MADV_HUGEPAGE);
#else
  (void)largePages;
  memory = ::operator new(kBlockBytes, std::align_val_t(kBlockBytes));
#endif
  return new (memory) Block();
}

void FreeBlock(Block* block) {
  block->~Block();
#if defined(__linux__)
  munmap(block, kBlockBytes);
#else
  ::operator delete(static_cast<void*>(block), std::align_val_t(kBlockBytes));
#endif
}

void Link(SizeClass& sizeClass, Block* block) {
  block->prev = nullptr;
  block->next = sizeClass.open;
  if (sizeClass.open) sizeClass.open->prev = block;
  sizeClass.open = block;
  block->listed = true;
}

void Unlink(SizeClass& sizeClass, Block* block) {
  if (block->prev)
    block->prev->next = block->next;
  else
    sizeClass.open = block->next;
  if (block->next) block->next->prev = block->prev;
  block->prev = block->next = nullptr;
  block->listed = false;
}

void* AllocateSlot(std::size_t c) {
  State& state = Shared();
  const std::lock_guard<std::mutex> lock(state.mutex);
  SizeClass& sizeClass = state.classes[c];
  Block* block = sizeClass.open;
  if (!block) {
    // A size's first block keeps small pages: a small scene touches only the
    // part it uses. Past it the size is in wide use and large pages pay.
    block = NewBlock(sizeClass.blocks > 0);
    block->slotBytes = SlotBytes(c);
    block->capacity = (kBlockBytes - kLine) / block->slotBytes;
    ++sizeClass.blocks;
    ++state.blocks;
    Link(sizeClass, block);
  }
  void* slot;
  if (block->freeSlots) {
    slot = block->freeSlots;
    block->freeSlots = *static_cast<void**>(slot);
  } else {
    slot = reinterpret_cast<char*>(block) + kLine + block->used * block->slotBytes;
    ++block->used;
  }
  if (++block->live == block->capacity) Unlink(sizeClass, block);
  ++state.records;
  return slot;
}

void ReleaseSlot(void* address, std::size_t c) {
  State& state = Shared();
  const std::lock_guard<std::mutex> lock(state.mutex);
  SizeClass& sizeClass = state.classes[c];
  Block* block = reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(address) & ~(kBlockBytes - 1));
  *static_cast<void**>(address) = block->freeSlots;
  block->freeSlots = address;
  --block->live;
  --state.records;
  if (!block->listed) Link(sizeClass, block);
  if (block->live == 0 && sizeClass.blocks > 1) {
    Unlink(sizeClass, block);
    FreeBlock(block);
    --sizeClass.blocks;
    --state.blocks;
  }
}

}  // namespace

bool HotMemoryPacks() { return VORLANE_HOT_MEMORY_PACKS != 0; }

void* HotAllocate(std::size_t bytes, std::size_t alignment) {
  const std::size_t c = VORLANE_HOT_MEMORY_PACKS ? ClassOf(bytes, alignment) : kClasses;
  if (c == kClasses) return ::operator new(bytes, std::align_val_t(alignment));
  return AllocateSlot(c);
}

void HotRelease(void* address, std::size_t bytes, std::size_t alignment) noexcept {
  if (!address) return;
  const std::size_t c = VORLANE_HOT_MEMORY_PACKS ? ClassOf(bytes, alignment) : kClasses;
  if (c == kClasses) {
    ::operator delete(address, std::align_val_t(alignment));
    return;
  }
  ReleaseSlot(address, c);
}

HotMemoryUse HotMemoryInUse() {
  State& state = Shared();
  const std::lock_guard<std::mutex> lock(state.mutex);
  return {state.blocks, state.records};
}

}  // namespace vorlane
