// Feeds arbitrary bytes to the script front end: as source text to the tokenizer and the parser,
// then through the compiled-buffer writer and back through the buffer reader and the parser, and
// finally as a raw compiled buffer. Every input must end without crashing, stalling or reading past
// it, and a buffer written from text must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/register_core_types.h"
#include "core/string/print_string.h"
#include "modules/vxscript/vxscript_parser.h"

namespace {

bool set_up() {
    register_core_types();
    atexit(unregister_core_types);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 16)) {
        return 0;
    }

    String text;
    if (text.parse_utf8((const char *)p_data, (int)p_size)) {
        text = String();
        for (size_t i = 0; i < p_size; i++) {
            text += String::chr((CharType)p_data[i]);
        }
    }

    VXScriptParser parser;
    parser.parse(text, "res://", true, "res://fuzz.vx");

    Vector<uint8_t> buffer = VXScriptTokenizerBuffer::parse_code_string(text);
    if (buffer.size() > 0) {
        VXScriptTokenizerBuffer reader;
        if (reader.set_code_buffer(buffer) != OK) {
            abort(); // the writer's own output must read back
        }
        parser.parse_bytecode(buffer, "res://", "res://fuzz.vx");
    }

    Vector<uint8_t> raw;
    raw.resize((int)p_size);
    for (size_t i = 0; i < p_size; i++) {
        raw.write[(int)i] = p_data[i];
    }
    parser.parse_bytecode(raw, "res://", "res://fuzz.vx");
    return 0;
}
