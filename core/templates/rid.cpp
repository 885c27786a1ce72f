#include "core/templates/rid.h"

#include <pthread.h>

#include <cstdlib>

#include "core/error/error_macros.h"

std::atomic<uint32_t> RID_OwnerBase::id_counter{1};

// -- The RID table ----------------------------------------------------------------------------------
//
// Slots live in pages of PAGE_SIZE entries, allocated as the table grows and never moved or released,
// so a resolver reads a slot without a lock while another thread lists or unlists records. An entry
// holds a listed record's address (records are aligned, so its lowest bit is 0), or, for a slot given
// back, the next free slot shifted left by one with the lowest bit set, or 0 for a slot never used.
// Slot 0 is never handed out: it is the empty RID's.

namespace {

constexpr uint32_t PAGE_BITS = 16;
constexpr uint32_t PAGE_SIZE = 1u << PAGE_BITS;
constexpr uint32_t PAGE_COUNT = 1u << (32 - PAGE_BITS); // every 32-bit slot

std::atomic<std::atomic<uintptr_t> *> pages[PAGE_COUNT];

// Never destroyed: records may be unlisted by destructors that run at exit.
pthread_mutex_t table_lock = PTHREAD_MUTEX_INITIALIZER;
uint32_t next_unused_slot = 1; // the first slot never handed out; 0 once every slot was
uint32_t first_free_slot = 0;  // the last slot given back; 0 for none (under table_lock)

std::atomic<uintptr_t> &entry(uint32_t p_slot) {
    return pages[p_slot >> PAGE_BITS].load(std::memory_order_relaxed)[p_slot & (PAGE_SIZE - 1)];
}

} // namespace

RID_Data *RID::_listed(uint32_t p_slot) {
    const std::atomic<uintptr_t> *page = pages[p_slot >> PAGE_BITS].load(std::memory_order_acquire);
    if (!page) {
        return nullptr;
    }
    const uintptr_t value = page[p_slot & (PAGE_SIZE - 1)].load(std::memory_order_acquire);
    return (value & 1) ? nullptr : reinterpret_cast<RID_Data *>(value);
}

bool RID_OwnerBase::_list(RID_Data *p_data) {
    pthread_mutex_lock(&table_lock);
    uint32_t slot = first_free_slot;
    if (slot) {
        first_free_slot = uint32_t(entry(slot).load(std::memory_order_relaxed) >> 1);
    } else {
        slot = next_unused_slot;
        if (slot == 0) {
            pthread_mutex_unlock(&table_lock);
            ERR_FAIL_V_MSG(false, "Every RID slot is taken: free server objects before making more.");
        }
        std::atomic<std::atomic<uintptr_t> *> &page = pages[slot >> PAGE_BITS];
        if (!page.load(std::memory_order_relaxed)) {
            // Zeroed by the system, and committed only where it is touched.
            void *memory = std::calloc(PAGE_SIZE, sizeof(std::atomic<uintptr_t>));
            if (!memory) {
                pthread_mutex_unlock(&table_lock);
                ERR_FAIL_V_MSG(false, "Out of memory for the RID table.");
            }
            page.store(static_cast<std::atomic<uintptr_t> *>(memory), std::memory_order_release);
        }
        next_unused_slot = slot + 1; // 0 after the last slot
    }
    p_data->_slot = slot;
    entry(slot).store(reinterpret_cast<uintptr_t>(p_data), std::memory_order_release);
    pthread_mutex_unlock(&table_lock);
    return true;
}

void RID_OwnerBase::_unlist(RID_Data *p_data) {
    if (!p_data->_slot) {
        return; // not listed: no lock taken
    }
    pthread_mutex_lock(&table_lock);
    const uint32_t slot = p_data->_slot;
    if (!slot) {
        pthread_mutex_unlock(&table_lock);
        return;
    }
    entry(slot).store((uintptr_t(first_free_slot) << 1) | 1, std::memory_order_release);
    first_free_slot = slot;
    p_data->_slot = 0;
    pthread_mutex_unlock(&table_lock);
}

void RID_OwnerBase::_remove_owner(const RID &p_rid) {
    RID_Data *data = _owned(p_rid);
    if (!data) {
        return;
    }
    data->_owner = nullptr;
    _unlist(data);
}

RID_Data::~RID_Data() {
    RID_OwnerBase::_unlist(this);
}

uint32_t RID_OwnerBase::_gen_id() {
    uint32_t id = id_counter.fetch_add(1, std::memory_order_acq_rel) + 1;
    while (id == 0) { // wrapped: 0 is the empty RID's id
        id = id_counter.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
    return id;
}

void RID_OwnerBase::init_rid() {
    id_counter.store(1, std::memory_order_release);
}
