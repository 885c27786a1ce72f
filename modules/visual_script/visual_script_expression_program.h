#ifndef VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_EXPRESSION_PROGRAM_H
#define VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_EXPRESSION_PROGRAM_H

// The flat form of an expression node's tree when the tree holds only inputs, number and bool
// constants and operators: a postfix list of typed operations over a small stack of numbers, made
// once per parse. A run answers the tree's value while every value met is an int, a float or a bool
// and every operator answers for them; at anything else it gives up, having changed nothing, and
// the tree is evaluated as before (which gives the same value, or the error with its text). The
// operators on numbers and bools have no side effects, so starting over is never seen.

#include "core/templates/vector.h"
#include "core/variant/variant.h"

class VisualScriptExpressionProgram {
public:
    // Deeper stacks are left to the tree.
    static constexpr int MAX_STACK = 16;
    static constexpr int MAX_OPS = 256;
    static constexpr int MAX_DEPTH = 64; // of the tree

    enum Code : uint8_t {
        PUSH_INPUT,     // push input `index`
        PUSH_CONSTANT,  // push `constant`
        BINARY,         // the two top values, under `op`, into one
        BINARY_INPUT,   // the top value and input `index`, under `op`
        BINARY_CONSTANT, // the top value and `constant`, under `op`
        UNARY,          // the top value under `op`
    };

    // Plain data, so that a run's stack costs nothing to set up.
    struct Value {
        Variant::Type type; // INT, REAL or BOOL
        union {
            int64_t i;
            double r;
            bool b;
        };
    };

    struct Op {
        Code code = PUSH_INPUT;
        Variant::Operator op = Variant::OP_ADD;
        int32_t index = 0;
        Value constant = {Variant::NIL, {0}};
    };

private:
    Vector<Op> ops;
    int max_input = -1; // the highest input index read

    static _FORCE_INLINE_ bool _load(const Variant &p_value, Value &r_value) {
        switch (p_value.get_type()) {
            case Variant::INT:
                r_value.type = Variant::INT;
                r_value.i = p_value.get_int_unchecked();
                return true;
            case Variant::REAL:
                r_value.type = Variant::REAL;
                r_value.r = p_value.get_real_unchecked();
                return true;
            case Variant::BOOL:
                r_value.type = Variant::BOOL;
                r_value.b = p_value.get_bool_unchecked();
                return true;
            default:
                return false;
        }
    }

    // The evaluator's answer for values it has no fast path for; false when it refuses them or
    // answers with something other than a number or a bool.
    static bool _evaluate(Variant::Operator p_op, const Value &p_a, const Value *p_b, Value &r_result);

    static _FORCE_INLINE_ bool _binary(Variant::Operator p_op, Value &r_a, const Value &p_b) {
        // The evaluator's own first answers for two ints (wrapping arithmetic) and two floats.
        if (r_a.type == Variant::INT && p_b.type == Variant::INT) {
            const int64_t a = r_a.i;
            const int64_t b = p_b.i;
            switch (p_op) {
                case Variant::OP_ADD:
                    r_a.i = int64_t(uint64_t(a) + uint64_t(b));
                    return true;
                case Variant::OP_SUBTRACT:
                    r_a.i = int64_t(uint64_t(a) - uint64_t(b));
                    return true;
                case Variant::OP_MULTIPLY:
                    r_a.i = int64_t(uint64_t(a) * uint64_t(b));
                    return true;
                default:
                    break;
            }
        } else if (r_a.type == Variant::REAL && p_b.type == Variant::REAL) {
            const double a = r_a.r;
            const double b = p_b.r;
            switch (p_op) {
                case Variant::OP_ADD:
                    r_a.r = a + b;
                    return true;
                case Variant::OP_SUBTRACT:
                    r_a.r = a - b;
                    return true;
                case Variant::OP_MULTIPLY:
                    r_a.r = a * b;
                    return true;
                case Variant::OP_DIVIDE:
                    r_a.r = a / b;
                    return true;
                default:
                    break;
            }
        }
        return _evaluate(p_op, r_a, &p_b, r_a);
    }

public:
    // The parser makes the program of each tree it builds (VisualScriptExpression::_compile).
    void set(const Vector<Op> &p_ops, int p_max_input) {
        ops = p_ops;
        max_input = p_max_input;
    }
    void clear() {
        ops.clear();
        max_input = -1;
    }
    bool empty() const { return ops.empty(); }
    const Vector<Op> &get_ops() const { return ops; }

    // The value of the expression for a runtime given p_input_count inputs, written to r_result;
    // false, with r_result untouched, when the tree must answer instead.
    _FORCE_INLINE_ bool run(const Variant *const *p_inputs, int p_input_count, Variant &r_result) const {
        const int count = ops.size();
        if (count == 0 || max_input >= p_input_count) {
            return false;
        }
        Value stack[MAX_STACK];
        int top = -1;
        const Op *op = ops.ptr();
        const Op *const end = op + count;
        for (; op != end; op++) {
            switch (op->code) {
                case PUSH_INPUT:
                    if (!_load(*p_inputs[op->index], stack[++top])) {
                        return false;
                    }
                    break;
                case PUSH_CONSTANT:
                    stack[++top] = op->constant;
                    break;
                case BINARY:
                    top--;
                    if (!_binary(op->op, stack[top], stack[top + 1])) {
                        return false;
                    }
                    break;
                case BINARY_INPUT: {
                    Value b;
                    if (!_load(*p_inputs[op->index], b) || !_binary(op->op, stack[top], b)) {
                        return false;
                    }
                } break;
                case BINARY_CONSTANT:
                    if (!_binary(op->op, stack[top], op->constant)) {
                        return false;
                    }
                    break;
                case UNARY:
                    if (!_evaluate(op->op, stack[top], nullptr, stack[top])) {
                        return false;
                    }
                    break;
            }
        }
        switch (stack[0].type) {
            case Variant::INT:
                r_result.set_int(stack[0].i);
                break;
            case Variant::REAL:
                r_result.set_real(stack[0].r);
                break;
            default:
                r_result.set_bool(stack[0].b);
                break;
        }
        return true;
    }
};

#endif // VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_EXPRESSION_PROGRAM_H
