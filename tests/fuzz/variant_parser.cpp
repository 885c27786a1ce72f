// Feeds arbitrary text to the Variant text reader. What it accepts must write back to text that
// reads again to a value that writes the same.
#include "core/variant/variant_parser.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    VariantParser::StreamString stream(fuzz_text(p_data, p_size));
    Variant value;
    String error;
    int line = 0;
    if (VariantParser::parse(&stream, value, error, line) != OK) {
        return 0;
    }
    String written;
    if (VariantWriter::write_to_string(value, written) != OK) {
        return 0; // values the writer refuses (objects) are not the reader's fault
    }
    VariantParser::StreamString again_stream(written);
    Variant again;
    String again_written;
    if (VariantParser::parse(&again_stream, again, error, line) != OK ||
        VariantWriter::write_to_string(again, again_written) != OK || again_written != written) {
        __builtin_trap(); // written text that does not read back the same
    }
    return 0;
}
