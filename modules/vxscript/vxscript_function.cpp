#include "modules/vxscript/vxscript_function.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"
#include "core/object/object_hold.h"
#include "modules/vxscript/vxscript.h"
#include "modules/vxscript/vxscript_functions.h"

#include <alloca.h>
#include <initializer_list>
#include <limits>
#include <utility>

int VXScriptFunction::max_call_stack = 1024;
std::atomic<uint64_t> VXScriptFunction::method_generation{0};

// Nested script calls on this thread: the limit turns runaway recursion into a script error
// instead of a crash.
static thread_local int call_depth = 0;

// A reference-counted owner held for the length of a call.
struct OwnerHold {
    Reference *ref = nullptr;
    OwnerHold() = default;
    OwnerHold(const OwnerHold &) = delete;
    OwnerHold &operator=(const OwnerHold &) = delete;
    ~OwnerHold() {
        if (ref && ref->unreference()) {
            memdelete(ref);
        }
    }
};

// Frames up to this size are taken from the machine stack (about 85 slots: nearly every function);
// with the call-depth limit this bounds what script calls take of it.
static constexpr size_t max_machine_frame_bytes = 2048;

// The heap block of a frame too large for the machine stack, freed when the call returns (after
// its slots were destroyed).
struct HeapFrame {
    uint8_t *bytes = nullptr;
    HeapFrame() = default;
    HeapFrame(const HeapFrame &) = delete;
    HeapFrame &operator=(const HeapFrame &) = delete;
    ~HeapFrame() {
        if (bytes) {
            Memory::free_static(bytes);
        }
    }
};

bool VXScriptDataType::is_type(const Variant &p_variant, bool p_allow_implicit_conversion) const {
    if (!has_type) {
        return true;
    }
    switch (kind) {
    case UNINITIALIZED:
        return false;
    case BUILTIN: {
        const Variant::Type var_type = p_variant.get_type();
        if (var_type == builtin_type) {
            return true;
        }
        if (!p_allow_implicit_conversion) {
            return false;
        }
        if (builtin_type == Variant::NIL) {
            return true;
        }
        if (var_type == Variant::NIL) {
            return builtin_type == Variant::OBJECT;
        }
        return Variant::can_convert_strict(var_type, builtin_type);
    }
    case NATIVE: {
        if (p_variant.get_type() == Variant::NIL) {
            return true;
        }
        if (p_variant.get_type() != Variant::OBJECT || p_variant.is_invalid_object()) {
            return false;
        }
        Object *obj = p_variant;
        if (!obj) {
            return false;
        }
        const StringName cls = obj->get_class_name();
        return ClassDB::is_parent_class(cls, native_type) ||
               ClassDB::is_parent_class(cls, StringName("_" + String(native_type)));
    }
    case SCRIPT:
    case VXSCRIPT: {
        if (p_variant.get_type() == Variant::NIL) {
            return true;
        }
        if (p_variant.get_type() != Variant::OBJECT || p_variant.is_invalid_object()) {
            return false;
        }
        Object *obj = p_variant;
        if (!obj || !obj->get_script_instance()) {
            return false;
        }
        Ref<Script> base = obj->get_script_instance()->get_script();
        while (base.is_valid()) {
            if (base.ptr() == script_type) {
                return true;
            }
            base = base->get_base_script();
        }
        return false;
    }
    }
    return false;
}

VXScriptDataType VXScriptFunction::get_argument_type(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, argument_types.size(), VXScriptDataType());
    return argument_types[p_idx];
}

// -- The prepared copy ------------------------------------------------------------------------------
//
// The checks an instruction makes on every run (its length, its operand modes and indices, its jump
// target) are made once here for the whole function. When all of them pass, the frequent
// instructions get their prepared forms, whose plain operands (stack slots, function constants, nil)
// are rewritten into a byte offset with a base number in its low 2 bits (a Variant's size is a
// multiple of 4): one load and one add find the Variant, and a stack slot's word is its offset as
// it is. Where the kinds of all operands are known, the opcode says so (the _SS and _SI forms). Every jump target is the start of an instruction, so no run can read an
// operand word as an opcode. A function with any malformed instruction runs its code as it is.

enum PreparedBase {
    PB_STACK = 0,
    PB_CONSTANT = 1,
    PB_NIL = 2,
    PB_MEMBER = 3, // a member of the call's instance: only in the _MEMBER forms, which check it at each use
};

static_assert(sizeof(Variant) % 4 == 0, "the low 2 bits of a slot offset hold its base");

static int _prepared_operand(uint32_t p_base, uint32_t p_index) {
    return int((p_index * uint32_t(sizeof(Variant))) | p_base);
}

// The number of words of the instruction at p_ip, or 0 when its opcode is unknown or its counts
// are negative (whether it fits in the code is the caller's test).
static int _instruction_length(const int *p_code, int p_ip, int p_size) {
    typedef VXScriptFunction F;
    const int op = p_code[p_ip];
    // The count word of the instructions of variable length, when it is there.
    auto count_at = [&](int p_word) { return p_ip + p_word < p_size ? p_code[p_ip + p_word] : -1; };
    switch (op) {
    case F::BC_EVALUATE:
        return 5;
    case F::BC_IS_INSTANCE_OF:
    case F::BC_HAS_BUILTIN_TYPE:
    case F::BC_STORE_KEYED:
    case F::BC_LOAD_KEYED:
    case F::BC_STORE_ATTRIBUTE:
    case F::BC_LOAD_ATTRIBUTE:
    case F::BC_COPY_AS_BUILTIN:
    case F::BC_CONVERT_BUILTIN:
    case F::BC_COPY_AS_NATIVE:
    case F::BC_COPY_AS_SCRIPT:
    case F::BC_CONVERT_NATIVE:
    case F::BC_CONVERT_SCRIPT:
        return 4;
    case F::BC_STORE_OWNER_PROPERTY:
    case F::BC_LOAD_OWNER_PROPERTY:
    case F::BC_COPY:
    case F::BC_GOTO_IF:
    case F::BC_GOTO_UNLESS:
    case F::BC_SUSPEND_ON_SIGNAL:
    case F::BC_RESERVED_SKIP3:
        return 3;
    case F::BC_COPY_TRUE:
    case F::BC_COPY_FALSE:
    case F::BC_RESUMED_VALUE:
    case F::BC_GOTO:
    case F::BC_RETURN:
    case F::BC_LINE:
        return 2;
    case F::BC_RESERVED_STOP:
    case F::BC_SUSPEND:
    case F::BC_GOTO_DEFAULTS:
    case F::BC_RESERVED_SKIP1:
    case F::BC_STOP:
        return 1;
    case F::BC_LOOP_START:
    case F::BC_LOOP_NEXT:
        return 5;
    case F::BC_MAKE_VALUE:
    case F::BC_INVOKE_BUILTIN:
    case F::BC_INVOKE_BASE: {
        const int argc = count_at(2);
        return argc < 0 || argc > p_size ? 0 : argc + 4;
    }
    case F::BC_MAKE_ARRAY: {
        const int count = count_at(1);
        return count < 0 || count > p_size ? 0 : count + 3;
    }
    case F::BC_MAKE_DICTIONARY: {
        const int count = count_at(1);
        return count < 0 || count > p_size ? 0 : 2 * count + 3;
    }
    case F::BC_INVOKE:
    case F::BC_INVOKE_RESULT: {
        const int argc = count_at(1);
        return argc < 0 || argc > p_size ? 0 : argc + 5;
    }
    default:
        return 0;
    }
}

void VXScriptFunction::_prepare() {
    _prepared.clear();
    _boundaries.clear();
    _opcode_limit = BC_MAX;
    // The machine runs a copy with one word more than the code, a stop: an instruction that looks
    // at the next one may read it at the very end, and every position up to the end is readable.
    Vector<int> copy = code;
    if (copy.push_back(BC_STOP)) {
        ERR_PRINT("Out of memory preparing the function '" + String(name) + "': it does nothing.");
        _code_ptr = nullptr;
        _code_size = 0;
        return;
    }
    _prepared = copy;
    _code_ptr = _prepared.ptr();
    const int size = code.size();
    if (size == 0 || size >= ADDR_MASK) {
        return;
    }
    const int *c = code.ptr();
    Vector<uint8_t> starts;
    if (starts.resize(size + 1) != OK) {
        return;
    }
    uint8_t *start = starts.ptrw();
    memset(start, 0, size_t(size) + 1);
    for (int ip = 0; ip < size;) {
        const int length = _instruction_length(c, ip, size);
        if (length <= 0 || length > size - ip) {
            return;
        }
        start[ip] = 1;
        ip += length;
    }
    start[size] = 1; // the end: a loop that is done may leave to it
    // A target inside the code must start an instruction; one outside is refused by its instruction.
    auto lands_well = [&](int p_target) { return p_target < 0 || p_target > size || start[p_target]; };
    for (int ip = 0; ip < size; ip += _instruction_length(c, ip, size)) {
        const int op = c[ip];
        if ((op == BC_GOTO && !lands_well(c[ip + 1])) ||
            ((op == BC_GOTO_IF || op == BC_GOTO_UNLESS) && !lands_well(c[ip + 2])) ||
            ((op == BC_LOOP_START || op == BC_LOOP_NEXT) && !lands_well(c[ip + 3]))) {
            return;
        }
    }
    for (int k = 0; k < default_arguments.size(); k++) {
        if (!lands_well(default_arguments[k])) {
            return;
        }
    }

    Vector<int> prepared = copy;
    int *out = prepared.ptrw();
    const StringName free_name("free");
    // The prepared form of a plain operand, or -1 (a written one must be a stack slot).
    auto plain = [&](int p_address, bool p_written) {
        const uint32_t mode = uint32_t(p_address) >> ADDR_BITS;
        const int index = p_address & ADDR_MASK;
        if ((mode == ADDR_VARIABLE || mode == ADDR_TEMPORARY) && index < stack_size) {
            return _prepared_operand(PB_STACK, uint32_t(index));
        }
        if (p_written) {
            return -1;
        }
        if (mode == ADDR_FUNCTION_CONSTANT && index < constants.size()) {
            return _prepared_operand(PB_CONSTANT, uint32_t(index));
        }
        if (mode == ADDR_NIL) {
            return _prepared_operand(PB_NIL, 0);
        }
        return -1;
    };
    // Rewrites the operands at p_words (true: written) when all are plain; false, with nothing
    // changed, when one is not.
    auto rewrite = [&](int p_ip, std::initializer_list<std::pair<int, bool>> p_words) {
        for (const std::pair<int, bool> &w : p_words) {
            if (plain(c[p_ip + w.first], w.second) < 0) {
                return false;
            }
        }
        for (const std::pair<int, bool> &w : p_words) {
            out[p_ip + w.first] = plain(c[p_ip + w.first], w.second);
        }
        return true;
    };
    // A plain operand or a member, for the _MEMBER forms; -1 when it is neither.
    auto plain_or_member = [&](int p_address, bool p_written) {
        const int prepared = plain(p_address, p_written);
        if (prepared >= 0 || uint32_t(p_address) >> ADDR_BITS != ADDR_MEMBER) {
            return prepared;
        }
        return _prepared_operand(PB_MEMBER, uint32_t(p_address & ADDR_MASK));
    };
    // The _MEMBER form of the instruction at p_ip when its operands at p_words are plain or members.
    auto rewrite_member = [&](int p_ip, int p_form, std::initializer_list<std::pair<int, bool>> p_words) {
        for (const std::pair<int, bool> &w : p_words) {
            if (plain_or_member(c[p_ip + w.first], w.second) < 0) {
                return;
            }
        }
        for (const std::pair<int, bool> &w : p_words) {
            out[p_ip + w.first] = plain_or_member(c[p_ip + w.first], w.second);
        }
        out[p_ip] = p_form;
    };
    auto inside = [&](int p_target) { return p_target >= 0 && p_target < size; };
    for (int ip = 0; ip < size; ip += _instruction_length(c, ip, size)) {
        switch (c[ip]) {
        case BC_EVALUATE: {
            const int op = c[ip + 1];
            if (op < 0 || op >= Variant::OP_MAX) {
                break;
            }
            if (!rewrite(ip, {{2, false}, {3, false}, {4, true}})) {
                rewrite_member(ip, BCP_EVALUATE_MEMBER, {{2, false}, {3, false}, {4, true}});
                break;
            }
            int fast = BCP_EVALUATE;
            bool comparison = true;
            switch (op) {
            case Variant::OP_ADD: fast = BCP_ADD; comparison = false; break;
            case Variant::OP_SUBTRACT: fast = BCP_SUBTRACT; comparison = false; break;
            case Variant::OP_MULTIPLY: fast = BCP_MULTIPLY; comparison = false; break;
            case Variant::OP_EQUAL: fast = BCP_EQUAL; break;
            case Variant::OP_NOT_EQUAL: fast = BCP_NOT_EQUAL; break;
            case Variant::OP_LESS: fast = BCP_LESS; break;
            case Variant::OP_LESS_EQUAL: fast = BCP_LESS_EQUAL; break;
            case Variant::OP_GREATER: fast = BCP_GREATER; break;
            case Variant::OP_GREATER_EQUAL: fast = BCP_GREATER_EQUAL; break;
            default: comparison = false; break;
            }
            out[ip] = fast;
            // A branch on the comparison's result right after it: the comparison takes it.
            const int next = ip + 5;
            if (comparison && next + 3 <= size && (c[next] == BC_GOTO_IF || c[next] == BC_GOTO_UNLESS) &&
                c[next + 1] == c[ip + 4] && inside(c[next + 2])) {
                out[next] = c[next] == BC_GOTO_IF ? BCP_GOTO_IF_RESULT : BCP_GOTO_UNLESS_RESULT;
                out[next + 1] = out[ip + 4];
            }
        } break;
        case BC_LINE:
            out[ip] = BCP_LINE;
            break;
        case BC_COPY:
            if (rewrite(ip, {{1, true}, {2, false}})) {
                out[ip] = BCP_COPY;
            } else {
                rewrite_member(ip, BCP_COPY_MEMBER, {{1, true}, {2, false}});
            }
            break;
        case BC_GOTO:
            if (inside(c[ip + 1])) {
                out[ip] = BCP_GOTO;
            }
            break;
        case BC_GOTO_IF:
        case BC_GOTO_UNLESS:
            if (out[ip] == c[ip] && inside(c[ip + 2]) && rewrite(ip, {{1, false}})) {
                out[ip] = c[ip] == BC_GOTO_IF ? BCP_GOTO_IF : BCP_GOTO_UNLESS;
            }
            break;
        case BC_RETURN:
            if (rewrite(ip, {{1, false}})) {
                out[ip] = BCP_RETURN;
            } else {
                rewrite_member(ip, BCP_RETURN_MEMBER, {{1, false}});
            }
            break;
        case BC_LOOP_NEXT:
            if (c[ip + 3] >= 0 && c[ip + 3] <= size && rewrite(ip, {{1, true}, {2, false}, {4, true}})) {
                out[ip] = BCP_LOOP_NEXT;
            }
            break;
        case BC_STORE_KEYED:
            if (rewrite(ip, {{1, true}, {2, false}, {3, false}})) {
                out[ip] = BCP_STORE_KEYED;
            }
            break;
        case BC_LOAD_KEYED:
            if (rewrite(ip, {{1, false}, {2, false}, {3, true}})) {
                out[ip] = BCP_LOAD_KEYED;
            }
            break;
        case BC_INVOKE:
        case BC_INVOKE_RESULT: {
            const int argc = c[ip + 1];
            const int nidx = c[ip + 3];
            if (argc > max_call_arguments || nidx < 0 || nidx >= global_names.size() ||
                plain(c[ip + 4 + argc], true) < 0 || global_names[nidx] == free_name) {
                break; // (free() frees the object whatever its script says: the general road)
            }
            bool all = true;
            for (int i = 0; i < argc && all; i++) {
                all = plain(c[ip + 4 + i], false) >= 0;
            }
            if (!all) {
                break;
            }
            for (int i = 0; i < argc; i++) {
                out[ip + 4 + i] = plain(c[ip + 4 + i], false);
            }
            out[ip + 4 + argc] = plain(c[ip + 4 + argc], true);
            out[ip] = c[ip] == BC_INVOKE ? BCP_INVOKE : BCP_INVOKE_RESULT;
        } break;
        default:
            break;
        }
    }
    // The forms whose operand kinds the opcode tells, from the prepared ones.
    auto is_slot = [&](int p_word) { return (uint32_t(p_word) & 3u) == PB_STACK; };
    for (int ip = 0; ip < size; ip += _instruction_length(c, ip, size)) {
        const int op = out[ip];
        if (op >= BCP_ADD && op <= BCP_GREATER_EQUAL) {
            if (!is_slot(out[ip + 2])) {
                continue;
            }
            const int pair = BCP_ADD_SS + 2 * (op - BCP_ADD);
            if (is_slot(out[ip + 3])) {
                out[ip] = pair;
                continue;
            }
            const int b = c[ip + 3];
            if (uint32_t(b) >> ADDR_BITS != ADDR_FUNCTION_CONSTANT) {
                continue;
            }
            const Variant &k = constants[b & ADDR_MASK];
            if (k.get_type() == Variant::INT && k.get_int_unchecked() >= std::numeric_limits<int32_t>::min() &&
                k.get_int_unchecked() <= std::numeric_limits<int32_t>::max()) {
                out[ip] = pair + 1;
                out[ip + 3] = int(k.get_int_unchecked());
            }
        } else if (op == BCP_COPY && is_slot(out[ip + 2])) {
            out[ip] = BCP_COPY_SS;
        } else if (op == BCP_RETURN && is_slot(out[ip + 1])) {
            out[ip] = BCP_RETURN_S;
        } else if (op == BCP_LOOP_NEXT && is_slot(out[ip + 2]) && out[ip + 1] != out[ip + 4]) {
            out[ip] = BCP_LOOP_NEXT_S;
        }
    }
    _prepared = prepared;
    _boundaries = starts;
    _code_ptr = _prepared.ptr();
    _opcode_limit = BCP_MAX;
}

String VXScriptFunction::call_error_text(const Variant::CallError &p_err, const String &p_subject,
                                         const Variant **p_args) {
    switch (p_err.error) {
    case Variant::CallError::CALL_ERROR_INVALID_ARGUMENT: {
        const String from = p_args ? Variant::get_type_name(p_args[p_err.argument]->get_type()) : String("?");
        return "Invalid type in " + p_subject + ". Cannot convert argument " + itos(p_err.argument + 1) + " from " +
               from + " to " + Variant::get_type_name(p_err.expected) + ".";
    }
    case Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
    case Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
        return "Invalid call to " + p_subject + ". Expected " + itos(p_err.argument) + " arguments.";
    case Variant::CallError::CALL_ERROR_INVALID_METHOD:
        return "Invalid call. Nonexistent " + p_subject + ".";
    case Variant::CallError::CALL_ERROR_INSTANCE_IS_NULL:
        return "Attempt to call " + p_subject + " on a null instance.";
    default:
        return "Bug, call error: #" + itos(p_err.error);
    }
}

void VXScriptFunction::_report(const String &p_text, int p_line) const {
    const String func = String(name);
    const String src = String(source).empty() ? String("built-in") : String(source);
    _err_print_error(func.utf8().get_data(), src.utf8().get_data(), p_line, p_text, ERR_HANDLER_SCRIPT);
}

// The function of that name in p_script or its bases, or null.
static _FORCE_INLINE_ VXScriptFunction *_find_method(VXScript *p_script, const StringName &p_name) {
    for (VXScript *s = p_script; s; s = s->base_script_ptr) {
        Map<StringName, VXScriptFunction *>::Element *E = s->method_map.find(p_name);
        if (E) {
            return E->get();
        }
    }
    return nullptr;
}

// a op b for two numbers, written into dst, as Variant::evaluate gives it (ints wrap modulo 2^64, an
// int meeting a float counts as a float). False, with dst untouched, for every other case: the
// other operators, other types, and the quotients that are errors (by zero, lowest int by -1),
// which the general evaluator answers and explains.
static _FORCE_INLINE_ bool _evaluate_numbers(Variant::Operator p_op, const Variant &p_a, const Variant &p_b,
                                             Variant &r_dst) {
    const Variant::Type ta = p_a.get_type();
    const Variant::Type tb = p_b.get_type();
    if (ta == Variant::INT && tb == Variant::INT) {
        const int64_t a = p_a.get_int_unchecked();
        const int64_t b = p_b.get_int_unchecked();
        switch (p_op) {
        case Variant::OP_ADD:
            r_dst.set_int(int64_t(uint64_t(a) + uint64_t(b)));
            return true;
        case Variant::OP_SUBTRACT:
            r_dst.set_int(int64_t(uint64_t(a) - uint64_t(b)));
            return true;
        case Variant::OP_MULTIPLY:
            r_dst.set_int(int64_t(uint64_t(a) * uint64_t(b)));
            return true;
        case Variant::OP_DIVIDE:
        case Variant::OP_MODULE:
            if (b == 0 || (b == -1 && a == std::numeric_limits<int64_t>::min())) {
                return false;
            }
            r_dst.set_int(p_op == Variant::OP_DIVIDE ? a / b : a % b);
            return true;
        case Variant::OP_EQUAL:
            r_dst.set_bool(a == b);
            return true;
        case Variant::OP_NOT_EQUAL:
            r_dst.set_bool(a != b);
            return true;
        case Variant::OP_LESS:
            r_dst.set_bool(a < b);
            return true;
        case Variant::OP_LESS_EQUAL:
            r_dst.set_bool(a <= b);
            return true;
        case Variant::OP_GREATER:
            r_dst.set_bool(a > b);
            return true;
        case Variant::OP_GREATER_EQUAL:
            r_dst.set_bool(a >= b);
            return true;
        default:
            return false;
        }
    }
    if ((ta != Variant::INT && ta != Variant::REAL) || (tb != Variant::INT && tb != Variant::REAL)) {
        return false;
    }
    const double a = ta == Variant::INT ? double(p_a.get_int_unchecked()) : p_a.get_real_unchecked();
    const double b = tb == Variant::INT ? double(p_b.get_int_unchecked()) : p_b.get_real_unchecked();
    switch (p_op) {
    case Variant::OP_ADD:
        r_dst.set_real(a + b);
        return true;
    case Variant::OP_SUBTRACT:
        r_dst.set_real(a - b);
        return true;
    case Variant::OP_MULTIPLY:
        r_dst.set_real(a * b);
        return true;
    case Variant::OP_DIVIDE:
        r_dst.set_real(a / b);
        return true;
    case Variant::OP_EQUAL:
        r_dst.set_bool(a == b);
        return true;
    case Variant::OP_NOT_EQUAL:
        r_dst.set_bool(a != b);
        return true;
    case Variant::OP_LESS:
        r_dst.set_bool(a < b);
        return true;
    case Variant::OP_LESS_EQUAL:
        r_dst.set_bool(a <= b);
        return true;
    case Variant::OP_GREATER:
        r_dst.set_bool(a > b);
        return true;
    case Variant::OP_GREATER_EQUAL:
        r_dst.set_bool(a >= b);
        return true;
    default:
        return false;
    }
}

// What one call site found for a name on one script, while the scripts' methods stay as they were
// (the generation). Per thread, so that no entry is read half written; a direct-mapped table over
// the sites' code addresses.
struct MethodCacheEntry {
    const int *site = nullptr;
    const VXScript *script = nullptr;
    uint64_t generation = 0;
    VXScriptFunction *function = nullptr;
};
static constexpr int method_cache_size = 256; // a power of two
static thread_local MethodCacheEntry method_cache[method_cache_size];

// _find_method, answered from the call site's cache when the same script asked it last.
static _FORCE_INLINE_ VXScriptFunction *_find_method_at(const int *p_site, VXScript *p_script,
                                                        const StringName &p_name) {
    MethodCacheEntry &entry = method_cache[(uintptr_t(p_site) / sizeof(int)) & (method_cache_size - 1)];
    const uint64_t generation = VXScriptFunction::get_method_generation();
    if (entry.site == p_site && entry.script == p_script && entry.generation == generation) {
        return entry.function;
    }
    VXScriptFunction *found = _find_method(p_script, p_name);
    entry.site = p_site;
    entry.script = p_script;
    entry.generation = generation;
    entry.function = found;
    return found;
}

// The general road of EVALUATE, for what _evaluate_numbers does not answer; false, with r_err
// set, when the operator refuses the operands.
static bool _evaluate_general(Variant::Operator p_op, Variant *a, Variant *b, Variant *dst, String &r_err) {
    const Variant::Type ta = a->get_type();
    const Variant::Type tb = b->get_type();
    if (p_op == Variant::OP_ADD && dst == a && a != b && ta == Variant::STRING && tb == Variant::STRING) {
        // s += t appends to s in place (its block grows by doubling) instead of copying s.
        a->get_string_unchecked() += b->get_string_unchecked();
        return true;
    }
    bool valid;
    Variant ret;
    // Straight into dst unless it is an operand of another kind than a number (the evaluator reads
    // numbers before it writes, other values not always).
    const bool numbers = (ta == Variant::INT || ta == Variant::REAL) && (tb == Variant::INT || tb == Variant::REAL);
    Variant &out = (numbers || (dst != a && dst != b)) ? *dst : ret;
    Variant::evaluate(p_op, *a, *b, out, valid);
    if (unlikely(!valid)) {
        if (out.get_type() == Variant::STRING) {
            // The evaluator explains itself (division by zero and the like).
            r_err = "Error in operator '" + Variant::get_operator_name(p_op) + "': " + String(out) + ".";
        } else {
            r_err = "Invalid operands '" + Variant::get_type_name(a->get_type()) + "' and '" +
                    Variant::get_type_name(b->get_type()) + "' in operator '" + Variant::get_operator_name(p_op) +
                    "'.";
        }
        return false;
    }
    if (&out == &ret) {
        *dst = std::move(ret);
    }
    return true;
}

// base[key] = value; false, with r_err set, when the base refuses it.
static bool _store_keyed(Variant *base, const Variant *key, const Variant *value, String &r_err) {
    bool valid;
    base->set(*key, *value, &valid);
    if (unlikely(!valid)) {
        r_err = "Invalid set index '" + String(*key) + "' (on base: '" + Variant::get_type_name(base->get_type()) +
                "') with value of type '" + Variant::get_type_name(value->get_type()) + "'.";
        return false;
    }
    return true;
}

// dst = base[key]; false, with r_err set, when the base has no such key.
static bool _load_keyed(const Variant *base, const Variant *key, Variant *dst, String &r_err) {
    bool valid;
    Variant ret = base->get(*key, &valid);
    if (unlikely(!valid)) {
        r_err = "Invalid get index '" + String(*key) + "' (on base: '" + Variant::get_type_name(base->get_type()) +
                "').";
        return false;
    }
    *dst = std::move(ret);
    return true;
}

// The index of an int key into p_count elements as a keyed access reads it (from the end when
// negative), or -1 when it is outside or not an int that fits (the general road decides those).
static _FORCE_INLINE_ int _element_index(const Variant *p_key, int p_count) {
    if (p_key->get_type() != Variant::INT) {
        return -1;
    }
    int64_t index = p_key->get_int_unchecked();
    if (index < 0) {
        index += p_count;
    }
    return index >= 0 && index < p_count ? int(index) : -1;
}

// One step of the general iteration of a for loop (the first with p_start): r_more tells whether
// iterator got a next element. False, with r_err set, when the container cannot be iterated.
static bool _iterate(bool p_start, Variant *counter, Variant *container, Variant *iterator, bool &r_more,
                     String &r_err) {
    bool valid;
    r_more = p_start ? container->iter_init(*counter, valid) : container->iter_next(*counter, valid);
    if (unlikely(!valid)) {
        r_err = "Unable to iterate on object of type '" + Variant::get_type_name(container->get_type()) + "'.";
        return false;
    }
    if (r_more) {
        *iterator = container->iter_get(*counter, valid);
        if (unlikely(!valid)) {
            r_err = "Unable to obtain iterator object of type '" + Variant::get_type_name(container->get_type()) +
                    "'.";
            return false;
        }
    }
    return true;
}

// What one call site found for a name among the built-in methods of one type, while the method
// tables stay as they were; per thread and direct-mapped, as the method cache above. The scripts'
// generation is kept too: it changes when a function is released, whose code addresses a new
// function's call sites, naming other methods, may then take.
struct BuiltinCacheEntry {
    const int *site = nullptr;
    Variant::Type type = Variant::NIL;
    uint64_t generation = 0;
    uint64_t function_generation = 0;
    const Variant::BuiltinMethod *method = nullptr;
};
static thread_local BuiltinCacheEntry builtin_cache[method_cache_size];

// Variant::find_builtin_method, answered from the call site's cache when a value of the same type
// asked it last.
static _FORCE_INLINE_ const Variant::BuiltinMethod *_find_builtin_at(const int *p_site, Variant::Type p_type,
                                                                     const StringName &p_name) {
    BuiltinCacheEntry &entry = builtin_cache[(uintptr_t(p_site) / sizeof(int)) & (method_cache_size - 1)];
    const uint64_t generation = Variant::get_builtin_method_generation();
    const uint64_t function_generation = VXScriptFunction::get_method_generation();
    if (entry.site == p_site && entry.type == p_type && entry.generation == generation &&
        entry.function_generation == function_generation) {
        return entry.method;
    }
    entry.site = p_site;
    entry.type = p_type;
    entry.generation = generation;
    entry.function_generation = function_generation;
    entry.method = Variant::find_builtin_method(p_type, p_name);
    return entry.method;
}

#define INSTANCE_GONE_TEXT "The instance of this call was freed while the call ran."

// Ends the call when its instance is gone (see the life record below): for the instructions that
// reach the instance without an operand.
#define CHECK_INSTANCE_ALIVE()                                    \
    if (unlikely(frame->life && !frame->life->is_alive())) {      \
        err_text = INSTANCE_GONE_TEXT;              \
        goto failed;                                \
    }

// Reads operand word n of the current instruction as an address; a bad one ends the call. Stack
// slots and function constants, the common operands, are resolved in line.
#define GET_VARIANT(m_var, m_word)                                                                     \
    Variant *m_var;                                                                                    \
    {                                                                                                  \
        const int op_addr = ip[m_word];                                                   \
        const uint32_t op_mode = uint32_t(op_addr) >> ADDR_BITS;                                       \
        const int op_index = op_addr & ADDR_MASK;                                                      \
        VXScriptInstanceLife *const op_life = frame->life;                                             \
        if (likely((op_mode == ADDR_VARIABLE || op_mode == ADDR_TEMPORARY) && op_index < fn->stack_size)) { \
            m_var = &frame->stack[op_index];                                                           \
        } else if (op_mode == ADDR_FUNCTION_CONSTANT && op_index < fn->_constant_count) {              \
            m_var = const_cast<Variant *>(&fn->_constants_ptr[op_index]);                              \
        } else if (op_mode == ADDR_MEMBER && frame->instance && (!op_life || op_life->is_alive()) &&  \
                   op_index < frame->instance->members.size()) {                                       \
            m_var = const_cast<Variant *>(frame->instance->members.ptr()) + op_index;                  \
        } else {                                                                                       \
            if (unlikely((op_mode == ADDR_SELF || op_mode == ADDR_MEMBER) && op_life && !op_life->is_alive())) { \
                err_text = INSTANCE_GONE_TEXT;                                                         \
                goto failed;                                                                           \
            }                                                                                          \
            m_var = fn->_resolve(op_addr, frame);                                                      \
            if (unlikely(!m_var)) {                                                                    \
                err_text = "Bad operand address.";                                                     \
                goto failed;                                                                           \
            }                                                                                          \
        }                                                                                              \
    }

// The end of the running code: only the checked instructions look at it.
#define CODE_END (code_ptr + fn->_code_size)

#define CHECK_SPACE(m_words)                        \
    if (unlikely((m_words) > CODE_END - ip)) { \
        err_text = "Truncated instruction.";        \
        goto failed;                                \
    }

// Dispatch: with the GNU computed goto every handler jumps straight to the next one through the
// opcode table (one indirect branch per handler, predicted per site); elsewhere a switch loop.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(VX_SWITCH_DISPATCH)
#define VX_THREADED_DISPATCH 1
#endif

#ifdef VEXEL_FUZZ_BUDGET
int64_t VXScriptFunction::fuzz_instruction_budget = -1;
uint64_t VXScriptFunction::fuzz_memory_budget = 0;
// Fuzz builds only: once the budget is spent every function ends at its next instruction, so a
// script that loops or grows for ever unwinds instead of stalling the fuzzer.
#define FUZZ_BUDGET_CHECK()                                                                                 \
    if (unlikely(fuzz_instruction_budget == 0 || (fuzz_instruction_budget > 0 && --fuzz_instruction_budget == 0) || \
                 (fuzz_memory_budget && Memory::get_mem_usage() > fuzz_memory_budget))) {                   \
        fuzz_instruction_budget = 0;                                                                        \
        err_text = "Run budget exhausted.";                                                                 \
        goto failed;                                                                                        \
    }
#else
#define FUZZ_BUDGET_CHECK()
#endif

// The debugger's line hook, asked only while a debugger exists (the common case has none).
#define LINE_HOOK()                                                               \
    if (unlikely(ScriptDebugger::get_singleton())) {                              \
        VXScriptLanguage *const hook_lang = VXScriptLanguage::get_singleton();    \
        if (hook_lang) {                                                          \
            hook_lang->line_hook(fn, frame->line);                                \
        }                                                                         \
    }

#ifdef VX_THREADED_DISPATCH
// A computed goto leaves scopes without running destructors: every OPCODE_BREAK stands where no
// object with a destructor is alive (after the handler's closing brace, as a rule).
#define OPCODE(m_op) L_##m_op
#define OPCODE_DEFAULT L_bad_opcode
// A line instruction on the way (every statement starts with one) is done here, without a jump of
// its own, when an instruction follows it: in prepared code only, where it is a checked one.
// ip never passes the end, where the machine's copy holds a stop (see _prepare). The table of
// code that is not prepared sends the prepared opcodes to the unknown-opcode handler.
#define DISPATCH()                                                    \
    do {                                                              \
        FUZZ_BUDGET_CHECK();                                          \
        uint32_t next_op = uint32_t(ip[0]);                    \
        if (next_op == BCP_LINE && dispatch == prepared_table) {      \
            frame->line = ip[1];                           \
            ip += 2;                                                  \
            LINE_HOOK();                                              \
            next_op = uint32_t(ip[0]);                         \
        }                                                             \
        if (unlikely(next_op >= uint32_t(BCP_MAX))) {                 \
            goto L_bad_opcode;                                        \
        }                                                             \
        goto *dispatch[next_op];                                      \
    } while (0)
#define OPCODE_BREAK DISPATCH()
// The end of a prepared form, which runs in prepared code only: every instruction start there holds
// a known opcode (see _prepare), so the next is neither checked against the table nor its range.
#define PREPARED_BREAK                                 \
    do {                                               \
        FUZZ_BUDGET_CHECK();                           \
        uint32_t next_op = uint32_t(ip[0]);            \
        if (next_op == BCP_LINE) {                     \
            frame->line = ip[1];                       \
            ip += 2;                                   \
            LINE_HOOK();                               \
            next_op = uint32_t(ip[0]);                 \
        }                                              \
        goto *prepared_table[next_op];                 \
    } while (0)
// Goes on with the frame just loaded, by the dispatch of its code.
#define RESUME_FRAME()                \
    if (dispatch == prepared_table) { \
        PREPARED_BREAK;              \
    }                                \
    DISPATCH()
#define OPCODES_BEGIN \
    RESUME_FRAME();   \
    {
#define OPCODES_END }
#else
#define OPCODE(m_op) case m_op
#define OPCODE_DEFAULT default
#define OPCODE_BREAK break
#define PREPARED_BREAK break
#define RESUME_FRAME() break
#define OPCODES_BEGIN        \
    while (ip < CODE_END) { \
        FUZZ_BUDGET_CHECK();  \
        switch (ip[0]) {
#define OPCODES_END \
    }               \
    }               \
    goto done;
#endif

// The stores of the prepared forms. A slot that holds a plain value (nil, bool, int, float) is
// written in place; one that holds a counted value is released out of line, so that no call sits
// on the handlers' own path and their values stay in registers.
static __attribute__((noinline)) void _store_int_slow(Variant *p_dst, int64_t p_value) {
    p_dst->set_int(p_value);
}
static __attribute__((noinline)) void _store_bool_slow(Variant *p_dst, bool p_value) {
    p_dst->set_bool(p_value);
}
#define STORE_PLAIN(m_kind, m_dst, m_value)                  \
    do {                                                     \
        Variant *const store_dst = (m_dst);                  \
        if (likely(store_dst->get_type() <= Variant::REAL)) { \
            store_dst->set_##m_kind(m_value);                \
        } else {                                             \
            _store_##m_kind##_slow(store_dst, m_value);      \
        }                                                    \
    } while (0)

// Both operands as floats when both are numbers (an int meeting a float counts as a float).
static _FORCE_INLINE_ bool _as_reals(const Variant *a, const Variant *b, double &r_x, double &r_y) {
    const Variant::Type ta = a->get_type();
    const Variant::Type tb = b->get_type();
    if ((ta != Variant::INT && ta != Variant::REAL) || (tb != Variant::INT && tb != Variant::REAL)) {
        return false;
    }
    r_x = ta == Variant::INT ? double(a->get_int_unchecked()) : a->get_real_unchecked();
    r_y = tb == Variant::INT ? double(b->get_int_unchecked()) : b->get_real_unchecked();
    return true;
}

// The operand word n of a prepared instruction, as its Variant.
#define PV(m_word) \
    reinterpret_cast<Variant *>(frame->bases[uint32_t(ip[m_word]) & 3u] + (uint32_t(ip[m_word]) & ~3u))

// An operand word n of a _MEMBER form: a plain operand, or a member of the call's instance found in
// its current block (a call that has none, or too few, ends as a checked instruction would).
#define PVM(m_var, m_word)                                                                                 \
    Variant *m_var;                                                                                        \
    {                                                                                                      \
        const uint32_t pvm_word = uint32_t(ip[m_word]);                                                    \
        if (likely((pvm_word & 3u) != PB_MEMBER)) {                                                        \
            m_var = reinterpret_cast<Variant *>(frame->bases[pvm_word & 3u] + (pvm_word & ~3u));           \
        } else {                                                                                           \
            VXScriptInstance *const pvm_instance = frame->instance;                                        \
            if (unlikely(!pvm_instance ||                                                                  \
                         (pvm_word & ~3u) >= uint64_t(pvm_instance->members.size()) * sizeof(Variant))) {  \
                err_text = "Bad operand address.";                                                         \
                goto failed;                                                                               \
            }                                                                                              \
            m_var = reinterpret_cast<Variant *>(                                                           \
                    reinterpret_cast<char *>(const_cast<Variant *>(pvm_instance->members.ptr())) + (pvm_word & ~3u)); \
        }                                                                                                  \
    }

// A written operand word n of a prepared instruction: always a stack slot (see _prepare), found
// without the table of bases.
#define PVS(m_word) reinterpret_cast<Variant *>(stack_bytes + uint32_t(ip[m_word]))

// An operand of the _SI forms: the int in the operand word, as a Variant for the roads that take one.
static _FORCE_INLINE_ Variant _immediate(int p_word) {
    Variant v;
    v.set_int(int64_t(p_word));
    return v;
}

// The roads of a prepared operator other than two ints: an int meeting a float counts as a float,
// every other pair takes the general road. Out of line, so that the int road keeps its registers.
static __attribute__((noinline)) bool _arithmetic_other(Variant::Operator p_op, Variant *a, Variant *b, Variant *dst,
                                                        String &r_err) {
    double x, y;
    if (_as_reals(a, b, x, y)) {
        switch (p_op) {
        case Variant::OP_ADD: dst->set_real(x + y); return true;
        case Variant::OP_SUBTRACT: dst->set_real(x - y); return true;
        case Variant::OP_MULTIPLY: dst->set_real(x * y); return true;
        default: break;
        }
    }
    return _evaluate_general(p_op, a, b, dst, r_err);
}
static __attribute__((noinline)) bool _arithmetic_other_immediate(Variant::Operator p_op, Variant *a, int p_b,
                                                                  Variant *dst, String &r_err) {
    Variant b = _immediate(p_b);
    return _arithmetic_other(p_op, a, &b, dst, r_err);
}

// A prepared operator on numbers: ints wrap modulo 2^64, every other pair goes out of line. One
// handler per operand form (see PreparedOpcode).
#define ARITHMETIC_HANDLER(m_label, m_vop, m_int, m_a, m_b, m_other)                                     \
    OPCODE(m_label) : {                                                                                  \
        Variant *a = m_a;                                                                                \
        Variant *dst = PVS(4);                                                                           \
        if (likely(a->get_type() == Variant::INT && ARITH_B_IS_INT_##m_b)) {                             \
            const int64_t x = a->get_int_unchecked();                                                    \
            const int64_t y = ARITH_B_INT_##m_b;                                                         \
            STORE_PLAIN(int, dst, int64_t(m_int));                                                       \
        } else if (!m_other(m_vop, a, ARITH_B_##m_b, dst, err_text)) {                                   \
            goto failed;                                                                                 \
        }                                                                                                \
        ip += 5;                                                                                         \
    }                                                                                                    \
    PREPARED_BREAK;
// The second operand by form: any plain operand, a stack slot, an immediate int.
#define ARITH_B_IS_INT_ANY (PV(3)->get_type() == Variant::INT)
#define ARITH_B_INT_ANY PV(3)->get_int_unchecked()
#define ARITH_B_ANY PV(3)
#define ARITH_B_IS_INT_SLOT (PVS(3)->get_type() == Variant::INT)
#define ARITH_B_INT_SLOT PVS(3)->get_int_unchecked()
#define ARITH_B_SLOT PVS(3)
#define ARITH_B_IS_INT_IMM true
#define ARITH_B_INT_IMM int64_t(ip[3])
#define ARITH_B_IMM ip[3]

#define PREPARED_ARITHMETIC(m_op, m_vop, m_int)                                                          \
    ARITHMETIC_HANDLER(m_op, m_vop, m_int, PV(2), ANY, _arithmetic_other)                                \
    ARITHMETIC_HANDLER(m_op##_SS, m_vop, m_int, PVS(2), SLOT, _arithmetic_other)                         \
    ARITHMETIC_HANDLER(m_op##_SI, m_vop, m_int, PVS(2), IMM, _arithmetic_other_immediate)

// The roads of a prepared comparison other than two ints: 1 with r_result when both are numbers,
// 0 when the general road stored the result, -1 when it failed (r_err set).
static __attribute__((noinline)) int _compare_other(Variant::Operator p_op, Variant *a, Variant *b, Variant *dst,
                                                    bool &r_result, String &r_err) {
    double x, y;
    if (_as_reals(a, b, x, y)) {
        switch (p_op) {
        case Variant::OP_EQUAL: r_result = x == y; return 1;
        case Variant::OP_NOT_EQUAL: r_result = x != y; return 1;
        case Variant::OP_LESS: r_result = x < y; return 1;
        case Variant::OP_LESS_EQUAL: r_result = x <= y; return 1;
        case Variant::OP_GREATER: r_result = x > y; return 1;
        case Variant::OP_GREATER_EQUAL: r_result = x >= y; return 1;
        default: break;
        }
    }
    return _evaluate_general(p_op, a, b, dst, r_err) ? 0 : -1;
}
static __attribute__((noinline)) int _compare_other_immediate(Variant::Operator p_op, Variant *a, int p_b,
                                                              Variant *dst, bool &r_result, String &r_err) {
    Variant b = _immediate(p_b);
    return _compare_other(p_op, a, &b, dst, r_result, r_err);
}

// A prepared comparison; on numbers it also takes the branch on its result that follows it.
#define COMPARISON_HANDLER(m_label, m_vop, m_cmp, m_a, m_b, m_other)                                     \
    OPCODE(m_label) : {                                                                                  \
        Variant *a = m_a;                                                                                \
        Variant *dst = PVS(4);                                                                           \
        bool result;                                                                                     \
        if (likely(a->get_type() == Variant::INT && ARITH_B_IS_INT_##m_b)) {                             \
            result = a->get_int_unchecked() m_cmp ARITH_B_INT_##m_b;                                     \
        } else {                                                                                         \
            const int other = m_other(m_vop, a, ARITH_B_##m_b, dst, result, err_text);                   \
            if (other < 0) {                                                                             \
                goto failed;                                                                             \
            }                                                                                            \
            if (other == 0) {                                                                            \
                ip += 5;                                                                                 \
                PREPARED_BREAK;                                                                          \
            }                                                                                            \
        }                                                                                                \
        STORE_PLAIN(bool, dst, result);                                                                  \
        const int next_op = ip[5];                                                                       \
        if (next_op == BCP_GOTO_UNLESS_RESULT) {                                                         \
            ip = result ? ip + 8 : code_ptr + ip[7];                                                     \
        } else if (next_op == BCP_GOTO_IF_RESULT) {                                                      \
            ip = result ? code_ptr + ip[7] : ip + 8;                                                     \
        } else {                                                                                         \
            ip += 5;                                                                                     \
        }                                                                                                \
    }                                                                                                    \
    PREPARED_BREAK;

#define PREPARED_COMPARISON(m_op, m_vop, m_cmp)                                                          \
    COMPARISON_HANDLER(m_op, m_vop, m_cmp, PV(2), ANY, _compare_other)                                   \
    COMPARISON_HANDLER(m_op##_SS, m_vop, m_cmp, PVS(2), SLOT, _compare_other)                            \
    COMPARISON_HANDLER(m_op##_SI, m_vop, m_cmp, PVS(2), IMM, _compare_other_immediate)

// One running call of a script function. The calls from script to script of one activation (a
// call from native code, or a resume) stack their frames here instead of on the machine stack:
// the header, then the function's stack_size slots, then its argument pointers; a resumed call's
// slots are its state's. The addresses stay put for the length of the call (the debugger keeps
// pointers to the slots and the line).
struct VXScriptFrame {
    // Every field is written once by the entry (_frame_header, then _enter or _enter_slow), so
    // none has a default that would be stored first.
    VXScriptFunction *function;
    VXScriptFrame *caller; // null: the first frame of its activation
    VXScriptInstance *instance;
    VXScript *call_script;
    VXScriptCallState *state; // a resumed call's
    VXScriptInstanceLife *life; // held for the call
    Reference *held_owner; // a reference-counted owner held for the call
    Variant *stack;
    const Variant **call_args;
    Variant *result_dst; // where the caller takes the result; null: it drops it
    char *bases[3]; // the bases of the prepared operands (see _prepare), by their low 2 bits
    size_t frame_bytes;
    size_t block_bytes; // taken from the frame stack
    int ip; // the caller's: where it goes on when the call it made returns
    int line;
    int defarg;
    bool counted;
    bool holds; // counted, a state, a life record, an owner or a value made: leaving has more to undo than slots
    bool life_held; // the call holds a count of life (else life is its caller's, or null)
    bool self_made; // self_bytes holds a Variant (see _frame_self)
    bool script_made; // script_bytes holds a Variant (see _frame_script)
    // self and the script as values, made on first use only: most calls read neither, and a
    // made one is a reference to release.
    alignas(Variant) unsigned char self_bytes[sizeof(Variant)];
    alignas(Variant) unsigned char script_bytes[sizeof(Variant)];
    Variant &self_value() { return *std::launder(reinterpret_cast<Variant *>(self_bytes)); }
    Variant &script_value() { return *std::launder(reinterpret_cast<Variant *>(script_bytes)); }
};

// self of the call as a value (nil without an instance), made on first use.
static Variant *_frame_self(VXScriptFrame *p_frame) {
    if (!p_frame->self_made) {
        if (p_frame->instance) {
            memnew_placement(p_frame->self_bytes, Variant(p_frame->instance->owner));
        } else {
            memnew_placement(p_frame->self_bytes, Variant);
        }
        p_frame->self_made = true;
        p_frame->holds = true;
    }
    return &p_frame->self_value();
}

// The call's script as a value (nil without one), made on first use.
static Variant *_frame_script(VXScriptFrame *p_frame) {
    if (!p_frame->script_made) {
        if (p_frame->call_script) {
            memnew_placement(p_frame->script_bytes, Variant(static_cast<Object *>(p_frame->call_script)));
        } else {
            memnew_placement(p_frame->script_bytes, Variant);
        }
        p_frame->script_made = true;
        p_frame->holds = true;
    }
    return &p_frame->script_value();
}

Variant *VXScriptFunction::_resolve(int p_address, VXScriptFrame *p_frame) const {
    const int index = p_address & ADDR_MASK;
    VXScriptInstance *const p_instance = p_frame->instance;
    VXScript *const p_script = p_frame->call_script;
    switch (uint32_t(p_address) >> ADDR_BITS) {
    case ADDR_SELF:
        return _frame_self(p_frame);
    case ADDR_SCRIPT:
        return _frame_script(p_frame);
    case ADDR_MEMBER:
        if (!p_instance || index >= p_instance->members.size()) {
            return nullptr;
        }
        // The instance's member block is never shared (nothing copies the vector whole), so it
        // is written in place, without the copy-on-write test.
        return const_cast<Variant *>(p_instance->members.ptr()) + index;
    case ADDR_SCRIPT_CONSTANT: {
        ERR_FAIL_COND_V_MSG(!p_script || index >= _global_name_count, nullptr, "VXScriptCompiler bug.");
        const StringName &cname = _global_names_ptr[index];
        for (VXScript *base = p_script; base; base = base->base_script_ptr) {
            for (VXScript *scr = base; scr; scr = scr->outer_script) {
                Map<StringName, Variant>::Element *E = scr->constant_map.find(cname);
                if (E) {
                    return &E->get();
                }
            }
        }
        ERR_FAIL_V_MSG(nullptr, "VXScriptCompiler bug.");
        return nullptr; // not reached; the macro's form hides its return from the compiler
    }
    case ADDR_FUNCTION_CONSTANT:
        if (index >= _constant_count) {
            return nullptr;
        }
        return const_cast<Variant *>(&_constants_ptr[index]);
    case ADDR_TEMPORARY:
    case ADDR_VARIABLE:
        if (index >= stack_size) {
            return nullptr;
        }
        return &p_frame->stack[index];
    case ADDR_GLOBAL: {
        VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
        if (!lang || index >= lang->global_array.size()) {
            return nullptr;
        }
        return &lang->global_array.write[index];
    }
    case ADDR_NIL:
        return const_cast<Variant *>(&nil);
    default:
        ERR_FAIL_V_MSG(nullptr, "Bad code! (unknown addressing mode).");
    }
}


// The frames of one thread, in chunks that never move: a frame is taken from the top chunk and
// given back in the reverse order (calls nest, across activations too). One emptied chunk of the
// usual size is kept for the next call that needs it, so a call at a chunk's edge allocates nothing.
struct FrameChunk {
    FrameChunk *prev = nullptr;
    size_t size = 0; // bytes after the header
    size_t used = 0;
};
static constexpr size_t frame_chunk_bytes = 256 * 1024;
static constexpr size_t frame_chunk_header = (sizeof(FrameChunk) + 15) & ~size_t(15);
static thread_local FrameChunk *frame_top = nullptr;
static thread_local FrameChunk *frame_spare = nullptr;

// Frees the thread's chunks when it ends; touched when a thread takes its first chunk.
struct FrameChunkOwner {
    bool armed = false;
    ~FrameChunkOwner() {
        for (FrameChunk *c = frame_top; c;) {
            FrameChunk *prev = c->prev;
            Memory::free_static(c);
            c = prev;
        }
        if (frame_spare) {
            Memory::free_static(frame_spare);
        }
        frame_top = nullptr;
        frame_spare = nullptr;
    }
};
static thread_local FrameChunkOwner frame_chunk_owner;

static _FORCE_INLINE_ size_t _frame_round(size_t p_bytes) {
    return (p_bytes + 15) & ~size_t(15);
}

// p_bytes (a multiple of 16) from the thread's frame stack, 16-byte aligned; null when memory is out.
static uint8_t *_frame_chunk_take(size_t p_bytes) {
    frame_chunk_owner.armed = true;
    FrameChunk *chunk = nullptr;
    if (frame_spare && frame_spare->size >= p_bytes) {
        chunk = frame_spare;
        frame_spare = nullptr;
    } else {
        const size_t size = p_bytes > frame_chunk_bytes ? p_bytes : frame_chunk_bytes;
        if (size > SIZE_MAX - frame_chunk_header) {
            return nullptr;
        }
        chunk = static_cast<FrameChunk *>(Memory::alloc_static(frame_chunk_header + size));
        if (!chunk) {
            return nullptr;
        }
        chunk->size = size;
    }
    chunk->prev = frame_top;
    chunk->used = p_bytes;
    frame_top = chunk;
    return reinterpret_cast<uint8_t *>(chunk) + frame_chunk_header;
}

static _FORCE_INLINE_ uint8_t *_frame_take(size_t p_bytes) {
    FrameChunk *top = frame_top;
    if (likely(top && top->size - top->used >= p_bytes)) {
        uint8_t *bytes = reinterpret_cast<uint8_t *>(top) + frame_chunk_header + top->used;
        top->used += p_bytes;
        return bytes;
    }
    return _frame_chunk_take(p_bytes);
}

static _FORCE_INLINE_ void _frame_give_back(size_t p_bytes) {
    FrameChunk *top = frame_top;
    top->used -= p_bytes;
    if (top->used == 0 && top->prev) {
        frame_top = top->prev;
        if (!frame_spare && top->size == frame_chunk_bytes) {
            frame_spare = top;
        } else {
            Memory::free_static(top);
        }
    }
}

static constexpr size_t frame_header_bytes = (sizeof(VXScriptFrame) + 15) & ~size_t(15);

void VXScriptFunction::finalize() {
    _code_ptr = code.empty() ? nullptr : code.ptr();
    _code_size = code.size();
    _constants_ptr = constants.empty() ? nullptr : constants.ptr();
    _constant_count = constants.size();
    _global_names_ptr = global_names.empty() ? nullptr : global_names.ptr();
    _global_name_count = global_names.size();
    _default_arg_ptr = default_arguments.empty() ? nullptr : default_arguments.ptr();
    _default_arg_count = default_arguments.size();
    _has_typed_arguments = false;
    for (int i = 0; i < argument_types.size(); i++) {
        _has_typed_arguments = _has_typed_arguments || argument_types[i].has_type;
    }
    _prepare();
    _frame_bytes = size_t(stack_size) * sizeof(Variant) + size_t(max_call_arguments) * sizeof(Variant *);
    _block_bytes = frame_header_bytes + _frame_round(_frame_bytes);
    _min_arguments = argument_count - default_argument_count;
    _fast_entry = _code_size != 0 && !_has_typed_arguments && default_argument_count >= 0 && stack_size >= 0 &&
                  max_call_arguments >= 0;
    _prepared_push_counts = 0;
    if (_fast_entry && _opcode_limit == BCP_MAX) {
        for (int n = MAX(_min_arguments, 0); n <= argument_count && n < 64; n++) {
            _prepared_push_counts |= uint64_t(1) << n;
        }
    }
}

// The header of a new frame at p_block, every field but those the two entries fill their own way
// (instance, call_script, stack, call_args, defarg and, for a resumed call, state, self and ip).
static _FORCE_INLINE_ VXScriptFrame *_frame_header(uint8_t *p_block, VXScriptFunction *p_function,
                                                   VXScriptFrame *p_caller, size_t p_frame_bytes,
                                                   size_t p_block_bytes, int p_line) {
    VXScriptFrame *frame = memnew_placement(p_block, VXScriptFrame);
    frame->function = p_function;
    frame->caller = p_caller;
    frame->state = nullptr;
    frame->life = nullptr;
    frame->held_owner = nullptr;
    frame->result_dst = nullptr;
    frame->frame_bytes = p_frame_bytes;
    frame->block_bytes = p_block_bytes;
    frame->ip = 0;
    frame->line = p_line;
    frame->life_held = false;
    frame->self_made = false;
    frame->script_made = false;
    return frame;
}

// The holds of a new call on its instance: the instance may die under the call (its object freed,
// its script replaced), so the call holds its life record and stops at the next use of self or a
// member; an owner that is a reference is held by self from the start, so it lives until the call
// ends. True when the call took one (leaving has it to give back).
static _FORCE_INLINE_ bool _take_instance_holds(VXScriptFrame *frame, VXScriptInstance *instance) {
    bool holds = false;
    if (instance && instance->life) {
        frame->life = instance->life;
        frame->life->ref();
        frame->life_held = true;
        holds = true;
    }
    // (Not one that no holder took yet, such as one whose "_init" runs as it is made: the call
    // would be its first holder and free it when the call ends.) Held by its count, as a Variant
    // of it would; self is made only when the code reads it.
    if (instance && instance->base_ref && !frame->self_made &&
        static_cast<Reference *>(instance->owner)->is_held() &&
        static_cast<Reference *>(instance->owner)->reference()) {
        frame->held_owner = static_cast<Reference *>(instance->owner);
        holds = true;
    }
    return holds;
}

// What every call does once its frame holds the arguments: holds, counts, the debugger's level.
_FORCE_INLINE_ void VXScriptFunction::_begin(VXScriptFrame *frame, bool p_counted) {
    frame->counted = p_counted;
    frame->bases[0] = reinterpret_cast<char *>(frame->stack);
    frame->bases[1] = reinterpret_cast<char *>(const_cast<Variant *>(_constants_ptr));
    frame->bases[2] = reinterpret_cast<char *>(&nil);
    VXScriptInstance *const instance = frame->instance;
    const bool holds = _take_instance_holds(frame, instance);
    frame->holds = holds || p_counted || frame->state;

    call_depth++;
    if (p_counted) {
        running_calls.fetch_add(1, std::memory_order_relaxed);
    }
    // The debugger's view of the call. ip stays out of it: it is never read there.
    VXScriptLanguage::enter_function(instance, this, frame->stack, nullptr, &frame->line);
}

// Whether a call with p_argcount arguments can be entered by _push: code, untyped arguments, a count
// the function takes, below the depth limit. Every other call goes through _enter_slow.
_FORCE_INLINE_ bool VXScriptFunction::_can_push(int p_argcount) const {
    return _fast_entry && p_argcount <= argument_count && p_argcount >= _min_arguments && call_depth < max_call_stack;
}

// _can_push for a call from prepared code to prepared code, in one test of the count.
_FORCE_INLINE_ bool VXScriptFunction::_can_push_prepared(int p_argcount) const {
    return uint32_t(p_argcount) < 64 && ((_prepared_push_counts >> p_argcount) & 1) && call_depth < max_call_stack;
}

// The common call's frame above p_caller (null: a new activation), its slots the p_argcount
// arguments that p_arg(i) gives and nil: null when memory is out (nothing was done). With
// PUSH_ON_HOLDER the instance is p_caller's own, and p_caller holds it for longer than this call:
// the call borrows its life record instead of holding anything. With PUSH_OWNER_KEPT the caller
// keeps the instance's owner (a slot of it holds the reference) and the call holds only the life
// record.
template <VXScriptFunction::PushHolds H, class A>
_FORCE_INLINE_ VXScriptFrame *VXScriptFunction::_push(VXScriptInstance *p_instance, const A &p_arg, int p_argcount,
                                                     bool p_counted, VXScriptFrame *p_caller) {
    uint8_t *block = _frame_take(_block_bytes);
    if (unlikely(!block)) {
        return nullptr;
    }
    VXScriptFrame *frame = _frame_header(block, this, p_caller, _frame_bytes, _block_bytes, initial_line);
    frame->defarg = argument_count - p_argcount;
    frame->instance = p_instance;
    frame->call_script = p_instance ? p_instance->script.ptr() : script;
    Variant *const stack = reinterpret_cast<Variant *>(block + frame_header_bytes);
    frame->stack = stack;
    frame->call_args = reinterpret_cast<const Variant **>(stack + stack_size);
    Variant *slot = stack;
    for (int i = 0; i < p_argcount; ++i, ++slot) {
        memnew_placement(slot, Variant(*p_arg(i)));
    }
    // Two at a time: most frames have only a few slots beyond their arguments.
    Variant *const end = stack + stack_size;
    for (; slot + 1 < end; slot += 2) {
        memnew_placement(slot, Variant);
        memnew_placement(slot + 1, Variant);
    }
    if (slot < end) {
        memnew_placement(slot, Variant);
    }
    frame->counted = p_counted;
    frame->bases[0] = reinterpret_cast<char *>(stack);
    frame->bases[1] = reinterpret_cast<char *>(const_cast<Variant *>(_constants_ptr));
    frame->bases[2] = reinterpret_cast<char *>(&nil);
    bool holds = p_counted;
    if (H == PUSH_ON_HOLDER) {
        frame->life = p_caller->life;
    } else if (H == PUSH_OWNER_KEPT) {
        if (p_instance->life) {
            frame->life = p_instance->life;
            frame->life->ref();
            frame->life_held = true;
            holds = true;
        }
    } else {
        holds = _take_instance_holds(frame, p_instance) || holds;
    }
    frame->holds = holds;
    call_depth++;
    if (p_counted) {
        running_calls.fetch_add(1, std::memory_order_relaxed);
    }
    VXScriptLanguage::enter_function(p_instance, this, stack, nullptr, &frame->line);
    return frame;
}

_FORCE_INLINE_ VXScriptFrame *VXScriptFunction::_enter(VXScriptInstance *p_instance, const Variant **p_args,
                                                      int p_argcount, Variant::CallError &r_err,
                                                      VXScriptCallState *p_state, bool p_counted,
                                                      VXScriptFrame *p_caller) {
    if (likely(!p_state && _can_push(p_argcount))) {
        VXScriptFrame *frame =
                _push<PUSH_OWN_HOLDS>(p_instance, [p_args](int i) { return p_args[i]; }, p_argcount, p_counted, p_caller);
        if (likely(frame)) {
            r_err.error = Variant::CallError::CALL_OK;
            return frame;
        }
    }
    return _enter_slow(p_instance, p_args, p_argcount, r_err, p_state, p_counted, p_caller);
}

VXScriptFrame *VXScriptFunction::_enter_slow(VXScriptInstance *p_instance, const Variant **p_args, int p_argcount,
                                             Variant::CallError &r_err, VXScriptCallState *p_state, bool p_counted,
                                             VXScriptFrame *p_caller) {
    if (_code_size == 0) {
        return nullptr;
    }
    r_err.error = Variant::CallError::CALL_OK;

    if (!p_state) {
        if (unlikely(p_argcount > argument_count)) {
            r_err.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
            r_err.argument = argument_count;
            return nullptr;
        }
        if (unlikely(p_argcount < argument_count - default_argument_count)) {
            r_err.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
            r_err.argument = argument_count - default_argument_count;
            return nullptr;
        }
    }

    const int line = p_state ? p_state->line : initial_line;
    if (unlikely(call_depth >= max_call_stack)) {
        _report("Stack overflow (stack size: " + itos(max_call_stack) +
                        "). Check for infinite recursion in your script.",
                line);
        return nullptr;
    }

    const size_t frame_bytes = size_t(stack_size) * sizeof(Variant) + size_t(max_call_arguments) * sizeof(Variant *);
    if (p_state) {
        // A resumed call runs on the frame saved in its state.
        if (unlikely(p_state->stack_size != stack_size || size_t(p_state->stack.size()) != frame_bytes)) {
            _report("Bad suspended call state.", line);
            return nullptr;
        }
        if (unlikely(p_state->ip < 0 || p_state->ip > _code_size || (_boundaries.size() && !_boundaries[p_state->ip]))) {
            _report("Bad suspended call state.", line);
            return nullptr;
        }
    }

    const size_t block_bytes = frame_header_bytes + (p_state ? 0 : _frame_round(frame_bytes));
    uint8_t *block = _frame_take(block_bytes);
    if (unlikely(!block)) {
        _report("Out of memory for a call frame of " + itos(int64_t(frame_bytes)) + " bytes.", line);
        return nullptr;
    }
    VXScriptFrame *frame = _frame_header(block, this, p_caller, frame_bytes, block_bytes, line);

    if (!p_state) {
        uint8_t *bytes = frame_bytes ? block + frame_header_bytes : nullptr;
        Variant *stack = reinterpret_cast<Variant *>(bytes);
        frame->stack = stack;
        frame->call_args = bytes ? reinterpret_cast<const Variant **>(bytes + size_t(stack_size) * sizeof(Variant)) : nullptr;
        frame->defarg = argument_count - p_argcount;

        int first_typed = p_argcount; // untyped arguments are copied in one pass
        if (unlikely(_has_typed_arguments)) {
            first_typed = 0;
        }
        for (int i = 0; i < first_typed; i++) {
            memnew_placement(&stack[i], Variant(*p_args[i]));
        }
        for (int i = first_typed; i < p_argcount; i++) {
            if (i >= argument_types.size() || !argument_types[i].has_type) {
                memnew_placement(&stack[i], Variant(*p_args[i]));
                continue;
            }
            const VXScriptDataType &t = argument_types[i];
            if (t.is_type(*p_args[i], true)) {
                if (t.kind == VXScriptDataType::BUILTIN && p_args[i]->get_type() != t.builtin_type) {
                    Variant::CallError ce;
                    const Variant *arg = p_args[i];
                    memnew_placement(&stack[i], Variant(Variant::construct(t.builtin_type, &arg, 1, ce, true)));
                } else {
                    memnew_placement(&stack[i], Variant(*p_args[i]));
                }
                continue;
            }
            if (t.is_type(Variant(), true)) {
                memnew_placement(&stack[i], Variant());
                continue;
            }
            r_err.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
            r_err.argument = i;
            r_err.expected = t.kind == VXScriptDataType::BUILTIN ? t.builtin_type : Variant::OBJECT;
            for (int j = 0; j < i; j++) {
                stack[j].~Variant();
            }
            _frame_give_back(block_bytes);
            return nullptr;
        }
        // Through locals: a store into a slot could otherwise be taken to change stack_size.
        for (Variant *slot = stack + p_argcount, *const end = stack + stack_size; slot < end; ++slot) {
            memnew_placement(slot, Variant);
        }
        frame->instance = p_instance;
        frame->call_script = p_instance ? p_instance->script.ptr() : script;
    } else {
        uint8_t *bytes = frame_bytes ? p_state->stack.ptrw() : nullptr;
        frame->stack = reinterpret_cast<Variant *>(bytes);
        frame->call_args = bytes ? reinterpret_cast<const Variant **>(bytes + size_t(stack_size) * sizeof(Variant)) : nullptr;
        frame->state = p_state;
        frame->instance = p_state->instance;
        memnew_placement(frame->self_bytes, Variant(p_state->self));
        frame->self_made = true;
        frame->call_script = p_state->script;
        frame->ip = p_state->ip;
        frame->defarg = p_state->missing_arguments;
    }

    _begin(frame, p_counted);
    return frame;
}

// Releases what slots hold; nil, bool, int and float (the types 0 to 3) hold nothing to release.
// Most frames end holding only those: one pass over the types, two at a time, finds whether any
// slot needs more.
static_assert(Variant::NIL == 0 && Variant::BOOL == 1 && Variant::INT == 2 && Variant::REAL == 3,
              "_release_slots tests the plain scalar types as the values 0 to 3");
static _FORCE_INLINE_ void _release_slots(Variant *p_stack, int p_count) {
    Variant *const end = p_stack + p_count;
    uint32_t types = 0;
    Variant *slot = p_stack;
    for (; slot + 1 < end; slot += 2) {
        types |= uint32_t(slot[0].get_type()) | uint32_t(slot[1].get_type());
    }
    if (slot < end) {
        types |= uint32_t(slot->get_type());
    }
    if (likely(types <= uint32_t(Variant::REAL))) {
        return;
    }
    for (slot = p_stack; slot < end; ++slot) {
        if (slot->get_type() > Variant::REAL) {
            slot->~Variant();
        }
    }
}

_FORCE_INLINE_ void VXScriptFunction::_leave(VXScriptFrame *p_frame) {
    VXScriptFunction *const fn = p_frame->function;
    VXScriptLanguage::exit_function();
    call_depth--;
    if (likely(!p_frame->holds)) {
        _release_slots(p_frame->stack, fn->stack_size);
    } else {
        const bool last_call = p_frame->counted && fn->running_calls.fetch_sub(1, std::memory_order_relaxed) == 1;
        _release_slots(p_frame->stack, fn->stack_size);
        if (p_frame->state) {
            p_frame->state->stack_size = 0; // the state's slots are gone with the call
        }
        if (last_call && unlikely(fn->retired.load(std::memory_order_relaxed))) {
            memdelete(fn); // its script was freed while this call ran
        }
        if (p_frame->held_owner && p_frame->held_owner->unreference()) {
            memdelete(p_frame->held_owner);
        }
        if (p_frame->life_held) {
            p_frame->life->unref();
        }
        if (p_frame->self_made) {
            p_frame->self_value().~Variant();
        }
        if (p_frame->script_made) {
            p_frame->script_value().~Variant();
        }
    }
    _frame_give_back(p_frame->block_bytes);
}

Variant VXScriptFunction::call(VXScriptInstance *p_instance, const Variant **p_args, int p_argcount,
                               Variant::CallError &r_err, VXScriptCallState *p_state) {
    return _call(p_instance, p_args, p_argcount, r_err, p_state, true);
}

Variant VXScriptFunction::_call(VXScriptInstance *p_instance, const Variant **p_args, int p_argcount,
                                Variant::CallError &r_err, VXScriptCallState *p_state, bool p_counted) {
    // Every way out returns this one value, so that it is made in the caller's place.
    Variant retvalue;
    VXScriptFrame *frame = _enter(p_instance, p_args, p_argcount, r_err, p_state, p_counted, nullptr);
    if (frame) {
        _run(frame, retvalue);
    }
    return retvalue;
}

// Each handler ends in a dispatch of its own (one indirect jump per handler, predicted per site):
// GCC's cross-jumping would merge those tails into one shared jump.
#if defined(__GNUC__) && !defined(__clang__) && defined(VX_THREADED_DISPATCH)
__attribute__((optimize("no-crossjumping")))
#endif
void VXScriptFunction::_run(VXScriptFrame *p_frame, Variant &r_result) {
    VXScriptFrame *frame = p_frame;
    VXScriptFunction *fn;
    const int *code_ptr;
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(VX_THREADED_DISPATCH)
    // Every handler reads it: kept in a register of its own, which the allocator would otherwise
    // give up in this large function.
    register const int *ip asm("r15");
#else
    const int *ip; // the instruction running now, in code_ptr
#endif
    char *stack_bytes; // the running frame's slots, which the prepared slot operands are offsets into
    String err_text;
    Variant *invoke_dst = nullptr; // what the call instructions hand to their common part
    bool invoke_result = false;
    // The result of the frame that is returning, on its way to its caller. Nil while any frame
    // runs: the instructions that end a frame set it just before they leave.
    Variant returned;

#ifdef VX_THREADED_DISPATCH
    const void *const *dispatch;
    static_assert(BC_MAX == 40 && BCP_MAX == 87, "one table entry per opcode");
    // The plain opcodes in opcode order: both tables begin with them.
#define VX_PLAIN_OPCODE_LABELS          \
    &&L_BC_EVALUATE,                    \
    &&L_BC_IS_INSTANCE_OF,              \
    &&L_BC_HAS_BUILTIN_TYPE,            \
    &&L_BC_STORE_KEYED,                 \
    &&L_BC_LOAD_KEYED,                  \
    &&L_BC_STORE_ATTRIBUTE,             \
    &&L_BC_LOAD_ATTRIBUTE,              \
    &&L_BC_STORE_OWNER_PROPERTY,        \
    &&L_BC_LOAD_OWNER_PROPERTY,         \
    &&L_BC_COPY,                        \
    &&L_BC_COPY_TRUE,                   \
    &&L_BC_COPY_FALSE,                  \
    &&L_BC_COPY_AS_BUILTIN,             \
    &&L_BC_COPY_AS_NATIVE,              \
    &&L_BC_COPY_AS_SCRIPT,              \
    &&L_BC_CONVERT_BUILTIN,             \
    &&L_BC_CONVERT_NATIVE,              \
    &&L_BC_CONVERT_SCRIPT,              \
    &&L_BC_MAKE_VALUE,                  \
    &&L_BC_MAKE_ARRAY,                  \
    &&L_BC_MAKE_DICTIONARY,             \
    &&L_BC_INVOKE,                      \
    &&L_BC_INVOKE_RESULT,               \
    &&L_BC_INVOKE_BUILTIN,              \
    &&L_BC_RESERVED_STOP,               \
    &&L_BC_INVOKE_BASE,                 \
    &&L_BC_SUSPEND,                     \
    &&L_BC_SUSPEND_ON_SIGNAL,           \
    &&L_BC_RESUMED_VALUE,               \
    &&L_BC_GOTO,                        \
    &&L_BC_GOTO_IF,                     \
    &&L_BC_GOTO_UNLESS,                 \
    &&L_BC_GOTO_DEFAULTS,               \
    &&L_BC_RETURN,                      \
    &&L_BC_LOOP_START,                  \
    &&L_BC_LOOP_NEXT,                   \
    &&L_BC_RESERVED_SKIP3,              \
    &&L_BC_RESERVED_SKIP1,              \
    &&L_BC_LINE,                        \
    &&L_BC_STOP
    static const void *const prepared_table[BCP_MAX] = {
            VX_PLAIN_OPCODE_LABELS,
            &&L_BCP_ADD,
            &&L_BCP_SUBTRACT,
            &&L_BCP_MULTIPLY,
            &&L_BCP_EQUAL,
            &&L_BCP_NOT_EQUAL,
            &&L_BCP_LESS,
            &&L_BCP_LESS_EQUAL,
            &&L_BCP_GREATER,
            &&L_BCP_GREATER_EQUAL,
            &&L_BCP_EVALUATE,
            &&L_BCP_COPY,
            &&L_BCP_GOTO,
            &&L_BCP_GOTO_IF,
            &&L_BCP_GOTO_UNLESS,
            &&L_BCP_GOTO_IF_RESULT,
            &&L_BCP_GOTO_UNLESS_RESULT,
            &&L_BCP_RETURN,
            &&L_BCP_LOOP_NEXT,
            &&L_BCP_STORE_KEYED,
            &&L_BCP_LOAD_KEYED,
            &&L_BCP_INVOKE,
            &&L_BCP_INVOKE_RESULT,
            &&L_BCP_LINE,
            &&L_BCP_ADD_SS,
            &&L_BCP_ADD_SI,
            &&L_BCP_SUBTRACT_SS,
            &&L_BCP_SUBTRACT_SI,
            &&L_BCP_MULTIPLY_SS,
            &&L_BCP_MULTIPLY_SI,
            &&L_BCP_EQUAL_SS,
            &&L_BCP_EQUAL_SI,
            &&L_BCP_NOT_EQUAL_SS,
            &&L_BCP_NOT_EQUAL_SI,
            &&L_BCP_LESS_SS,
            &&L_BCP_LESS_SI,
            &&L_BCP_LESS_EQUAL_SS,
            &&L_BCP_LESS_EQUAL_SI,
            &&L_BCP_GREATER_SS,
            &&L_BCP_GREATER_SI,
            &&L_BCP_GREATER_EQUAL_SS,
            &&L_BCP_GREATER_EQUAL_SI,
            &&L_BCP_COPY_SS,
            &&L_BCP_RETURN_S,
            &&L_BCP_LOOP_NEXT_S,
            &&L_BCP_EVALUATE_MEMBER,
            &&L_BCP_COPY_MEMBER,
            &&L_BCP_RETURN_MEMBER,
    };
    // Code that is not prepared runs none of the prepared forms.
    static const void *const checked_table[BCP_MAX] = {
            VX_PLAIN_OPCODE_LABELS,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
            &&L_bad_opcode,
    };
#undef VX_PLAIN_OPCODE_LABELS
#endif

// Makes the frame in `frame` the running one: its function's code, where it goes on, and the
// dispatch table of that code (the checked one knows no prepared forms).
#define LOAD_FRAME()                                                                                   \
    fn = frame->function;                                                                              \
    code_ptr = fn->_code_ptr;                                                                          \
    stack_bytes = reinterpret_cast<char *>(frame->stack);                                              \
    LOAD_DISPATCH();                                                                                   \
    ip = code_ptr + frame->ip
#ifdef VX_THREADED_DISPATCH
#define LOAD_DISPATCH() dispatch = fn->_opcode_limit == BCP_MAX ? prepared_table : checked_table
#else
#define LOAD_DISPATCH() (void)0
#endif

// The common return of prepared code: a frame with nothing to undo but its slots, entered by a
// call of this activation, hands m_value straight to its caller's slot and the caller goes on
// (every other return goes through done).
#define RETURN_TO_CALLER(m_value)                                                  \
    if (likely(frame->caller && !frame->holds)) {                                  \
        VXScriptFrame *const returning = frame;                                    \
        Variant *const result_dst = returning->result_dst;                         \
        VXScriptLanguage::exit_function();                                         \
        call_depth--;                                                              \
        if (result_dst) {                                                          \
            *result_dst = m_value;                                                 \
        }                                                                          \
        _release_slots(returning->stack, fn->stack_size);                          \
        frame = returning->caller;                                                 \
        _frame_give_back(returning->block_bytes);                                  \
        LOAD_FRAME();                                                              \
        RESUME_FRAME();                                                            \
    }

frame_entered:
    LOAD_FRAME();

    OPCODES_BEGIN
        OPCODE(BC_EVALUATE): {
            CHECK_SPACE(5);
            GET_VARIANT(a, 2);
            GET_VARIANT(b, 3);
            GET_VARIANT(dst, 4);
            const Variant::Operator op = Variant::Operator(ip[1]);
            if (_evaluate_numbers(op, *a, *b, *dst)) {
                ip += 5;
                // A comparison that the next instruction branches on: the branch is taken here.
                if (dst->get_type() == Variant::BOOL && 3 <= CODE_END - ip &&
                    (ip[0] == BC_GOTO_UNLESS || ip[0] == BC_GOTO_IF) &&
                    ip[1] == ip[-1] && ip[2] >= 0 && ip[2] < fn->_code_size) {
                    ip = dst->get_bool_unchecked() == (ip[0] == BC_GOTO_IF) ? code_ptr + ip[2] : ip + 3;
                }
                OPCODE_BREAK;
            }
            if (!_evaluate_general(op, a, b, dst, err_text)) {
                goto failed;
            }
            ip += 5;
        } OPCODE_BREAK;
        OPCODE(BC_IS_INSTANCE_OF): {
            CHECK_SPACE(4);
            GET_VARIANT(a, 1);
            GET_VARIANT(b, 2);
            GET_VARIANT(dst, 3);
            bool extends = false;
            Object *obj_a = a->get_type() == Variant::OBJECT && !a->is_invalid_object() ? static_cast<Object *>(*a)
                                                                                        : nullptr;
            Object *obj_b = b->get_type() == Variant::OBJECT && !b->is_invalid_object() ? static_cast<Object *>(*b)
                                                                                        : nullptr;
            if (obj_a && obj_b) {
                if (VXScript *scr_b = Object::cast_to<VXScript>(obj_b)) {
                    ScriptInstance *si = obj_a->get_script_instance();
                    if (si && si->get_language() == VXScriptLanguage::get_singleton()) {
                        for (VXScript *s = static_cast<VXScriptInstance *>(si)->script.ptr(); s;
                             s = s->base_script_ptr) {
                            if (s == scr_b) {
                                extends = true;
                                break;
                            }
                        }
                    }
                } else if (VXScriptNativeClass *nc = Object::cast_to<VXScriptNativeClass>(obj_b)) {
                    extends = ClassDB::is_parent_class(obj_a->get_class_name(), nc->get_name());
                } else {
                    err_text = "Right operand of 'is' is not a class.";
                    goto failed;
                }
            } else if (!obj_b) {
                err_text = "Right operand of 'is' is not a class.";
                goto failed;
            }
            *dst = extends;
            ip += 4;
        } OPCODE_BREAK;
        OPCODE(BC_HAS_BUILTIN_TYPE): {
            CHECK_SPACE(4);
            GET_VARIANT(value, 1);
            GET_VARIANT(dst, 3);
            *dst = value->get_type() == Variant::Type(ip[2]);
            ip += 4;
        } OPCODE_BREAK;
        OPCODE(BC_STORE_KEYED): {
            CHECK_SPACE(4);
            GET_VARIANT(base, 1);
            GET_VARIANT(key, 2);
            GET_VARIANT(value, 3);
            if (!_store_keyed(base, key, value, err_text)) {
                goto failed;
            }
            ip += 4;
        } OPCODE_BREAK;
        OPCODE(BC_LOAD_KEYED): {
            CHECK_SPACE(4);
            GET_VARIANT(base, 1);
            GET_VARIANT(key, 2);
            GET_VARIANT(dst, 3);
            if (!_load_keyed(base, key, dst, err_text)) {
                goto failed;
            }
            ip += 4;
        } OPCODE_BREAK;
        OPCODE(BC_STORE_ATTRIBUTE): {
            CHECK_SPACE(4);
            GET_VARIANT(base, 1);
            GET_VARIANT(value, 3);
            const int nidx = ip[2];
            if (unlikely(nidx < 0 || nidx >= fn->_global_name_count)) {
                err_text = "Bad name operand.";
                goto failed;
            }
            bool valid;
            base->set_named(fn->_global_names_ptr[nidx], *value, &valid);
            if (unlikely(!valid)) {
                err_text = "Invalid set index '" + String(fn->_global_names_ptr[nidx]) + "' (on base: '" +
                           Variant::get_type_name(base->get_type()) + "') with value of type '" +
                           Variant::get_type_name(value->get_type()) + "'.";
                goto failed;
            }
            ip += 4;
        } OPCODE_BREAK;
        OPCODE(BC_LOAD_ATTRIBUTE): {
            CHECK_SPACE(4);
            GET_VARIANT(base, 1);
            GET_VARIANT(dst, 3);
            const int nidx = ip[2];
            if (unlikely(nidx < 0 || nidx >= fn->_global_name_count)) {
                err_text = "Bad name operand.";
                goto failed;
            }
            bool valid;
            Variant ret = base->get_named(fn->_global_names_ptr[nidx], &valid);
            if (unlikely(!valid)) {
                err_text = "Invalid get index '" + String(fn->_global_names_ptr[nidx]) + "' (on base: '" +
                           Variant::get_type_name(base->get_type()) + "').";
                goto failed;
            }
            *dst = std::move(ret);
            ip += 4;
        } OPCODE_BREAK;
        OPCODE(BC_STORE_OWNER_PROPERTY):
        OPCODE(BC_LOAD_OWNER_PROPERTY): {
            const bool store = ip[0] == BC_STORE_OWNER_PROPERTY;
            CHECK_SPACE(3);
            GET_VARIANT(value, 2);
            const int nidx = ip[1];
            CHECK_INSTANCE_ALIVE();
            if (unlikely(!frame->instance || !frame->instance->owner || nidx < 0 || nidx >= fn->_global_name_count)) {
                err_text = "Owner property access without an instance.";
                goto failed;
            }
            bool ok = store ? ClassDB::set_property(frame->instance->owner, fn->_global_names_ptr[nidx], *value)
                            : ClassDB::get_property(frame->instance->owner, fn->_global_names_ptr[nidx], *value);
            if (unlikely(!ok)) {
                err_text = String(store ? "Invalid set" : "Invalid get") + " index '" +
                           String(fn->_global_names_ptr[nidx]) + "' (on base: 'self').";
                goto failed;
            }
            ip += 3;
        } OPCODE_BREAK;
        OPCODE(BC_COPY): {
            CHECK_SPACE(3);
            GET_VARIANT(dst, 1);
            GET_VARIANT(src, 2);
            *dst = *src;
            ip += 3;
        } OPCODE_BREAK;
        OPCODE(BC_COPY_TRUE):
        OPCODE(BC_COPY_FALSE): {
            CHECK_SPACE(2);
            GET_VARIANT(dst, 1);
            *dst = ip[0] == BC_COPY_TRUE;
            ip += 2;
        } OPCODE_BREAK;
        OPCODE(BC_COPY_AS_BUILTIN):
        OPCODE(BC_CONVERT_BUILTIN): {
            CHECK_SPACE(4);
            const bool copy = ip[0] == BC_COPY_AS_BUILTIN;
            GET_VARIANT(dst, copy ? 2 : 3);
            GET_VARIANT(src, copy ? 3 : 2);
            const Variant::Type type = Variant::Type(ip[1]);
            if (unlikely(type < Variant::NIL || type >= Variant::VARIANT_MAX)) {
                err_text = "Bad type operand.";
                goto failed;
            }
            if (src->get_type() == type) {
                *dst = *src;
            } else {
                Variant::CallError ce;
                const Variant *arg = src;
                Variant ret = Variant::construct(type, &arg, 1, ce, true);
                if (unlikely(ce.error != Variant::CallError::CALL_OK)) {
                    err_text = "Invalid cast: could not convert value of type '" +
                               Variant::get_type_name(src->get_type()) + "' to '" + Variant::get_type_name(type) + "'.";
                    goto failed;
                }
                *dst = std::move(ret);
            }
            ip += 4;
        } OPCODE_BREAK;
        OPCODE(BC_COPY_AS_NATIVE):
        OPCODE(BC_COPY_AS_SCRIPT): {
            CHECK_SPACE(4);
            GET_VARIANT(dst, 2);
            GET_VARIANT(src, 3);
            *dst = *src;
            ip += 4;
        } OPCODE_BREAK;
        OPCODE(BC_CONVERT_NATIVE): {
            CHECK_SPACE(4);
            GET_VARIANT(cls, 1);
            GET_VARIANT(src, 2);
            GET_VARIANT(dst, 3);
            Object *cls_obj = cls->get_type() == Variant::OBJECT ? static_cast<Object *>(*cls) : nullptr;
            VXScriptNativeClass *nc = Object::cast_to<VXScriptNativeClass>(cls_obj);
            if (unlikely(!nc)) {
                err_text = "Bad class operand of 'as'.";
                goto failed;
            }
            Object *obj = src->get_type() == Variant::OBJECT && !src->is_invalid_object() ? static_cast<Object *>(*src)
                                                                                          : nullptr;
            if (obj && !ClassDB::is_parent_class(obj->get_class_name(), nc->get_name())) {
                *dst = Variant();
            } else {
                *dst = *src;
            }
            ip += 4;
        } OPCODE_BREAK;
        OPCODE(BC_CONVERT_SCRIPT): {
            CHECK_SPACE(4);
            GET_VARIANT(scr, 1);
            GET_VARIANT(src, 2);
            GET_VARIANT(dst, 3);
            Object *scr_obj = scr->get_type() == Variant::OBJECT ? static_cast<Object *>(*scr) : nullptr;
            Script *target = Object::cast_to<Script>(scr_obj);
            bool ok = false;
            Object *obj = src->get_type() == Variant::OBJECT && !src->is_invalid_object() ? static_cast<Object *>(*src)
                                                                                          : nullptr;
            if (target && obj && obj->get_script_instance()) {
                for (Ref<Script> s = obj->get_script_instance()->get_script(); s.is_valid(); s = s->get_base_script()) {
                    if (s.ptr() == target) {
                        ok = true;
                        break;
                    }
                }
            }
            *dst = ok ? *src : Variant();
            ip += 4;
        } OPCODE_BREAK;
        OPCODE(BC_MAKE_VALUE): {
            CHECK_SPACE(3);
            const Variant::Type type = Variant::Type(ip[1]);
            const int argc = ip[2];
            if (unlikely(argc < 0 || argc > fn->max_call_arguments || type < Variant::NIL || type >= Variant::VARIANT_MAX)) {
                err_text = "Bad constructor operands.";
                goto failed;
            }
            CHECK_SPACE(argc + 4);
            for (int i = 0; i < argc; i++) {
                GET_VARIANT(v, 3 + i);
                frame->call_args[i] = v;
            }
            GET_VARIANT(dst, 3 + argc);
            Variant::CallError ce;
            Variant ret = Variant::construct(type, frame->call_args, argc, ce, true);
            if (unlikely(ce.error != Variant::CallError::CALL_OK)) {
                err_text = call_error_text(ce, "'" + Variant::get_type_name(type) + "' constructor", frame->call_args);
                goto failed;
            }
            *dst = std::move(ret);
            ip += argc + 4;
        } OPCODE_BREAK;
        OPCODE(BC_MAKE_ARRAY): {
            CHECK_SPACE(2);
            const int count = ip[1];
            if (unlikely(count < 0)) {
                err_text = "Bad array size.";
                goto failed;
            }
            CHECK_SPACE(count + 3);
            Array array;
            if (unlikely(array.resize(count) != OK)) {
                err_text = "Out of memory.";
                goto failed;
            }
            for (int i = 0; i < count; i++) {
                GET_VARIANT(v, 2 + i);
                array[i] = *v;
            }
            GET_VARIANT(dst, 2 + count);
            *dst = array;
            ip += count + 3;
        } OPCODE_BREAK;
        OPCODE(BC_MAKE_DICTIONARY): {
            CHECK_SPACE(2);
            const int count = ip[1];
            if (unlikely(count < 0)) {
                err_text = "Bad dictionary size.";
                goto failed;
            }
            CHECK_SPACE(2 * count + 3);
            Dictionary dict;
            for (int i = 0; i < count; i++) {
                GET_VARIANT(k, 2 + i * 2);
                GET_VARIANT(v, 3 + i * 2);
                dict[*k] = *v;
            }
            GET_VARIANT(dst, 2 + count * 2);
            *dst = dict;
            ip += 2 * count + 3;
        } OPCODE_BREAK;
        OPCODE(BCP_INVOKE):
        OPCODE(BCP_INVOKE_RESULT): {
            // Counts, name and the written operand were checked by _prepare; the base is an
            // address as in code, and the name is not "free" (see _prepare).
            const int argc = ip[1];
            const uint32_t base_mode = uint32_t(ip[2]) >> ADDR_BITS;
            const int base_index = ip[2] & ADDR_MASK;
            // A script function called on the script, on self or on an object in a slot of this
            // frame goes on in this activation, its frame made here with the arguments read
            // straight from the operands. Each road makes the frame with the holds it needs.
            const int *const operands = ip + 4;
            char *const *const bases = frame->bases;
            const auto operand = [operands, bases](int i) {
                const uint32_t word = uint32_t(operands[i]);
                return reinterpret_cast<const Variant *>(bases[word & 3u] + (word & ~3u));
            };
            VXScriptFrame *pushed = nullptr;
            if (base_mode == ADDR_SCRIPT) {
                VXScript *const call_script = frame->call_script;
                const StringName &name = fn->_global_names_ptr[ip[3]];
                // A static function that calls itself on its own script needs no lookup: while it
                // is not retired it is that script's method of its name, which the script's own
                // methods answer before any base's.
                VXScriptFunction *callee = nullptr;
                if (call_script && call_script == fn->script && name == fn->name && fn->is_static &&
                    !fn->retired.load(std::memory_order_relaxed)) {
                    callee = fn;
                } else if (call_script) {
                    callee = _find_method_at(ip, call_script, name);
                }
                // (One that is not static: the script value refuses it, with its own report.)
                if (callee && callee->is_static && callee->_can_push_prepared(argc)) {
                    pushed = callee->_push<PUSH_OWN_HOLDS>(nullptr, operand, argc, callee != fn, frame);
                }
            } else if (base_mode == ADDR_SELF) {
                VXScriptInstance *const instance = frame->instance;
                if (instance && (!frame->life || frame->life->is_alive())) {
                    VXScriptFunction *const callee =
                            _find_method_at(ip, instance->script.ptr(), fn->_global_names_ptr[ip[3]]);
                    if (callee && callee->_can_push_prepared(argc)) {
                        // What this frame took on its instance covers the call; a frame that took
                        // no hold on a reference owner leaves the call to decide for itself.
                        if (frame->held_owner || !instance->base_ref) {
                            pushed = callee->_push<PUSH_ON_HOLDER>(instance, operand, argc, callee != fn, frame);
                        } else {
                            pushed = callee->_push<PUSH_OWN_HOLDS>(instance, operand, argc, callee != fn, frame);
                        }
                    }
                }
            } else if ((base_mode == ADDR_VARIABLE || base_mode == ADDR_TEMPORARY) && base_index < fn->stack_size) {
                Variant *const base = &frame->stack[base_index];
                const Variant::Type base_type = base->get_type();
                if (base_type != Variant::OBJECT) {
                    // A built-in method given every argument it declares (it then reports nothing)
                    // runs here; defaults and unknown names take the general road.
                    const Variant::BuiltinMethod *const builtin =
                            _find_builtin_at(ip, base_type, fn->_global_names_ptr[ip[3]]);
                    if (builtin && argc >= builtin->arg_count) {
                        const Variant **const args = frame->call_args;
                        bool aliased = false; // the result's slot is the base or an argument
                        Variant *const dst = PVS(4 + argc);
                        for (int i = 0; i < argc; i++) {
                            args[i] = operand(i);
                            aliased = aliased || args[i] == dst;
                        }
                        if (ip[0] == BCP_INVOKE_RESULT && dst->get_type() <= Variant::REAL && dst != base && !aliased) {
                            // Straight into its slot: what the slot held needs no release, and
                            // nothing the method reads is the slot. A method without a result leaves nil.
                            *dst = Variant();
                            builtin->func(*dst, *base, args);
                        } else {
                            Variant ret;
                            builtin->func(ret, *base, args);
                            if (ip[0] == BCP_INVOKE_RESULT) {
                                *dst = std::move(ret);
                            }
                        }
                        ip += argc + 5;
                        PREPARED_BREAK;
                    }
                } else {
                    Object *const obj = *base; // null when freed
                    ScriptInstance *const si = obj ? obj->get_script_instance() : nullptr;
                    if (si && si->get_language() == VXScriptLanguage::get_singleton()) {
                        VXScriptInstance *const instance = static_cast<VXScriptInstance *>(si);
                        VXScriptFunction *const callee =
                                _find_method_at(ip, instance->script.ptr(), fn->_global_names_ptr[ip[3]]);
                        // The slot holds the reference until this frame goes on.
                        if (callee && callee->_can_push_prepared(argc)) {
                            pushed = callee->_push<PUSH_OWNER_KEPT>(instance, operand, argc, callee != fn, frame);
                        }
                    }
                }
            }
            if (likely(pushed)) {
                pushed->result_dst = ip[0] == BCP_INVOKE_RESULT ? PVS(4 + argc) : nullptr;
                frame->ip = int(ip - code_ptr) + argc + 5;
                frame = pushed;
                fn = pushed->function;
                code_ptr = fn->_code_ptr;
                stack_bytes = reinterpret_cast<char *>(pushed->stack);
                ip = code_ptr;
                PREPARED_BREAK;
            }
            for (int i = 0; i < argc; i++) {
                frame->call_args[i] = PV(4 + i);
            }
            invoke_dst = PVS(4 + argc);
            invoke_result = ip[0] == BCP_INVOKE_RESULT;
            goto invoke;
        }
        OPCODE(BC_INVOKE):
        OPCODE(BC_INVOKE_RESULT): {
            CHECK_SPACE(4);
            const int argc = ip[1];
            const int nidx = ip[3];
            if (unlikely(argc < 0 || argc > fn->max_call_arguments || nidx < 0 || nidx >= fn->_global_name_count)) {
                err_text = "Bad call operands.";
                goto failed;
            }
            CHECK_SPACE(argc + 5);
            for (int i = 0; i < argc; i++) {
                GET_VARIANT(v, 4 + i);
                frame->call_args[i] = v;
            }
            GET_VARIANT(dst, 4 + argc);
            invoke_dst = dst;
            invoke_result = ip[0] == BC_INVOKE_RESULT;
        }
        invoke: {
            const int argc = ip[1];
            const StringName &method = fn->_global_names_ptr[ip[3]];
            // A method of a script of this language is called straight, as Object::call would
            // (its script instance answers first), without the generic road.
            VXScriptFunction *direct = nullptr;
            VXScriptInstance *direct_instance = nullptr;
            Variant *base = nullptr;
            const uint32_t base_mode = uint32_t(ip[2]) >> ADDR_BITS;
            if (base_mode == ADDR_SELF && frame->instance) {
                CHECK_INSTANCE_ALIVE();
                direct = _find_method_at(ip, frame->instance->script.ptr(), method);
                direct_instance = frame->instance;
            } else if (base_mode == ADDR_SCRIPT && frame->call_script) {
                direct = _find_method_at(ip, frame->call_script, method);
                if (direct && !direct->is_static) {
                    direct = nullptr; // the script value refuses it, with its own report
                }
            }
            if (!direct) {
                GET_VARIANT(b, 2);
                base = b;
                if (base->get_type() == Variant::OBJECT && !base->is_invalid_object()) {
                    Object *obj = *base;
                    ScriptInstance *si = obj ? obj->get_script_instance() : nullptr;
                    if (si && si->get_language() == VXScriptLanguage::get_singleton()) {
                        direct_instance = static_cast<VXScriptInstance *>(si);
                        direct = _find_method_at(ip, direct_instance->script.ptr(), method);
                    }
                }
            }
            if (direct && direct_instance && method == VXScriptLanguage::get_singleton()->free_name) {
                direct = nullptr; // Object::call frees the object whatever the script says
            }
            // A value that is no object calls a method of its type, found once per site and type.
            const Variant::BuiltinMethod *builtin =
                    !direct && base->get_type() != Variant::OBJECT ? _find_builtin_at(ip, base->get_type(), method)
                                                                   : nullptr;
            Variant::CallError ce;
            Variant ret;
            if (direct) {
                // A script function goes on in this activation, on a frame of its own. A call of
                // this very function (recursion) needs no count of its own: this call's count
                // keeps the record alive until both have returned.
                VXScriptFrame *callee = direct->_enter(direct_instance, frame->call_args, argc, ce, nullptr, direct != fn, frame);
                if (callee) {
                    frame->ip = int(ip - code_ptr) + argc + 5;
                    callee->result_dst = invoke_result ? invoke_dst : nullptr;
                    frame = callee;
                    goto frame_entered;
                }
            } else if (builtin) {
                ret = base->call_builtin_method(builtin, frame->call_args, argc, ce);
            } else {
                ret = base->call(method, frame->call_args, argc, ce);
            }
            if (unlikely(ce.error != Variant::CallError::CALL_OK)) {
                if (!base) {
                    GET_VARIANT(b, 2);
                    base = b;
                }
                String base_type = Variant::get_type_name(base->get_type());
                if (base->get_type() == Variant::OBJECT && !base->is_invalid_object() &&
                    static_cast<Object *>(*base)) {
                    base_type = static_cast<Object *>(*base)->get_class();
                }
                err_text = call_error_text(ce, "function '" + String(method) + "' in base '" + base_type + "'",
                                           frame->call_args);
                goto failed;
            }
            if (invoke_result) {
                *invoke_dst = std::move(ret);
            }
            ip += argc + 5;
        } OPCODE_BREAK;
        OPCODE(BC_INVOKE_BUILTIN): {
            CHECK_SPACE(3);
            const int func = ip[1];
            const int argc = ip[2];
            if (unlikely(func < 0 || func >= VXScriptFunctions::FUNC_MAX || argc < 0 || argc > fn->max_call_arguments)) {
                err_text = "Bad built-in call operands.";
                goto failed;
            }
            CHECK_SPACE(argc + 4);
            for (int i = 0; i < argc; i++) {
                GET_VARIANT(v, 3 + i);
                frame->call_args[i] = v;
            }
            GET_VARIANT(dst, 3 + argc);
            Variant::CallError ce;
            Variant ret;
            VXScriptFunctions::call(VXScriptFunctions::Function(func), frame->call_args, argc, ret, ce);
            if (unlikely(ce.error != Variant::CallError::CALL_OK)) {
                err_text = call_error_text(
                        ce, String("built-in function '") + VXScriptFunctions::get_func_name(VXScriptFunctions::Function(func)) +
                                    "'",
                        frame->call_args);
                goto failed;
            }
            *dst = std::move(ret);
            ip += argc + 4;
        } OPCODE_BREAK;
        OPCODE(BC_INVOKE_BASE): {
            CHECK_SPACE(3);
            const int nidx = ip[1];
            const int argc = ip[2];
            if (unlikely(argc < 0 || argc > fn->max_call_arguments || nidx < 0 || nidx >= fn->_global_name_count)) {
                err_text = "Bad base call operands.";
                goto failed;
            }
            CHECK_INSTANCE_ALIVE();
            CHECK_SPACE(argc + 4);
            for (int i = 0; i < argc; i++) {
                GET_VARIANT(v, 3 + i);
                frame->call_args[i] = v;
            }
            GET_VARIANT(dst, 3 + argc);
            const StringName &method = fn->_global_names_ptr[nidx];
            // Only the base scripts are searched: the declaring script itself would answer its own
            // method again and recurse without end. Without a base the native class decides.
            VXScript *last = fn->script;
            Variant::CallError ce;
            bool handled = false;
            for (VXScript *s = fn->script ? fn->script->base_script_ptr : nullptr; s; s = s->base_script_ptr) {
                last = s;
                Map<StringName, VXScriptFunction *>::Element *E = s->method_map.find(method);
                if (E) {
                    VXScriptFrame *callee = E->get()->_enter(frame->instance, frame->call_args, argc, ce, nullptr, true, frame);
                    if (callee) {
                        frame->ip = int(ip - code_ptr) + argc + 4;
                        callee->result_dst = dst;
                        frame = callee;
                        goto frame_entered;
                    }
                    *dst = Variant(); // the nil of a call that did not run
                    handled = true;
                    break;
                }
            }
            if (!handled && method != StringName("_init")) {
                MethodBind *mb = nullptr;
                if (last && last->native.is_valid()) {
                    mb = ClassDB::get_method(last->native->get_name(), method);
                }
                if (!mb || !frame->instance || !frame->instance->owner) {
                    ce.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
                } else {
                    // Called straight, not by name: held as a call by name would hold it.
                    const ObjectHold hold(frame->instance->owner);
                    *dst = mb->call(frame->instance->owner, frame->call_args, argc, ce);
                }
            }
            if (ce.error != Variant::CallError::CALL_OK) {
                err_text = call_error_text(ce, "function '" + String(method) + "'", frame->call_args);
                goto failed;
            }
            ip += argc + 4;
        } OPCODE_BREAK;
        OPCODE(BC_SUSPEND):
        OPCODE(BC_SUSPEND_ON_SIGNAL): {
            const bool on_signal = ip[0] == BC_SUSPEND_ON_SIGNAL;
            CHECK_INSTANCE_ALIVE(); // a suspended call keeps its instance
            Variant *target = nullptr;
            Variant *signal = nullptr;
            if (on_signal) {
                CHECK_SPACE(3);
                GET_VARIANT(t, 1);
                GET_VARIANT(sig, 2);
                target = t;
                signal = sig;
            }
            Ref<VXScriptFunctionState> st;
            st.instance();
            st->function = fn;
            VXScriptCallState &saved = st->state;
            if (saved.stack.resize(int(frame->frame_bytes)) != OK) {
                err_text = "Out of memory saving a suspended call.";
                goto failed;
            }
            Variant *slots = reinterpret_cast<Variant *>(frame->frame_bytes ? saved.stack.ptrw() : nullptr);
            for (int i = 0; i < fn->stack_size; i++) {
                memnew_placement(&slots[i], Variant(frame->stack[i]));
            }
            saved.stack_size = fn->stack_size;
            saved.self = *_frame_self(frame);
            saved.ip = int(ip - code_ptr) + (on_signal ? 3 : 1);
            saved.line = frame->line;
            saved.script = fn->script;
            saved.missing_arguments = frame->defarg;
            {
                MutexLock lock(VXScriptLanguage::get_singleton()->lock);
                if (fn->script) {
                    fn->script->suspended_calls.add(&st->script_link);
                }
                if (frame->instance) {
                    frame->instance->pending_calls.add(&st->instance_link);
                }
                saved.instance = frame->instance;
            }
            returned = Variant(static_cast<Object *>(st.ptr()));
            if (on_signal) {
                Object *obj = target->get_type() == Variant::OBJECT ? static_cast<Object *>(*target) : nullptr;
                if (target->get_type() == Variant::OBJECT && target->is_invalid_object()) {
                    fn->_report("First argument of yield() is a previously freed instance.", frame->line);
                } else if (!obj) {
                    // Nothing could ever resume it: say so instead of waiting for ever.
                    fn->_report("First argument of yield() is not an object.", frame->line);
                } else {
                    Vector<Variant> binds;
                    binds.push_back(returned);
                    (void)obj->connect(StringName(String(*signal)), st.ptr(), "_signal_callback", binds,
                                       Object::CONNECT_ONESHOT);
                }
            }
            goto done;
        }
        OPCODE(BC_RESUMED_VALUE): {
            CHECK_SPACE(2);
            GET_VARIANT(dst, 1);
            if (unlikely(!frame->state)) {
                err_text = "Resumed value outside a resumed call.";
                goto failed;
            }
            *dst = frame->state->result;
            ip += 2;
        } OPCODE_BREAK;
        OPCODE(BC_GOTO): {
            CHECK_SPACE(2);
            const int target = ip[1];
            if (unlikely(target < 0 || target >= fn->_code_size)) {
                err_text = "Bad jump target.";
                goto failed;
            }
            ip = code_ptr + target;
        } OPCODE_BREAK;
        OPCODE(BC_GOTO_IF):
        OPCODE(BC_GOTO_UNLESS): {
            CHECK_SPACE(3);
            GET_VARIANT(cond, 1);
            const int target = ip[2];
            if (unlikely(target < 0 || target >= fn->_code_size)) {
                err_text = "Bad jump target.";
                goto failed;
            }
            const bool truth = cond->get_type() == Variant::BOOL ? cond->get_bool_unchecked() : cond->booleanize();
            if (truth == (ip[0] == BC_GOTO_IF)) {
                ip = code_ptr + target;
            } else {
                ip += 3;
            }
        } OPCODE_BREAK;
        OPCODE(BC_GOTO_DEFAULTS): {
            if (unlikely(!fn->_default_arg_ptr || frame->defarg > fn->default_argument_count || frame->defarg >= fn->_default_arg_count ||
                         fn->_default_arg_ptr[frame->defarg] < 0 || fn->_default_arg_ptr[frame->defarg] > fn->_code_size)) {
                err_text = "Bad default-argument table.";
                goto failed;
            }
            ip = code_ptr + fn->_default_arg_ptr[frame->defarg];
        } OPCODE_BREAK;
        OPCODE(BC_RETURN): {
            CHECK_SPACE(2);
            GET_VARIANT(value, 1);
            returned = *value;
            goto done;
        }
        OPCODE(BC_LOOP_START):
        OPCODE(BC_LOOP_NEXT): {
            CHECK_SPACE(5);
            GET_VARIANT(counter, 1);
            GET_VARIANT(container, 2);
            GET_VARIANT(iterator, 4);
            const int target = ip[3];
            if (ip[0] == BC_LOOP_NEXT && container->get_type() == Variant::INT &&
                counter->get_type() == Variant::INT && iterator != counter) {
                // for i in range(n) (a count): the next counter is the element, no general iteration.
                // The counter stays below the count, so the step cannot overflow.
                const int64_t next = counter->get_int_unchecked() + 1;
                if (next < container->get_int_unchecked()) {
                    counter->set_int(next);
                    iterator->set_int(next);
                    ip += 5;
                    // The jump back to the body that the loop's end holds, taken here.
                    if (1 < CODE_END - ip && ip[0] == BC_GOTO && ip[1] >= 0 &&
                        ip[1] < fn->_code_size) {
                        ip = code_ptr + ip[1];
                    }
                } else {
                    if (unlikely(target < 0 || target > fn->_code_size)) {
                        err_text = "Bad jump target.";
                        goto failed;
                    }
                    ip = code_ptr + target;
                }
                OPCODE_BREAK;
            }
            bool more;
            if (!_iterate(ip[0] == BC_LOOP_START, counter, container, iterator, more, err_text)) {
                goto failed;
            }
            if (!more) {
                if (unlikely(target < 0 || target > fn->_code_size)) {
                    err_text = "Bad jump target.";
                    goto failed;
                }
                ip = code_ptr + target;
            } else {
                ip += 5;
            }
        } OPCODE_BREAK;
        OPCODE(BCP_LINE):
            frame->line = ip[1];
            ip += 2;
            LINE_HOOK();
            PREPARED_BREAK;
        OPCODE(BC_LINE):
            CHECK_SPACE(2);
            frame->line = ip[1];
            ip += 2;
            LINE_HOOK();
            OPCODE_BREAK;
        OPCODE(BC_RESERVED_SKIP3):
            CHECK_SPACE(3);
            ip += 3;
            OPCODE_BREAK;
        OPCODE(BC_RESERVED_SKIP1):
            ip += 1;
            OPCODE_BREAK;
        // -- The prepared forms (see _prepare): operands, lengths and targets checked once. --------
        PREPARED_ARITHMETIC(BCP_ADD, Variant::OP_ADD, uint64_t(x) + uint64_t(y))
        PREPARED_ARITHMETIC(BCP_SUBTRACT, Variant::OP_SUBTRACT, uint64_t(x) - uint64_t(y))
        PREPARED_ARITHMETIC(BCP_MULTIPLY, Variant::OP_MULTIPLY, uint64_t(x) * uint64_t(y))
        PREPARED_COMPARISON(BCP_EQUAL, Variant::OP_EQUAL, ==)
        PREPARED_COMPARISON(BCP_NOT_EQUAL, Variant::OP_NOT_EQUAL, !=)
        PREPARED_COMPARISON(BCP_LESS, Variant::OP_LESS, <)
        PREPARED_COMPARISON(BCP_LESS_EQUAL, Variant::OP_LESS_EQUAL, <=)
        PREPARED_COMPARISON(BCP_GREATER, Variant::OP_GREATER, >)
        PREPARED_COMPARISON(BCP_GREATER_EQUAL, Variant::OP_GREATER_EQUAL, >=)
        OPCODE(BCP_EVALUATE): {
            const Variant::Operator op = Variant::Operator(ip[1]);
            Variant *a = PV(2);
            Variant *b = PV(3);
            Variant *dst = PVS(4);
            if (!_evaluate_numbers(op, *a, *b, *dst) && !_evaluate_general(op, a, b, dst, err_text)) {
                goto failed;
            }
            ip += 5;
        } PREPARED_BREAK;
        OPCODE(BCP_COPY): {
            *PVS(1) = *PV(2);
            ip += 3;
        } PREPARED_BREAK;
        OPCODE(BCP_EVALUATE_MEMBER): {
            CHECK_INSTANCE_ALIVE();
            PVM(a, 2);
            PVM(b, 3);
            PVM(dst, 4);
            const Variant::Operator op = Variant::Operator(ip[1]);
            if (!_evaluate_numbers(op, *a, *b, *dst) && !_evaluate_general(op, a, b, dst, err_text)) {
                goto failed;
            }
            ip += 5;
        } PREPARED_BREAK;
        OPCODE(BCP_COPY_MEMBER): {
            CHECK_INSTANCE_ALIVE();
            PVM(dst, 1);
            PVM(src, 2);
            *dst = *src;
            ip += 3;
        } PREPARED_BREAK;
        OPCODE(BCP_RETURN_MEMBER): {
            CHECK_INSTANCE_ALIVE();
            PVM(value, 1);
            returned = *value;
            goto done;
        }
        OPCODE(BCP_COPY_SS): {
            *PVS(1) = *PVS(2);
            ip += 3;
        } PREPARED_BREAK;
        OPCODE(BCP_GOTO):
            ip = code_ptr + ip[1];
            PREPARED_BREAK;
        OPCODE(BCP_GOTO_IF):
        OPCODE(BCP_GOTO_IF_RESULT): {
            const Variant *cond = PV(1);
            const bool truth = cond->get_type() == Variant::BOOL ? cond->get_bool_unchecked() : cond->booleanize();
            ip = truth ? code_ptr + ip[2] : ip + 3;
        } PREPARED_BREAK;
        OPCODE(BCP_GOTO_UNLESS):
        OPCODE(BCP_GOTO_UNLESS_RESULT): {
            const Variant *cond = PV(1);
            const bool truth = cond->get_type() == Variant::BOOL ? cond->get_bool_unchecked() : cond->booleanize();
            ip = truth ? ip + 3 : code_ptr + ip[2];
        } PREPARED_BREAK;
        OPCODE(BCP_RETURN): {
            Variant *value = PV(1);
            // A slot goes with the frame: its value moves out instead of being copied.
            if ((uint32_t(ip[1]) & 3u) == PB_STACK) {
                RETURN_TO_CALLER(std::move(*value));
                returned = std::move(*value);
            } else {
                RETURN_TO_CALLER(*value);
                returned = *value;
            }
            goto done;
        }
        OPCODE(BCP_RETURN_S):
            RETURN_TO_CALLER(std::move(*PVS(1)));
            returned = std::move(*PVS(1));
            goto done;
        OPCODE(BCP_LOOP_NEXT_S): {
            // for i in range(n) when the count is an int; any other container iterates as in
            // BCP_LOOP_NEXT.
            Variant *counter = PVS(1);
            Variant *container = PVS(2);
            if (likely(container->get_type() == Variant::INT && counter->get_type() == Variant::INT)) {
                const int64_t next = int64_t(uint64_t(counter->get_int_unchecked()) + 1);
                if (next < container->get_int_unchecked()) {
                    counter->set_int(next);
                    STORE_PLAIN(int, PVS(4), next);
                    ip = ip[5] == BCP_GOTO ? code_ptr + ip[6] : ip + 5;
                } else {
                    ip = code_ptr + ip[3];
                }
                PREPARED_BREAK;
            }
            bool more;
            if (!_iterate(false, counter, container, PVS(4), more, err_text)) {
                goto failed;
            }
            ip = more ? ip + 5 : code_ptr + ip[3];
        } PREPARED_BREAK;
        OPCODE(BCP_LOOP_NEXT): {
            Variant *counter = PVS(1);
            Variant *container = PV(2);
            Variant *iterator = PVS(4);
            if (container->get_type() == Variant::INT && counter->get_type() == Variant::INT &&
                ip[1] != ip[4]) {
                // for i in range(n), as in BC_LOOP_NEXT; the jump back is taken here too.
                const int64_t next = int64_t(uint64_t(counter->get_int_unchecked()) + 1);
                if (next < container->get_int_unchecked()) {
                    counter->set_int(next);
                    STORE_PLAIN(int, iterator, next);
                    ip += 5;
                    if (ip[0] == BCP_GOTO) {
                        ip = code_ptr + ip[1];
                    }
                } else {
                    ip = code_ptr + ip[3];
                }
                PREPARED_BREAK;
            }
            bool more;
            if (!_iterate(false, counter, container, iterator, more, err_text)) {
                goto failed;
            }
            ip = more ? ip + 5 : code_ptr + ip[3];
        } PREPARED_BREAK;
        OPCODE(BCP_STORE_KEYED): {
            Variant *base = PVS(1);
            const Variant *key = PV(2);
            const Variant *value = PV(3);
            if (base->get_type() == Variant::DICTIONARY) {
                // As Variant::set has it; the value, a slot or a constant, cannot live in the dictionary.
                base->get_dictionary_unchecked()[*key] = *value;
            } else if (base->get_type() == Variant::ARRAY &&
                       _element_index(key, base->get_array_unchecked().size()) >= 0) {
                base->get_array_unchecked().set(_element_index(key, base->get_array_unchecked().size()), *value);
            } else if (!_store_keyed(base, key, value, err_text)) {
                goto failed;
            }
            ip += 4;
        } PREPARED_BREAK;
        OPCODE(BCP_LOAD_KEYED): {
            Variant *base = PV(1);
            const Variant *key = PV(2);
            Variant *dst = PVS(3);
            const Variant *found = nullptr;
            if (base->get_type() == Variant::DICTIONARY) {
                found = base->get_dictionary_unchecked().getptr(*key);
            } else if (base->get_type() == Variant::ARRAY) {
                const Array &array = base->get_array_unchecked();
                const int index = _element_index(key, array.size());
                found = index >= 0 ? &array.get(index) : nullptr;
            }
            if (found && dst != base) {
                *dst = *found;
            } else if (!_load_keyed(base, key, dst, err_text)) {
                goto failed;
            }
            ip += 4;
        } PREPARED_BREAK;
        OPCODE(BC_STOP):
        OPCODE(BC_RESERVED_STOP):
            goto done;
        OPCODE_DEFAULT:
            err_text = "Bad code! (unknown opcode).";
            goto failed;
    OPCODES_END



failed:
    fn->_report(err_text, frame->line);
    if (VXScriptLanguage *const lang = VXScriptLanguage::get_singleton()) {
        lang->debug_break(err_text, false);
    }
    returned = Variant();

done: {
    // The activation ends with its first frame; any other returns to its caller, which goes on.
    VXScriptFrame *const caller = frame->caller;
    Variant *const dst = frame->result_dst;
    _leave(frame);
    if (!caller) {
        r_result = std::move(returned);
        return;
    }
    if (dst) {
        *dst = std::move(returned);
    } else {
        returned = Variant();
    }
    frame = caller;
    goto frame_entered;
}
}

void VXScriptFunction::release(VXScriptFunction *p_function) {
    if (!p_function) {
        return;
    }
    methods_changed(); // no call site may name it any more
    if (p_function->is_running()) {
        p_function->retired.store(true, std::memory_order_relaxed);
        return;
    }
    memdelete(p_function);
}

// -- VXScriptFunctionState --------------------------------------------------------------------------

VXScriptFunctionState::VXScriptFunctionState() : script_link(this), instance_link(this) {}

VXScriptFunctionState::~VXScriptFunctionState() {
    _clear_saved_slots();
    VXScriptLanguage *lang = VXScriptLanguage::get_singleton();
    if (lang) {
        MutexLock lock(lang->lock);
        if (script_link.in_list()) {
            state.script->suspended_calls.remove(&script_link);
        }
        if (instance_link.in_list()) {
            state.instance->pending_calls.remove(&instance_link);
        }
    }
}

void VXScriptFunctionState::_bind_methods() {
    ClassDB::bind_method("resume", &VXScriptFunctionState::resume, Variant());
    ClassDB::bind_method("is_valid", &VXScriptFunctionState::is_valid, false);
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "_signal_callback", &VXScriptFunctionState::_signal_callback,
                                MethodInfo("_signal_callback"));
    ClassDB::add_signal(get_class_static(),
                        MethodInfo("completed", PropertyInfo(Variant::NIL, "result", PROPERTY_HINT_NONE, "",
                                                             PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT)));
}

void VXScriptFunctionState::_clear_saved_slots() {
    // The slots leave the state before they are destroyed: releasing one may end this very state.
    const int count = state.stack_size;
    state.stack_size = 0;
    if (count == 0) {
        return;
    }
    Vector<uint8_t> frame = std::move(state.stack);
    Variant *slots = reinterpret_cast<Variant *>(frame.ptrw());
    for (int i = 0; i < count; i++) {
        slots[i].~Variant();
    }
}

bool VXScriptFunctionState::is_valid(bool p_extended_check) const {
    if (!function) {
        return false;
    }
    if (!p_extended_check) {
        return true;
    }
    MutexLock lock(VXScriptLanguage::get_singleton()->lock);
    return script_link.in_list() && (!state.instance || instance_link.in_list());
}

Variant VXScriptFunctionState::resume(const Variant &p_arg) {
    ERR_FAIL_COND_V(!function, Variant());
    {
        MutexLock lock(VXScriptLanguage::get_singleton()->lock);
        // Cut loose by its script or instance: nothing of the call may run any more.
        if (!script_link.in_list() || (state.instance && !instance_link.in_list())) {
            return Variant();
        }
        state.script->suspended_calls.remove(&script_link);
        if (instance_link.in_list()) {
            state.instance->pending_calls.remove(&instance_link);
        }
    }
    // The signal that resumed us may drop its hold on us while the call runs.
    Ref<VXScriptFunctionState> keep(this);

    state.result = p_arg;
    Variant::CallError ce;
    VXScriptFunction *fn = function;
    Variant ret = fn->call(nullptr, nullptr, 0, ce, &state);

    bool completed = true;
    if (ret.get_type() == Variant::OBJECT) {
        Object *obj = ret;
        VXScriptFunctionState *next = Object::cast_to<VXScriptFunctionState>(obj);
        if (next && next->function == fn) {
            // Suspended again: the first state of the call still stands for the whole call.
            next->first_state = first_state.is_valid() ? first_state : keep;
            completed = false;
        }
    }
    function = nullptr;
    state.result = Variant();
    if (completed) {
        if (first_state.is_valid()) {
            (void)first_state->emit_signal("completed", ret); // failed targets are reported by the emission
        } else {
            (void)emit_signal("completed", ret); // failed targets are reported by the emission
        }
    }
    return ret;
}

Variant VXScriptFunctionState::_signal_callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    r_error.error = Variant::CallError::CALL_OK;
    if (p_argcount == 0) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
        r_error.argument = 1;
        return Variant();
    }
    Variant arg;
    if (p_argcount == 2) {
        arg = *p_args[0];
    } else if (p_argcount > 2) {
        Array extra;
        for (int i = 0; i < p_argcount - 1; i++) {
            ERR_FAIL_COND_V(extra.push_back(*p_args[i]) != OK, Variant());
        }
        arg = extra;
    }
    Object *obj = p_args[p_argcount - 1]->get_type() == Variant::OBJECT ? static_cast<Object *>(*p_args[p_argcount - 1])
                                                                          : nullptr;
    Ref<VXScriptFunctionState> self_state(Object::cast_to<VXScriptFunctionState>(obj) ? *p_args[p_argcount - 1]
                                                                                        : Variant());
    if (self_state.is_null()) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
        r_error.argument = p_argcount - 1;
        r_error.expected = Variant::OBJECT;
        return Variant();
    }
    return self_state->resume(arg);
}
