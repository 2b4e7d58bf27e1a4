// Windows-style global memory on the C heap. A handle is the address of a
// small control record; the block's bytes live apart from it so that the
// relocation mode can move them while the handle stays the same. The bytes
// are exactly as many as asked for, so that AddressSanitizer sees a write one
// byte past a block; all bookkeeping lives in the control record and maps.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "../fault_control.h"

namespace {

struct Block {
  uint32_t magic;
  UINT flags;
  SIZE_T size;
  unsigned lock_count;
  unsigned char* bytes;
};

constexpr uint32_t block_magic = 0x6B76676Du;
constexpr unsigned char poison = 0xDD;

struct Heap {
  std::mutex lock;
  std::unordered_map<const void*, Block*> by_address;  // current address -> block
  std::unordered_map<const Block*, bool> blocks;       // every live block
  int fail_countdown = 0;
  bool relocation = false;
  kvp_memory_stats stats{};
};

Heap& heap() {
  static Heap* instance = new Heap;  // never destroyed: DllMain may run late
  return *instance;
}

Block* checked(Heap& h, HGLOBAL handle) {
  auto* block = static_cast<Block*>(handle);
  if (block == nullptr || h.blocks.find(block) == h.blocks.end()) return nullptr;
  return block->magic == block_magic ? block : nullptr;
}

unsigned char* new_bytes(SIZE_T size, bool zeroed = false) {
  // A zero-sized block needs an address of its own for GlobalHandle: glibc's
  // and the sanitizers' malloc(0) give one; a C library that gives null gets
  // asked for one byte instead. Zeroed blocks come from calloc, which hands
  // out fresh pages of a large block as they are, without writing them.
  void* bytes = zeroed ? std::calloc(size, 1) : std::malloc(size);
  if (bytes == nullptr && size == 0) bytes = zeroed ? std::calloc(1, 1) : std::malloc(1);
  return static_cast<unsigned char*>(bytes);
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  Heap& h = heap();
  std::lock_guard guard(h.lock);
  if (h.fail_countdown > 0 && --h.fail_countdown == 0) return nullptr;
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block)));
  unsigned char* data = new_bytes(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (block == nullptr || data == nullptr) {
    std::free(block);
    std::free(data);
    return nullptr;
  }
  *block = Block{block_magic, flags, bytes, 0, data};
  // The maps allocate too; their std::bad_alloc must not leave a C function.
  try {
    h.blocks.emplace(block, true);
    h.by_address.emplace(data, block);
  } catch (const std::bad_alloc&) {
    h.blocks.erase(block);
    std::free(block);
    std::free(data);
    return nullptr;
  }
  h.stats.allocations++;
  h.stats.live_blocks++;
  h.stats.live_bytes += bytes;
  if (h.stats.live_bytes > h.stats.peak_bytes) h.stats.peak_bytes = h.stats.live_bytes;
  return block;
}

LPVOID GlobalLock(HGLOBAL handle) {
  Heap& h = heap();
  std::lock_guard guard(h.lock);
  Block* block = checked(h, handle);
  if (block == nullptr) return nullptr;
  if (h.relocation && block->lock_count == 0 && (block->flags & GMEM_MOVEABLE)) {
    unsigned char* moved = new_bytes(block->size);
    if (moved == nullptr) return nullptr;
    try {
      h.by_address.emplace(moved, block);
    } catch (const std::bad_alloc&) {
      std::free(moved);
      return nullptr;  // as when the move itself finds no memory
    }
    std::memcpy(moved, block->bytes, block->size);
    std::memset(block->bytes, poison, block->size);
    h.by_address.erase(block->bytes);
    std::free(block->bytes);
    block->bytes = moved;
    h.stats.relocations++;
  }
  block->lock_count++;
  return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL handle) {
  Heap& h = heap();
  std::lock_guard guard(h.lock);
  Block* block = checked(h, handle);
  if (block == nullptr || block->lock_count == 0) return FALSE;
  block->lock_count--;
  return block->lock_count != 0 ? TRUE : FALSE;
}

HGLOBAL GlobalHandle(const void* address) {
  Heap& h = heap();
  std::lock_guard guard(h.lock);
  auto found = h.by_address.find(address);
  return found == h.by_address.end() ? nullptr : found->second;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  Heap& h = heap();
  std::lock_guard guard(h.lock);
  Block* block = checked(h, handle);
  if (block == nullptr) return handle;
  h.by_address.erase(block->bytes);
  h.blocks.erase(block);
  h.stats.live_blocks--;
  h.stats.live_bytes -= block->size;
  std::memset(block->bytes, poison, block->size);
  std::free(block->bytes);
  block->magic = 0;
  std::free(block);
  return nullptr;
}

void kvp_fail_nth_allocation(int n) {
  Heap& h = heap();
  std::lock_guard guard(h.lock);
  h.fail_countdown = n > 0 ? n : 0;
}

void kvp_set_relocation(bool on) {
  Heap& h = heap();
  std::lock_guard guard(h.lock);
  h.relocation = on;
}

bool kvp_relocation() {
  Heap& h = heap();
  std::lock_guard guard(h.lock);
  return h.relocation;
}

kvp_memory_stats kvp_memory() {
  Heap& h = heap();
  std::lock_guard guard(h.lock);
  return h.stats;
}

void kvp_reset_memory_counters() {
  Heap& h = heap();
  std::lock_guard guard(h.lock);
  h.stats.allocations = 0;
  h.stats.relocations = 0;
  h.stats.peak_bytes = h.stats.live_bytes;
}

}  // extern "C"
