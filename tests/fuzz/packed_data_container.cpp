// Takes arbitrary bytes as a packed data container's stored form and walks the value it holds:
// sizes, every key and element by iteration and by index, nested views recursively. Every read
// must stay inside the data (reports and nil for what does not), whatever the offsets say; offsets
// that point back at an enclosing block make the walk stop at its bounds, not loop.
#include <cstddef>
#include <cstdint>

#include "core/io/packed_data_container.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

struct Walk {
    int steps = 0; // bounded over one input: offsets may make the value look endlessly deep
};

void walk_value(const Variant &p_value, int p_depth, Walk &r_walk);

// A container or one of its views: both speak the iteration protocol and answer size and getvar.
template <class T> void walk_block(T *p_block, int p_depth, Walk &r_walk) {
    if (p_depth > 16) {
        return;
    }
    (void)p_block->size();
    Array iter;
    CRASH_COND(iter.push_back(Variant()) != OK);
    Variant more = p_block->_iter_init(iter);
    for (int i = 0; more.booleanize() && r_walk.steps < 1024; i++, r_walk.steps++) {
        const Variant key = p_block->_iter_get(iter[0]);
        bool valid = false;
        walk_value(p_block->getvar(key, &valid), p_depth + 1, r_walk);
        walk_value(p_block->getvar(i, &valid), p_depth + 1, r_walk);
        walk_value(key, p_depth + 1, r_walk);
        more = p_block->_iter_next(iter);
    }
}

void walk_value(const Variant &p_value, int p_depth, Walk &r_walk) {
    r_walk.steps++;
    if (PackedDataContainerRef *view = Object::cast_to<PackedDataContainerRef>(p_value.operator Object *())) {
        walk_block(view, p_depth, r_walk);
        return;
    }
    (void)String(p_value); // a plain value decoded from the data must print
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    PoolByteArray bytes;
    if (bytes.resize((int)p_size) != OK) {
        return 0;
    }
    if (p_size) {
        PoolByteArray::Write w = bytes.write();
        memcpy(w.ptr(), p_data, p_size);
    }
    Ref<PackedDataContainer> container;
    container.instance();
    container->_set_data(bytes);
    Walk walk;
    walk_block(container.ptr(), 0, walk);
    return 0;
}
