#ifndef VEXEL_BENCH_CORE_BENCH_ENV_H
#define VEXEL_BENCH_CORE_BENCH_ENV_H

// The core types and project settings for the benchmarks that drive servers directly: started on
// first use and kept up for the whole run.

#include "core/config/project_settings.h"
#include "core/register_core_types.h"

inline void ensure_core() {
    static ProjectSettings *settings = [] {
        register_core_types();
        return memnew(ProjectSettings);
    }();
    (void)settings;
}

#endif // VEXEL_BENCH_CORE_BENCH_ENV_H
