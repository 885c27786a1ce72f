// Feeds arbitrary text to the controller mapping database (Input.add_joy_mapping, several lines
// at once, updating connected devices), connects a joypad whose GUID is the text's first field,
// and drives every button and axis through the mapping it got. Malformed fields must be
// reported and skipped: nothing indexes outside the binding tables, whatever a field claims.
#include <cstddef>
#include <cstdint>

#include "core/config/engine.h"
#include "core/os/input_map.h"
#include "core/os/main_loop.h"
#include "main/input_default.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

Engine *engine = nullptr;
InputMap *input_map = nullptr;
MainLoop *loop = nullptr;

void tear_down() {
    memdelete(loop);
    memdelete(input_map);
    delete engine;
    unregister_core_types();
}

bool set_up() {
    fuzz_os = new OS;
    register_core_types();
    engine = new Engine;
    input_map = memnew(InputMap);
    loop = memnew(MainLoop);
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > 1 << 14) {
        return 0;
    }
    const String text = fuzz_text(p_data, p_size);
    InputDefault *input = memnew(InputDefault);
    input->set_main_loop(loop);
    input->set_use_accumulated_input(false);
    // A device connected before the mapping arrives is updated by it; a second one after it.
    const String guid = text.get_slice(",", 0);
    input->joy_connection_changed(0, true, "Before", guid);
    input->add_joy_mapping(text, true);
    input->joy_connection_changed(1, true, "After", guid);
    for (int device = 0; device < 2; device++) {
        for (int button = -1; button <= JOY_BUTTON_MAX; button++) {
            input->joy_button(device, button, true);
            input->joy_button(device, button, false);
        }
        for (int axis = -1; axis <= JOY_AXIS_MAX; axis++) {
            for (float value : {-1.0f, -0.3f, 0.0f, 0.6f, 1.0f}) {
                input->joy_axis(device, axis, value);
            }
        }
    }
    input->remove_joy_mapping(guid);
    input->joy_connection_changed(0, false, "");
    input->joy_connection_changed(1, false, "");
    memdelete(input);
    return 0;
}
