#include "core/templates/pool_vector.h"

MemoryPool::Alloc *MemoryPool::allocs = nullptr;
MemoryPool::Alloc *MemoryPool::free_list = nullptr;
uint32_t MemoryPool::alloc_count = 0;
uint32_t MemoryPool::allocs_used = 0;
Mutex MemoryPool::alloc_mutex;

MemoryPool::Alloc *MemoryPool::take_record() {
    MutexLock lock(alloc_mutex);
    if (allocs_used == alloc_count || !free_list) {
        return nullptr;
    }
    Alloc *a = free_list;
    free_list = a->free_list;
    allocs_used++;
    a->size = 0;
    a->mem = nullptr;
    a->pool_id = -1;
    a->lock.store(0);
    a->refcount.store(1);
    return a;
}

void MemoryPool::return_record(Alloc *p_alloc) {
    MutexLock lock(alloc_mutex);
    p_alloc->refcount.store(0);
    p_alloc->free_list = free_list;
    free_list = p_alloc;
    allocs_used--;
}

void MemoryPool::setup() {
    const uint32_t count = 1 << 16;
    allocs = memnew_arr(Alloc, count);
    ERR_FAIL_NULL(allocs);
    for (uint32_t i = 0; i < count - 1; i++) {
        allocs[i].free_list = &allocs[i + 1];
    }
    allocs[count - 1].free_list = nullptr;
    free_list = &allocs[0];
    alloc_count = count;
    allocs_used = 0;
}

void MemoryPool::cleanup() {
    if (allocs) {
        memdelete_arr(allocs);
    }
    allocs = nullptr;
    free_list = nullptr;
    alloc_count = 0;
    ERR_FAIL_COND_MSG(allocs_used > 0, "There are still MemoryPool allocs in use at exit!");
}
