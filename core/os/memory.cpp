#include "core/os/memory.h"

#include <atomic>
#include <cstdlib>

static std::atomic<uint64_t> alloc_count{0};
static std::atomic<uint64_t> mem_usage{0};
static std::atomic<uint64_t> mem_max_usage{0};

static void _add_usage(uint64_t p_bytes) {
    uint64_t now = mem_usage.fetch_add(p_bytes) + p_bytes;
    uint64_t peak = mem_max_usage.load();
    while (now > peak && !mem_max_usage.compare_exchange_weak(peak, now)) {
    }
}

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
    alloc_count++;
    return mem;
}

void *Memory::alloc_static_padded(size_t p_bytes) {
    if (unlikely(p_bytes > SIZE_MAX - PAD_ALIGN)) {
        return nullptr;
    }
    void *mem = malloc(p_bytes + PAD_ALIGN);
    ERR_FAIL_COND_V(!mem, nullptr);
    alloc_count++;
    _add_usage(p_bytes);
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
        alloc_count--; // realloc to 0 released the block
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
        alloc_count--;
        mem_usage -= old_bytes;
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
    mem_usage -= old_bytes;
    _add_usage(p_bytes);
    return mem + PAD_ALIGN;
}

void Memory::free_static(void *p_ptr) {
    ERR_FAIL_COND(p_ptr == nullptr);
    alloc_count--;
    free(p_ptr);
}

void Memory::free_static_padded(void *p_ptr) {
    ERR_FAIL_COND(p_ptr == nullptr);
    uint8_t *mem = (uint8_t *)p_ptr - PAD_ALIGN;
    alloc_count--;
    mem_usage -= *(uint64_t *)mem;
    free(mem);
}

uint64_t Memory::get_alloc_count() {
    return alloc_count.load();
}

uint64_t Memory::get_mem_usage() {
    return mem_usage.load();
}

uint64_t Memory::get_mem_max_usage() {
    return mem_max_usage.load();
}
