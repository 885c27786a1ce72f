// Feeds arbitrary bytes to the script front end: as source text to the tokenizer and the parser,
// then through the compiled-buffer writer and back through the buffer reader and the parser, and
// finally as a raw compiled buffer. Every input must end without crashing, stalling or reading past
// it, and a buffer written from text must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "modules/vxscript/vxscript_parser.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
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
    (void)parser.parse(text, "res://", true, "res://fuzz.vx"); // garbage input: a parse error is the usual outcome

    Vector<uint8_t> buffer = VXScriptTokenizerBuffer::parse_code_string(text);
    if (buffer.size() > 0) {
        VXScriptTokenizerBuffer reader;
        if (reader.set_code_buffer(buffer) != OK) {
            abort(); // the writer's own output must read back
        }
        (void)parser.parse_bytecode(buffer, "res://", "res://fuzz.vx"); // parse errors of the text come back too
    }

    Vector<uint8_t> raw;
    if (raw.resize((int)p_size) != OK) {
        return 0;
    }
    for (size_t i = 0; i < p_size; i++) {
        raw.write[(int)i] = p_data[i];
    }
    (void)parser.parse_bytecode(raw, "res://", "res://fuzz.vx"); // garbage input: a refusal is the usual outcome
    return 0;
}
