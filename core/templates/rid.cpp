#include "core/templates/rid.h"

std::atomic<uint32_t> RID_OwnerBase::id_counter{1};

RID_Data::~RID_Data() {}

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
