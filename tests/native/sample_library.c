/* A native library for the tests: counts the calls of its entry points, keeps what it was handed,
 * and exports a procedure for the standard call type. The tests read its counters through symbol
 * lookups. */
#include <string.h>

#include "modules/vxnative/include/vexel_native_api.h"

int sample_init_calls = 0;
int sample_terminate_calls = 0;
vexel_vxnative_init_options sample_last_init;
vexel_array *sample_last_args = 0;

void vexel_vxnative_init(vexel_vxnative_init_options *p_options) {
    sample_init_calls++;
    sample_last_init = *p_options;
}

void vexel_vxnative_terminate(vexel_vxnative_terminate_options *p_options) {
    (void)p_options;
    sample_terminate_calls++;
}

/* The same entry points under another prefix. */
void other_vxnative_init(vexel_vxnative_init_options *p_options) { vexel_vxnative_init(p_options); }

vexel_variant sample_procedure(vexel_array *p_args) {
    vexel_variant nil;
    sample_last_args = p_args;
    memset(&nil, 0, sizeof(nil));
    return nil;
}
