#include "servers/visual/rasterizer.h"

#include "core/error/error_macros.h"

RasterizerStorage *RasterizerStorage::base_singleton = nullptr;
Rasterizer::CreateFunc Rasterizer::_create_func = nullptr;

RasterizerStorage::RasterizerStorage() {
    base_singleton = this;
}

RasterizerStorage::~RasterizerStorage() {
    if (base_singleton == this) {
        base_singleton = nullptr;
    }
}

Rasterizer *Rasterizer::create() {
    ERR_FAIL_COND_V_MSG(!_create_func, nullptr, "No rasterizer back end was chosen before the visual server.");
    return _create_func();
}
