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
    // Trees that need more waiting values are left to the tree.
    static constexpr int MAX_STACK = 16;
    static constexpr int MAX_OPS = 256;
    static constexpr int MAX_DEPTH = 64; // of the tree

    // The value being computed lives in an accumulator; a value an operator needs later waits on
    // a stack below it.
    enum Code : uint8_t {
        LOAD_INPUT,      // the accumulator = input `index`
        LOAD_CONSTANT,   // the accumulator = `constant`
        PUSH_INPUT,      // the accumulator goes onto the stack, then = input `index`
        PUSH_CONSTANT,   // the accumulator goes onto the stack, then = `constant`
        BINARY,          // the accumulator = the stack's top value `op` the accumulator; the top goes
        BINARY_INPUT,    // the accumulator = the accumulator `op` input `index`
        BINARY_CONSTANT, // the accumulator = the accumulator `op` `constant`
        UNARY,           // the accumulator = `op` the accumulator
    };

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
    // The commonest form, a chain of int additions, subtractions and multiplications over inputs
    // and int constants (a * b + c), which has a shorter way while its inputs are ints.
    bool int_chain = false;

    static _FORCE_INLINE_ bool _int_chain_step(Variant::Operator p_op, int64_t &r_acc, int64_t p_b) {
        switch (p_op) {
            case Variant::OP_ADD:
                r_acc = int64_t(uint64_t(r_acc) + uint64_t(p_b));
                return true;
            case Variant::OP_SUBTRACT:
                r_acc = int64_t(uint64_t(r_acc) - uint64_t(p_b));
                return true;
            default:
                r_acc = int64_t(uint64_t(r_acc) * uint64_t(p_b));
                return true;
        }
    }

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
        int_chain = !ops.empty();
        for (int i = 0; i < ops.size() && int_chain; i++) {
            const Op &op = ops[i];
            const bool constant = op.code == LOAD_CONSTANT || op.code == BINARY_CONSTANT;
            if (constant && op.constant.type != Variant::INT) {
                int_chain = false;
            } else if (i == 0) {
                int_chain = op.code == LOAD_INPUT || op.code == LOAD_CONSTANT;
            } else {
                int_chain = (op.code == BINARY_INPUT || op.code == BINARY_CONSTANT) &&
                            (op.op == Variant::OP_ADD || op.op == Variant::OP_SUBTRACT ||
                             op.op == Variant::OP_MULTIPLY);
            }
        }
    }
    void clear() {
        ops.clear();
        max_input = -1;
        int_chain = false;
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
        const Op *op = ops.ptr();
        const Op *const end = op + count;
        if (int_chain) {
            int64_t chain;
            if (op->code == LOAD_INPUT) {
                const Variant &value = *p_inputs[op->index];
                if (value.get_type() != Variant::INT) {
                    goto general;
                }
                chain = value.get_int_unchecked();
            } else {
                chain = op->constant.i;
            }
            for (const Op *link = op + 1; link != end; link++) {
                int64_t b;
                if (link->code == BINARY_INPUT) {
                    const Variant &value = *p_inputs[link->index];
                    if (value.get_type() != Variant::INT) {
                        goto general;
                    }
                    b = value.get_int_unchecked();
                } else {
                    b = link->constant.i;
                }
                _int_chain_step(link->op, chain, b);
            }
            r_result.set_int(chain);
            return true;
        }
    general:
        Value stack[MAX_STACK];
        int top = -1;
        Value acc = {Variant::NIL, {0}};
        for (; op != end; op++) {
            switch (op->code) {
                case PUSH_INPUT:
                    stack[++top] = acc;
                    [[fallthrough]];
                case LOAD_INPUT:
                    if (!_load(*p_inputs[op->index], acc)) {
                        return false;
                    }
                    break;
                case PUSH_CONSTANT:
                    stack[++top] = acc;
                    [[fallthrough]];
                case LOAD_CONSTANT:
                    acc = op->constant;
                    break;
                case BINARY: {
                    Value a = stack[top--];
                    if (!_binary(op->op, a, acc)) {
                        return false;
                    }
                    acc = a;
                } break;
                case BINARY_INPUT: {
                    Value b;
                    if (!_load(*p_inputs[op->index], b) || !_binary(op->op, acc, b)) {
                        return false;
                    }
                } break;
                case BINARY_CONSTANT:
                    if (!_binary(op->op, acc, op->constant)) {
                        return false;
                    }
                    break;
                case UNARY:
                    if (!_evaluate(op->op, acc, nullptr, acc)) {
                        return false;
                    }
                    break;
            }
        }
        switch (acc.type) {
            case Variant::INT:
                r_result.set_int(acc.i);
                break;
            case Variant::REAL:
                r_result.set_real(acc.r);
                break;
            default:
                r_result.set_bool(acc.b);
                break;
        }
        return true;
    }
};

#endif // VEXEL_MODULES_VISUAL_SCRIPT_VISUAL_SCRIPT_EXPRESSION_PROGRAM_H
