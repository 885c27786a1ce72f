// Feeds arbitrary bytes to the XML parser and walks every node, asking each for everything it
// holds. The parser must end every document without reading past it, stalling or crashing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/xml_parser.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "core/string/string_name.h"

namespace {

// Reports about malformed input are expected (the decoder's lines about malformed UTF-8 among
// them); printing them would only slow the runs down. Node names are interned: the name table is
// set up once.
bool set_up() {
    // Reports go through the OS's logger, which the switch below silences; without an OS they
    // would go to standard error whatever the switch says.
    static OS *os = new OS;
    (void)os;
    MemoryPool::setup();
    StringName::setup();
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size == 0 || p_size > (1 << 20)) {
        return 0;
    }

    Vector<uint8_t> buffer;
    if (buffer.resize((int)p_size) != OK) {
        return 0;
    }
    memcpy(buffer.ptrw(), p_data, p_size);

    XMLParser parser;
    if (parser.open_buffer(buffer) != OK) {
        return 0;
    }
    // Every successful read moves forward by a byte at least.
    size_t reads = 0;
    while (parser.read() == OK) {
        if (++reads > p_size) {
            __builtin_trap();
        }
        if (parser.get_node_offset() >= p_size) {
            __builtin_trap();
        }
        if (parser.get_node_type() == XMLParser::NODE_TEXT) {
            parser.get_node_data();
        } else {
            parser.get_node_name();
        }
        const int count = parser.get_attribute_count();
        for (int i = 0; i < count; i++) {
            parser.has_attribute(parser.get_attribute_name(i));
            parser.get_attribute_value(i);
        }
        parser.get_named_attribute_value_safe("id");
        if (parser.get_node_type() == XMLParser::NODE_ELEMENT && (reads & 7) == 0) {
            parser.skip_section();
        }
    }

    // Starting anywhere in the document must be as safe as starting at its beginning.
    for (uint64_t position = p_data[0] % p_size; position < p_size; position += 1 + p_data[0]) {
        (void)parser.seek(position); // garbage input: a read error at the new place is the usual outcome
    }
    return 0;
}
