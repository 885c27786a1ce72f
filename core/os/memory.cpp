#include "core/os/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Counters. The live-block count changes on every block, so each thread keeps its own share and
// changes it with a plain load and store (no locked instruction); get_alloc_count adds up the
// shares under the registry lock. Shares are signed: a block made on one thread and freed on
// another counts +1 on the first and -1 on the second. A thread that ends folds its share into
// `ended_blocks`; blocks it frees or makes after that (destructors of later thread-locals) go to
// `late_blocks`. The padded usage stays one global word: its peak must see every total, so each
// change is one fetch_add and the peak is written only when it grows.

namespace {

enum ShareState : uint8_t {
    SHARE_UNLINKED = 0, // zero-initialised: the thread has not counted yet
    SHARE_LINKED = 1,
    SHARE_ENDED = 2, // the thread's end folded it; later changes go to late_blocks
};

struct ThreadShare {
    std::atomic<int64_t> blocks; // written by its own thread only, read by the summing one
    ThreadShare *prev;
    ThreadShare *next;
    uint8_t state; // ShareState; read and written by its own thread (under the lock when written)
};

// Trivially constructible: zero-initialised per thread, read without any initialisation guard.
thread_local ThreadShare thread_share;

// Constant-initialised and never destroyed, so usable before and after every other static.
std::mutex share_registry_lock;
ThreadShare *share_registry = nullptr; // linked shares, under the lock
int64_t ended_blocks = 0;              // shares of ended threads, under the lock
std::atomic<int64_t> late_blocks{0};

std::atomic<uint64_t> mem_usage{0};
std::atomic<uint64_t> mem_max_usage{0};

// Folds the share of a thread that ends. Armed on the thread's first count.
struct ThreadShareEnd {
    bool armed = false;
    ~ThreadShareEnd() {
        if (!armed) {
            return;
        }
        ThreadShare &share = thread_share;
        std::lock_guard<std::mutex> lock(share_registry_lock);
        ended_blocks += share.blocks.load(std::memory_order_relaxed);
        share.blocks.store(0, std::memory_order_relaxed);
        if (share.prev) {
            share.prev->next = share.next;
        } else {
            share_registry = share.next;
        }
        if (share.next) {
            share.next->prev = share.prev;
        }
        share.prev = share.next = nullptr;
        share.state = SHARE_ENDED;
    }
};
thread_local ThreadShareEnd thread_share_end;

void _count_blocks_slow(int64_t p_delta) {
    ThreadShare &share = thread_share;
    if (share.state == SHARE_ENDED) {
        late_blocks.fetch_add(p_delta, std::memory_order_relaxed);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(share_registry_lock);
        share.prev = nullptr;
        share.next = share_registry;
        if (share_registry) {
            share_registry->prev = &share;
        }
        share_registry = &share;
        share.state = SHARE_LINKED;
    }
    thread_share_end.armed = true; // first use: registers its destructor for this thread's end
    share.blocks.store(share.blocks.load(std::memory_order_relaxed) + p_delta, std::memory_order_relaxed);
}

_FORCE_INLINE_ void _count_blocks(int64_t p_delta) {
    ThreadShare &share = thread_share;
    if (likely(share.state == SHARE_LINKED)) {
        share.blocks.store(share.blocks.load(std::memory_order_relaxed) + p_delta, std::memory_order_relaxed);
        return;
    }
    _count_blocks_slow(p_delta);
}

// One read-modify-write per change; a wrapped unsigned add carries negative deltas.
_FORCE_INLINE_ void _change_usage(uint64_t p_delta, bool p_grows) {
    const uint64_t now = mem_usage.fetch_add(p_delta, std::memory_order_relaxed) + p_delta;
    if (!p_grows) {
        return;
    }
    uint64_t peak = mem_max_usage.load(std::memory_order_relaxed);
    while (now > peak && !mem_max_usage.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// The engine makes and frees large trees of small blocks again and again (a parsed document, a
// scene, the matches of a search). glibc hands the top of its heap back to the system as soon as
// 128 KiB of it is free, so each such tree faulted its pages in and had them zeroed again: about as
// much time in the kernel as in the parse itself. The heap keeps up to HEAP_KEEP of free top now. A
// block of LARGE_BLOCK or more that the free heap cannot serve is mapped on its own (glibc's own
// threshold moves with the blocks freed; this one is fixed), and goes back when freed. Below that
// a block comes from the heap and its pages are reused: an array of a million values grows to a
// block of 32 MiB, which as a mapping of its own was faulted in and zeroed again on every build. A
// GLIBC_TUNABLES setting of the allocator's own is left as the user gave it.
#if defined(__GLIBC__)
struct HeapSettings {
    static constexpr int HEAP_KEEP = 128 * 1024 * 1024;
    static constexpr int LARGE_BLOCK = 64 * 1024 * 1024;
    HeapSettings() {
        const char *tunables = getenv("GLIBC_TUNABLES");
        if (tunables && strstr(tunables, "glibc.malloc.")) {
            return;
        }
        (void)mallopt(M_TRIM_THRESHOLD, HEAP_KEEP);
        (void)mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK);
    }
};
const HeapSettings heap_settings;
#endif

} // namespace

void *operator new(size_t p_size, const char *p_description) noexcept {
    (void)p_description;
    return Memory::alloc_static(p_size);
}

void *operator new(size_t p_size, void *(*p_allocfunc)(size_t p_size)) noexcept {
    return p_allocfunc(p_size);
}

void operator delete(void *p_mem, const char *p_description) {
    (void)p_description;
    Memory::free_static(p_mem);
}

void operator delete(void *p_mem, void *(*p_allocfunc)(size_t p_size)) {
    (void)p_allocfunc;
    Memory::free_static(p_mem);
}

void *Memory::alloc_static(size_t p_bytes) {
    void *mem = malloc(p_bytes);
    ERR_FAIL_COND_V(!mem, nullptr);
    _count_blocks(1);
    return mem;
}

void *Memory::alloc_static_padded(size_t p_bytes) {
    if (unlikely(p_bytes > SIZE_MAX - PAD_ALIGN)) {
        return nullptr;
    }
    void *mem = malloc(p_bytes + PAD_ALIGN);
    ERR_FAIL_COND_V(!mem, nullptr);
    _count_blocks(1);
    _change_usage(p_bytes, true);
    uint64_t *s = (uint64_t *)mem;
    *s = p_bytes;
    return (uint8_t *)mem + PAD_ALIGN;
}

void *Memory::realloc_static(void *p_memory, size_t p_bytes) {
    if (p_memory == nullptr) {
        return alloc_static(p_bytes);
    }
    void *mem = realloc(p_memory, p_bytes);
    ERR_FAIL_COND_V(mem == nullptr && p_bytes > 0, nullptr);
    if (mem == nullptr) {
        _count_blocks(-1); // realloc to 0 released the block
    }
    return mem;
}

void *Memory::realloc_static_padded(void *p_memory, size_t p_bytes) {
    if (p_memory == nullptr) {
        return alloc_static_padded(p_bytes);
    }
    uint8_t *mem = (uint8_t *)p_memory - PAD_ALIGN;
    uint64_t *s = (uint64_t *)mem;
    uint64_t old_bytes = *s;
    if (p_bytes == 0) {
        free(mem);
        _count_blocks(-1);
        _change_usage(0 - old_bytes, false);
        return nullptr;
    }
    if (unlikely(p_bytes > SIZE_MAX - PAD_ALIGN)) {
        return nullptr;
    }
    // The size word changes only once the new block exists: on failure the old block, still the
    // caller's, keeps its header as it was.
    mem = (uint8_t *)realloc(mem, p_bytes + PAD_ALIGN);
    ERR_FAIL_COND_V(!mem, nullptr);
    s = (uint64_t *)mem;
    *s = p_bytes;
    _change_usage((uint64_t)p_bytes - old_bytes, p_bytes > old_bytes);
    return mem + PAD_ALIGN;
}

void Memory::free_static(void *p_ptr) {
    ERR_FAIL_COND(p_ptr == nullptr);
    _count_blocks(-1);
    free(p_ptr);
}

void Memory::free_static_padded(void *p_ptr) {
    ERR_FAIL_COND(p_ptr == nullptr);
    uint8_t *mem = (uint8_t *)p_ptr - PAD_ALIGN;
    _count_blocks(-1);
    _change_usage(0 - *(uint64_t *)mem, false);
    free(mem);
}

uint64_t Memory::get_alloc_count() {
    std::lock_guard<std::mutex> lock(share_registry_lock);
    int64_t total = ended_blocks + late_blocks.load(std::memory_order_relaxed);
    for (const ThreadShare *share = share_registry; share; share = share->next) {
        total += share->blocks.load(std::memory_order_relaxed);
    }
    return (uint64_t)total;
}

uint64_t Memory::get_mem_usage() {
    return mem_usage.load();
}

uint64_t Memory::get_mem_max_usage() {
    return mem_max_usage.load();
}
