#ifndef VEXEL_VXSCRIPT_PARSER_INTERNAL_H
#define VEXEL_VXSCRIPT_PARSER_INTERNAL_H

// What the parser (vxscript_parser.cpp) and its analyzer (vxscript_analyzer.cpp) both build on:
// node allocation, the nesting guard, script loading and the operator tables. Only those two
// files include it.

#include "modules/vxscript/vxscript_parser.h"

#include <cstring>

#include "core/global_constants.h"
#include "core/io/resource_loader.h"
#include "modules/vxscript/vxscript.h"

typedef VXScriptParser::OperatorNode ON;

// Counts one level of nesting for its lifetime; past the limit the parse fails with an error.
struct VXScriptParser::NestingScope {
    VXScriptParser *parser;
    bool ok;
    explicit NestingScope(VXScriptParser *p_parser) : parser(p_parser) {
        ok = ++parser->nesting_depth <= MAX_NESTING_DEPTH;
        if (!ok && !parser->has_error) {
            parser->_set_error("Maximum nesting depth exceeded (" + itos(MAX_NESTING_DEPTH) + " levels).");
        }
    }
    ~NestingScope() { parser->nesting_depth--; }
};

template <class T> T *VXScriptParser::alloc_node() {
    T *node = new (_arena_allocate(sizeof(T))) T;
    node->next = node_list;
    node_list = node;
    if (!head) {
        head = node;
    }
    node->line = tokenizer ? tokenizer->get_token_line() : 0;
    node->column = tokenizer ? tokenizer->get_token_column() : 0;
    return node;
}

// A script through the resource cache. A VXScript that this thread is loading further up (scripts
// naming each other in a ring) is not asked of the loader, which would only report the ring as an
// engine error: nothing comes back and r_in_load is set.
inline Ref<Script> load_script(const String &p_path, bool *r_in_load = nullptr) {
    if (r_in_load) {
        *r_in_load = false;
    }
    if (p_path.empty()) {
        return Ref<Script>();
    }
    if (VXScript::is_loading(p_path)) {
        if (r_in_load) {
            *r_in_load = true;
        }
        return Ref<Script>();
    }
    return Ref<Script>(ResourceLoader::load(p_path));
}

inline bool is_assignment(ON::Operator p_op) {
    return p_op >= ON::OP_ASSIGN && p_op <= ON::OP_ASSIGN_BIT_XOR;
}

// The engine's named integers that every script sees (key codes, error codes, type ids ...). A
// linear walk: it is reached only for names that nothing nearer resolved.
inline bool find_global_constant(const StringName &p_name, int64_t &r_value) {
    CharString name = String(p_name).utf8();
    int count = GlobalConstants::get_global_constant_count();
    for (int i = 0; i < count; i++) {
        const char *candidate = GlobalConstants::get_global_constant_name(i);
        if (candidate && strcmp(candidate, name.get_data()) == 0) {
            r_value = GlobalConstants::get_global_constant_value(i);
            return true;
        }
    }
    return false;
}

inline bool variant_operator_of(ON::Operator p_op, Variant::Operator &r_op, bool &r_unary) {
    r_unary = false;
    switch (p_op) {
        case ON::OP_NEGATE: r_op = Variant::OP_NEGATE; r_unary = true; return true;
        case ON::OP_POSITIVE: r_op = Variant::OP_POSITIVE; r_unary = true; return true;
        case ON::OP_NOT: r_op = Variant::OP_NOT; r_unary = true; return true;
        case ON::OP_BIT_NEGATE: r_op = Variant::OP_BIT_NEGATE; r_unary = true; return true;
        case ON::OP_IN: r_op = Variant::OP_IN; return true;
        case ON::OP_EQUAL: r_op = Variant::OP_EQUAL; return true;
        case ON::OP_NOT_EQUAL: r_op = Variant::OP_NOT_EQUAL; return true;
        case ON::OP_LESS: r_op = Variant::OP_LESS; return true;
        case ON::OP_LESS_EQUAL: r_op = Variant::OP_LESS_EQUAL; return true;
        case ON::OP_GREATER: r_op = Variant::OP_GREATER; return true;
        case ON::OP_GREATER_EQUAL: r_op = Variant::OP_GREATER_EQUAL; return true;
        case ON::OP_AND: r_op = Variant::OP_AND; return true;
        case ON::OP_OR: r_op = Variant::OP_OR; return true;
        case ON::OP_ADD: r_op = Variant::OP_ADD; return true;
        case ON::OP_SUBTRACT: r_op = Variant::OP_SUBTRACT; return true;
        case ON::OP_MULTIPLY: r_op = Variant::OP_MULTIPLY; return true;
        case ON::OP_DIVIDE: r_op = Variant::OP_DIVIDE; return true;
        case ON::OP_MODULE: r_op = Variant::OP_MODULE; return true;
        case ON::OP_SHIFT_LEFT: r_op = Variant::OP_SHIFT_LEFT; return true;
        case ON::OP_SHIFT_RIGHT: r_op = Variant::OP_SHIFT_RIGHT; return true;
        case ON::OP_BIT_AND: r_op = Variant::OP_BIT_AND; return true;
        case ON::OP_BIT_OR: r_op = Variant::OP_BIT_OR; return true;
        case ON::OP_BIT_XOR: r_op = Variant::OP_BIT_XOR; return true;
        default: return false;
    }
}

#endif // VEXEL_VXSCRIPT_PARSER_INTERNAL_H
