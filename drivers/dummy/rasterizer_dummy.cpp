#include "drivers/dummy/rasterizer_dummy.h"

#include "core/os/memory.h"

Rasterizer *RasterizerDummy::_create_current() {
    return memnew(RasterizerDummy);
}
