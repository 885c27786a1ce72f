// Feeds arbitrary bytes to the configuration reader as text and reads back everything it kept.
// The reader must end every input without crashing, stalling or reading past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/config_file.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "core/register_core_types.h"

namespace {

// Reports about malformed input are expected; printing them would only slow the runs down.
bool set_up() {
    // Reports go through the OS's logger, which the switch below silences; without an OS they
    // would go to standard error whatever the switch says.
    static OS *os = new OS;
    (void)os;
    register_core_types();
    // Tear the core down at exit as the engine does, so the class records and their method
    // bindings are released rather than reported as leaks.
    atexit(unregister_core_types);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    String text;
    if (text.parse_utf8((const char *)p_data, (int)p_size)) {
        // Not UTF-8: take the bytes as Latin-1 so the reader still sees them.
        text = String();
        for (size_t i = 0; i < p_size; i++) {
            text += String::chr((CharType)p_data[i]);
        }
    }
    Ref<ConfigFile> cf;
    cf.instance();
    (void)cf->parse(text); // garbage input: a refusal is the usual outcome, what was read is still walked
    PoolStringArray sections = cf->get_sections();
    for (int i = 0; i < sections.size(); i++) {
        PoolStringArray keys = cf->get_section_keys(sections[i]);
        for (int j = 0; j < keys.size(); j++) {
            cf->get_value(sections[i], keys[j]);
        }
    }
    return 0;
}
