// Feeds arbitrary text to the Expression parser and runs what parses. Every input must end without
// crashing; the input is bounded so that one evaluation stays within a short time budget (the
// evaluator has no loops, so its work grows with the text).
#include "core/math/expression.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > 4096) {
        return 0;
    }
    Ref<Expression> expression;
    expression.instance();
    Vector<String> inputs;
    inputs.push_back("a");
    if (expression->parse(fuzz_text(p_data, p_size), inputs) != OK) {
        return 0;
    }
    Array values;
    values.push_back(3);
    const Variant result = expression->execute(values, nullptr, false);
    (void)String(result); // what it gives must print
    return 0;
}
