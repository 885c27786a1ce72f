/* A native library for the native-script tests: counts the calls of its entry points and keeps the
 * handle its class-registration entry point received. The tests read its counters through symbol
 * lookups. */
#include <string.h>

#include "modules/vxnative/include/vexel_nativescript_api.h"

int ns_init_calls = 0;
int ns_terminate_calls = 0;
int ns_nativescript_init_calls = 0;
int ns_nativescript_terminate_calls = 0;
int ns_frame_calls = 0;
void *ns_last_handle = 0;

void vexel_vxnative_init(vexel_vxnative_init_options *p_options) {
    (void)p_options;
    ns_init_calls++;
}

void vexel_vxnative_terminate(vexel_vxnative_terminate_options *p_options) {
    (void)p_options;
    ns_terminate_calls++;
}

void vexel_nativescript_init(void *p_handle) {
    ns_nativescript_init_calls++;
    ns_last_handle = p_handle;
}

void vexel_nativescript_terminate(const vexel_string *p_library_path) {
    (void)p_library_path;
    ns_nativescript_terminate_calls++;
}

void vexel_nativescript_frame(void) { ns_frame_calls++; }
