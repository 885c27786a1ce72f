// Feeds arbitrary text to the Expression parser and runs what parses. Every input must end without
// crashing, and within a time budget: parse and evaluation of one input taking longer than
// TIME_BUDGET fails the run as a finding (the evaluator has no loops, so its work should grow with
// the text, which is bounded here).
#include <chrono>

#include "core/math/expression.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

constexpr size_t MAX_INPUT = 4096;
// Generous for 4 KiB under the sanitizers; a slower input is a stall an attacker could repeat.
constexpr std::chrono::milliseconds TIME_BUDGET(2000);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > MAX_INPUT) {
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    Ref<Expression> expression;
    expression.instance();
    Vector<String> inputs;
    inputs.push_back("a");
    if (expression->parse(fuzz_text(p_data, p_size), inputs) == OK) {
        Array values;
        CRASH_COND(values.push_back(3) != OK);
        const Variant result = expression->execute(values, nullptr, false);
        (void)String(result); // what it gives must print
    }
    if (std::chrono::steady_clock::now() - start > TIME_BUDGET) {
        __builtin_trap(); // over the budget
    }
    return 0;
}
