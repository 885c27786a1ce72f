// Reads arbitrary bytes as a compiled token buffer (.vxc), and the same bytes as text through the
// buffer writer; compiles what parses and runs it as the text target does: every function once
// with no arguments, under the run budget of tests/fuzz/modules/vxscript_fuzz.h. Nothing may
// crash, read past the buffer or stall.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/modules/vxscript_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = vxscript_fuzz::set_up();
    (void)ready;
    if (p_size > (1 << 16)) {
        return 0;
    }
    Vector<uint8_t> buffer;
    if (buffer.resize((int)p_size) != OK) {
        return 0;
    }
    for (size_t i = 0; i < p_size; i++) {
        buffer.write[(int)i] = p_data[i];
    }
    const vxscript_fuzz::ObjectMark mark;
    {
        const vxscript_fuzz::RunBudget budget;
        VXScriptParser parser;
        if (parser.parse_bytecode(buffer, "res://", "res://fuzz.vxc") == OK) {
            vxscript_fuzz::run_functions(vxscript_fuzz::compile_parsed(parser));
        }
        // The same bytes as text, through the buffer writer and back: what the loader of a .vxc
        // written by the engine sees.
        const Vector<uint8_t> written = VXScriptTokenizerBuffer::parse_code_string(fuzz_text(p_data, p_size));
        VXScriptParser from_text;
        if (written.size() > 0 && from_text.parse_bytecode(written, "res://", "res://fuzz.vxc") == OK) {
            vxscript_fuzz::run_functions(vxscript_fuzz::compile_parsed(from_text));
        }
        MessageQueue::get_singleton()->flush();
    }
    mark.free_made_since();
    return 0;
}
