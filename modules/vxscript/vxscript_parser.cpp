#include "modules/vxscript/vxscript_parser.h"

#include "modules/vxscript/vxscript.h"

#include <atomic>
#include <cstring>

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/global_constants.h"
#include "core/io/file_access.h"
#include "core/io/resource_loader.h"
#include "core/math/math_defs.h"
#include "core/object/class_db.h"
#include "core/string/node_path.h"
#include "core/variant/dictionary.h"

// Sections:
//   DataType
//   Entry, state, errors and node ownership
//   Shared helpers: statement ends, indented blocks, argument lists, types
//   Expressions
//   Reduction and constant folding
//   Statements and blocks
//   Match statements
//   Classes
//   Members, export hints, constants and enumerations
//   Inheritance
//   Types: resolution and compatibility
//   Types: expressions (inference, call and member lookup)
//   Checks: class level, blocks, match statements

typedef VXScriptTokenizer VT;
typedef VXScriptParser::OperatorNode ON;

// -- DataType -------------------------------------------------------------------------------------

String VXScriptParser::DataType::to_string() const {
    if (!has_type) {
        return "var";
    }
    switch (kind) {
        case BUILTIN: {
            if (builtin_type == Variant::NIL) {
                return "null";
            }
            return Variant::get_type_name(builtin_type);
        }
        case NATIVE: {
            if (is_meta_type) {
                return "VXScriptNativeClass";
            }
            return native_type.operator String();
        }
        case VXSCRIPT:
        case SCRIPT: {
            if (kind == VXSCRIPT) {
                // The class name the compiler took from the class node (class_name or inner name).
                const VXScript *vx = Object::cast_to<VXScript>(script_type.ptr());
                if (vx && !vx->declared_name.empty()) {
                    return vx->declared_name;
                }
            }
            if (is_meta_type) {
                return script_type.is_valid() ? script_type->get_class() : String("Script");
            }
            if (script_type.is_valid()) {
                if (!script_type->get_name().empty()) {
                    return script_type->get_name();
                }
                String path = script_type->get_path();
                if (!path.empty()) {
                    return path.get_file();
                }
            }
            return native_type.operator String();
        }
        case CLASS: {
            ERR_FAIL_COND_V(!class_type, String());
            if (is_meta_type) {
                return "VXScript";
            }
            if (class_type->name == StringName()) {
                return "self";
            }
            return class_type->name.operator String();
        }
        case UNRESOLVED:
            break;
    }
    return "Unresolved";
}

bool VXScriptParser::DataType::operator==(const DataType &p_other) const {
    if (!has_type || !p_other.has_type) {
        return true; // untyped passes every test
    }
    if (kind != p_other.kind) {
        return false;
    }
    switch (kind) {
        case BUILTIN:
            return builtin_type == p_other.builtin_type;
        case NATIVE:
            return native_type == p_other.native_type;
        case VXSCRIPT:
        case SCRIPT:
            return script_type == p_other.script_type;
        case CLASS:
            return class_type == p_other.class_type;
        case UNRESOLVED:
            break;
    }
    return false;
}

VXScriptParser::DataType VXScriptParser::_type_from_variant(const Variant &p_value) {
    DataType result;
    result.has_type = true;
    result.is_constant = true;
    result.builtin_type = p_value.get_type();
    if (p_value.get_type() != Variant::OBJECT) {
        result.kind = DataType::BUILTIN;
        return result;
    }
    Object *obj = p_value;
    if (!obj) {
        return DataType();
    }
    result.native_type = obj->get_class_name();
    Script *scr_ptr = Object::cast_to<Script>(obj);
    if (scr_ptr) {
        result.is_meta_type = true;
    } else {
        Object *attached = obj->get_script();
        scr_ptr = Object::cast_to<Script>(attached);
    }
    Ref<Script> scr = scr_ptr ? Ref<Script>(scr_ptr) : Ref<Script>();
    if (scr.is_valid()) {
        result.script_type = scr;
        result.kind = Object::cast_to<VXScript>(scr_ptr) ? DataType::VXSCRIPT : DataType::SCRIPT;
        result.native_type = scr->get_instance_base_type();
    } else {
        result.kind = DataType::NATIVE;
    }
    return result;
}

// -- Scripts named by the source: autoloads, global classes, loading ----------------------------

// The script that an "autoload/<name>" setting names (the first such setting in the settings'
// order): its singleton mark "*" dropped and "res://" assumed. Empty when no autoload has the name.
// The settings are read once per parse.
String VXScriptParser::_autoload_path(const StringName &p_name) {
    if (!autoloads_read) {
        autoloads_read = true;
        ProjectSettings *settings = ProjectSettings::get_singleton();
        List<PropertyInfo> properties;
        if (settings) {
            settings->_get_property_list(&properties);
        }
        for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
            const String &setting = E->get().name;
            if (!setting.begins_with("autoload/")) {
                continue;
            }
            const StringName name = setting.get_slice("/", 1);
            if (autoload_paths.has(name)) {
                continue;
            }
            String path = settings->get_setting(setting);
            if (path.begins_with("*")) {
                path = path.substr(1);
            }
            if (!path.begins_with("res://")) {
                path = "res://" + path;
            }
            autoload_paths[name] = path;
        }
    }
    const Map<StringName, String>::Element *E = autoload_paths.find(p_name);
    return E ? E->get() : String();
}

// A script through the resource cache. A VXScript that this thread is loading further up (scripts
// naming each other in a ring) is not asked of the loader, which would only report the ring as an
// engine error: nothing comes back and r_in_load is set.
static Ref<Script> load_script(const String &p_path, bool *r_in_load = nullptr) {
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

static VXScript *as_vxscript(const Ref<Script> &p_script) {
    return Object::cast_to<VXScript>(p_script.ptr());
}

// A loaded VXScript as a base type: the script, and the engine class its instances are built on.
static VXScriptParser::DataType vxscript_type(VXScript *p_script) {
    VXScriptParser::DataType result;
    result.has_type = true;
    result.kind = VXScriptParser::DataType::VXSCRIPT;
    result.script_type = Ref<Script>(p_script);
    result.native_type = p_script->get_instance_base_type();
    return result;
}

// The type a script value gives as a written type: a script of this language, or of another.
static VXScriptParser::DataType script_value_type(Script *p_script) {
    VXScriptParser::DataType result;
    result.has_type = true;
    result.kind = Object::cast_to<VXScript>(p_script) ? VXScriptParser::DataType::VXSCRIPT
                                                     : VXScriptParser::DataType::SCRIPT;
    result.script_type = Ref<Script>(p_script);
    return result;
}

// -- Entry, state, errors and node ownership ------------------------------------------------------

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

void *VXScriptParser::_arena_allocate(size_t p_size) {
    p_size = (p_size + 15) & ~size_t(15);
    if (arena_used + p_size > ARENA_CHUNK_SIZE) {
        CRASH_COND(p_size > ARENA_CHUNK_SIZE); // nodes are small and fixed in size
        uint8_t *chunk = (uint8_t *)Memory::alloc_static(ARENA_CHUNK_SIZE);
        CRASH_COND_MSG(!chunk, "Out of memory.");
        arena_chunks.push_back(chunk);
        arena_used = 0;
    }
    void *block = arena_chunks[arena_chunks.size() - 1] + arena_used;
    arena_used += p_size;
    return block;
}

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

void VXScriptParser::_set_error(const String &p_error, int p_line, int p_column) {
    error = p_error;
    error_line = p_line >= 0 ? p_line : tokenizer->get_token_line();
    error_column = p_column >= 0 ? p_column : tokenizer->get_token_column();
    has_error = true;
}

bool VXScriptParser::_recover_from_cursor() {
    while (tokenizer->get_token() != VT::TK_NEWLINE && tokenizer->get_token() != VT::TK_EOF &&
           tokenizer->get_token() != VT::TK_ERROR) {
        tokenizer->advance();
    }
    cursor_found = false;
    has_error = tokenizer->get_token() == VT::TK_ERROR;
    // The failed expression may have left parentheses open; the next statement starts outside.
    parenthesis_depth = 0;
    return true;
}

void VXScriptParser::clear() {
    while (node_list) {
        Node *node = node_list;
        node_list = node->next;
        node->~Node();
    }
    for (uint32_t i = 0; i < arena_chunks.size(); i++) {
        Memory::free_static(arena_chunks[i]);
    }
    arena_chunks.clear();
    arena_used = ARENA_CHUNK_SIZE;
    expression_stack.clear();
    head = nullptr;
    validate_only = false;
    parenthesis_depth = 0;
    has_error = false;
    error_line = 0;
    error_column = 0;
    dependencies_only = false;
    pending_newline_line = -1;
    indent_stack.clear();
    indent_stack.push_back(IndentLevel(0, 0));
    current_class = nullptr;
    current_function = nullptr;
    current_block = nullptr;
    cursor_found = false;
    completion = Completion();
    current_export.type = Variant::NIL;
    rpc_mode = MultiplayerAPI::RPC_MODE_DISABLED;
    nesting_depth = 0;
    autoloads_read = false;
    autoload_paths.clear();
    dependencies.clear();
    error = "";
}

VXScriptParser::VXScriptParser() {
    clear();
}

VXScriptParser::~VXScriptParser() {
    clear();
}

VXScriptParser::ClassNode *VXScriptParser::_make_class(ClassNode *p_outer) {
    ClassNode *cls = alloc_node<ClassNode>();
    cls->initializer = alloc_node<BlockNode>();
    cls->initializer->parent_class = cls;
    cls->ready_block = alloc_node<BlockNode>();
    cls->ready_block->parent_class = cls;
    cls->outer_class = p_outer;
    return cls;
}

Error VXScriptParser::parse(const String &p_code, const String &p_base_path, bool p_validate_only,
                            const String &p_self_path, bool p_dependencies_only) {
    clear();
    self_path = p_self_path;
    VXScriptTokenizerText text_tokenizer;
    text_tokenizer.set_source_text(p_code);
    validate_only = p_validate_only;
    dependencies_only = p_dependencies_only;
    tokenizer = &text_tokenizer;
    Error ret = _parse(p_base_path);
    tokenizer = nullptr;
    return ret;
}

Error VXScriptParser::parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path,
                                     const String &p_self_path) {
    clear();
    self_path = p_self_path;
    VXScriptTokenizerBuffer buffer_tokenizer;
    Error err = buffer_tokenizer.set_code_buffer(p_bytecode);
    if (err) {
        return err;
    }
    tokenizer = &buffer_tokenizer;
    Error ret = _parse(p_base_path);
    tokenizer = nullptr;
    return ret;
}

Error VXScriptParser::_parse(const String &p_base_path) {
    base_path = p_base_path;

    ClassNode *main_class = _make_class(nullptr);
    current_class = main_class;
    _parse_class(main_class);

    if (tokenizer->get_token() == VT::TK_ERROR) {
        has_error = false;
        _set_error("Parse error: " + tokenizer->get_token_error());
    }
    if (has_error) {
        return ERR_PARSE_ERROR;
    }
    if (dependencies_only) {
        return OK;
    }

    _determine_inheritance(main_class);
    if (has_error) {
        return ERR_PARSE_ERROR;
    }

    current_class = main_class;
    current_function = nullptr;
    current_block = nullptr;
    _check_class_level_types(main_class);
    if (has_error) {
        return ERR_PARSE_ERROR;
    }

    current_class = main_class;
    _check_class_blocks(main_class);
    if (has_error) {
        return ERR_PARSE_ERROR;
    }
    return OK;
}

// -- Shared helpers -------------------------------------------------------------------------------

bool VXScriptParser::_end_statement() {
    if (tokenizer->get_token() == VT::TK_SEMICOLON) {
        tokenizer->advance();
        return true;
    }
    return tokenizer->get_token() == VT::TK_NEWLINE || tokenizer->get_token() == VT::TK_EOF;
}

bool VXScriptParser::_enter_indent_block(BlockNode *p_block) {
    if (tokenizer->get_token() != VT::TK_COLON) {
        if (!has_error) {
            _set_error("':' expected at end of line.", tokenizer->get_token_line(-1), tokenizer->get_token_column(-1));
        }
        return false;
    }
    tokenizer->advance();
    if (tokenizer->get_token() == VT::TK_EOF) {
        return false;
    }
    if (tokenizer->get_token() != VT::TK_NEWLINE) {
        // The body stands on the header's line.
        indent_stack.push_back(indent_stack[indent_stack.size() - 1]);
        return true;
    }

    while (tokenizer->get_token() == VT::TK_NEWLINE) {
        if (tokenizer->get_token(1) == VT::TK_EOF) {
            return false;
        }
        if (tokenizer->get_token(1) == VT::TK_NEWLINE) {
            if (p_block) {
                NewLineNode *nl = alloc_node<NewLineNode>();
                p_block->statements.push_back(nl);
            }
            tokenizer->advance();
            continue;
        }
        IndentLevel next(tokenizer->get_token_line_indent(), tokenizer->get_token_line_tab_indent());
        const IndentLevel &top = indent_stack[indent_stack.size() - 1];
        if (next.indent == top.indent && next.tab_indent == top.tab_indent) {
            return false;
        }
        if (next.indent > top.indent && next.tab_indent >= top.tab_indent) {
            indent_stack.push_back(next);
            tokenizer->advance();
            return true;
        }
        if (next.indent < top.indent && next.tab_indent <= top.tab_indent) {
            return false;
        }
        if (!has_error) {
            _set_error("Mixed tabs and spaces in indentation.");
        }
        return false;
    }
    return false;
}

void VXScriptParser::_set_end_statement_error(const String &p_name) {
    if (has_error) {
        return;
    }
    VT::TokenCode token = tokenizer->get_token();
    if (token == VT::TK_IDENTIFIER) {
        _set_error(vformat("Expected end of statement (\"%s\"), got %s (\"%s\") instead.", p_name,
                           VT::get_token_name(token), tokenizer->get_token_identifier()));
    } else {
        _set_error(vformat("Expected end of statement (\"%s\"), got %s instead.", p_name, VT::get_token_name(token)));
    }
}

bool VXScriptParser::_parse_call_arguments(Node *p_parent, Vector<Node *> &r_args, bool p_static,
                                           bool p_parsing_constant) {
    if (tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
        tokenizer->advance();
        return true;
    }
    parenthesis_depth++;
    for (int argument = 0;; argument++) {
        if (tokenizer->get_token() == VT::TK_CURSOR) {
            _mark_completion_call(argument);
        } else if (tokenizer->get_token() == VT::TK_CONSTANT &&
                   tokenizer->get_token_constant().get_type() == Variant::STRING &&
                   tokenizer->get_token(1) == VT::TK_CURSOR) {
            // Completing inside a string argument: the text written so far is what is completed.
            const StringName text = String(tokenizer->get_token_constant());
            _mark_completion_call(argument);
            completion.cursor = text;
            tokenizer->advance();
            return false;
        }

        Node *arg = _parse_expression(p_parent, p_static, false, p_parsing_constant);
        if (!arg) {
            return false;
        }
        r_args.push_back(arg);

        if (tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
            tokenizer->advance();
            parenthesis_depth--;
            return true;
        }
        if (tokenizer->get_token() != VT::TK_COMMA) {
            if (!has_error) {
                _set_error("Expected ',' or ')'");
            }
            return false;
        }
        if (tokenizer->get_token(1) == VT::TK_RIGHT_PAREN) {
            if (!has_error) {
                _set_error("Expression expected");
            }
            return false;
        }
        tokenizer->advance();
    }
}

bool VXScriptParser::_get_completable_identifier(StringName &r_identifier, int p_kind) {
    r_identifier = StringName();
    if (tokenizer->can_token_be_name(0, false)) {
        r_identifier = tokenizer->get_token_literal();
        tokenizer->advance();
    }
    if (tokenizer->get_token() != VT::TK_CURSOR) {
        return false;
    }
    completion.cursor = r_identifier;
    completion.kind = p_kind;
    completion.class_node = current_class;
    completion.function = current_function;
    completion.block = current_block;
    completion.line = tokenizer->get_token_line();
    completion.found = true;
    cursor_found = true;
    tokenizer->advance();
    if (tokenizer->can_token_be_name(0, false)) {
        r_identifier = String(r_identifier) + String(tokenizer->get_token_literal());
        tokenizer->advance();
    }
    if (tokenizer->get_token() == VT::TK_LEFT_PAREN) {
        completion.identifier_is_call = true;
    }
    return true;
}

void VXScriptParser::_mark_completion_call(int p_argument) {
    completion.cursor = StringName();
    completion.kind = COMPLETION_CALL_ARGUMENTS;
    completion.class_node = current_class;
    completion.function = current_function;
    completion.block = current_block;
    completion.line = tokenizer->get_token_line();
    completion.argument = p_argument;
    completion.found = true;
    cursor_found = true;
    tokenizer->advance();
}

bool VXScriptParser::_parse_type(DataType &r_type, bool p_can_be_void) {
    tokenizer->advance();
    r_type.has_type = true;
    String full_name;

    if (tokenizer->get_token() == VT::TK_CURSOR) {
        cursor_found = true;
        tokenizer->advance();
    }

    bool can_index = false;
    switch (tokenizer->get_token()) {
        case VT::TK_VOID: {
            if (!p_can_be_void) {
                return false;
            }
            r_type.kind = DataType::BUILTIN;
            r_type.builtin_type = Variant::NIL;
        } break;
        case VT::TK_BUILT_IN_TYPE: {
            r_type.builtin_type = tokenizer->get_token_type();
            if (r_type.builtin_type == Variant::OBJECT) {
                r_type.kind = DataType::NATIVE;
                r_type.native_type = "Object";
            } else {
                r_type.kind = DataType::BUILTIN;
            }
        } break;
        case VT::TK_IDENTIFIER: {
            r_type.native_type = tokenizer->get_token_identifier();
            if (ClassDB::class_exists(r_type.native_type) ||
                ClassDB::class_exists("_" + r_type.native_type.operator String())) {
                r_type.kind = DataType::NATIVE;
            } else {
                r_type.kind = DataType::UNRESOLVED;
                can_index = true;
                full_name = r_type.native_type;
            }
        } break;
        default:
            return false;
    }

    tokenizer->advance();
    if (tokenizer->get_token() == VT::TK_CURSOR) {
        cursor_found = true;
        tokenizer->advance();
    }
    if (!can_index) {
        return true;
    }

    bool last_was_name = true;
    while (true) {
        if (tokenizer->get_token() == VT::TK_DOT) {
            if (!last_was_name) {
                _set_error("Unexpected \".\".");
                return false;
            }
            tokenizer->advance();
            last_was_name = false;
            continue;
        }
        if (tokenizer->get_token() == VT::TK_IDENTIFIER) {
            if (last_was_name) {
                _set_error("Unexpected identifier.");
                return false;
            }
            StringName id;
            _get_completable_identifier(id);
            if (id == StringName()) {
                id = "@temp";
            }
            full_name += "." + id.operator String();
            last_was_name = true;
            continue;
        }
        if (tokenizer->get_token(-1) == VT::TK_DOT) {
            _set_error("Expected a subclass identifier.");
            return false;
        }
        r_type.native_type = full_name;
        return true;
    }
}

VXScriptParser::Node *VXScriptParser::_get_default_value_for_type(const DataType &p_type, int p_line) {
    Node *result;
    if (p_type.has_type && p_type.kind == DataType::BUILTIN && p_type.builtin_type != Variant::NIL &&
        p_type.builtin_type != Variant::OBJECT) {
        if (p_type.builtin_type == Variant::ARRAY) {
            result = alloc_node<ArrayNode>();
        } else if (p_type.builtin_type == Variant::DICTIONARY) {
            result = alloc_node<DictionaryNode>();
        } else {
            ConstantNode *c = alloc_node<ConstantNode>();
            Variant::CallError err;
            c->value = Variant::construct(p_type.builtin_type, nullptr, 0, err);
            result = c;
        }
    } else {
        ConstantNode *c = alloc_node<ConstantNode>();
        c->value = Variant();
        result = c;
    }
    result->line = p_line;
    return result;
}

VXScriptParser::ConstantNode *VXScriptParser::_make_constant(const Variant &p_value) {
    ConstantNode *c = alloc_node<ConstantNode>();
    c->value = p_value;
    c->datatype = _type_from_variant(p_value);
    return c;
}

// -- Expressions ----------------------------------------------------------------------------------

// The operator of a token that may follow an operand; false for every other token.
static bool operator_of_token(VT::TokenCode p_token, ON::Operator &r_op) {
    switch (p_token) {
        case VT::TK_IN: r_op = ON::OP_IN; return true;
        case VT::TK_EQUAL_EQUAL: r_op = ON::OP_EQUAL; return true;
        case VT::TK_BANG_EQUAL: r_op = ON::OP_NOT_EQUAL; return true;
        case VT::TK_LESS: r_op = ON::OP_LESS; return true;
        case VT::TK_LESS_EQUAL: r_op = ON::OP_LESS_EQUAL; return true;
        case VT::TK_GREATER: r_op = ON::OP_GREATER; return true;
        case VT::TK_GREATER_EQUAL: r_op = ON::OP_GREATER_EQUAL; return true;
        case VT::TK_AND: r_op = ON::OP_AND; return true;
        case VT::TK_OR: r_op = ON::OP_OR; return true;
        case VT::TK_PLUS: r_op = ON::OP_ADD; return true;
        case VT::TK_MINUS: r_op = ON::OP_SUBTRACT; return true;
        case VT::TK_STAR: r_op = ON::OP_MULTIPLY; return true;
        case VT::TK_SLASH: r_op = ON::OP_DIVIDE; return true;
        case VT::TK_PERCENT: r_op = ON::OP_MODULE; return true;
        case VT::TK_LESS_LESS: r_op = ON::OP_SHIFT_LEFT; return true;
        case VT::TK_GREATER_GREATER: r_op = ON::OP_SHIFT_RIGHT; return true;
        case VT::TK_EQUAL: r_op = ON::OP_ASSIGN; return true;
        case VT::TK_PLUS_EQUAL: r_op = ON::OP_ASSIGN_ADD; return true;
        case VT::TK_MINUS_EQUAL: r_op = ON::OP_ASSIGN_SUBTRACT; return true;
        case VT::TK_STAR_EQUAL: r_op = ON::OP_ASSIGN_MULTIPLY; return true;
        case VT::TK_SLASH_EQUAL: r_op = ON::OP_ASSIGN_DIVIDE; return true;
        case VT::TK_PERCENT_EQUAL: r_op = ON::OP_ASSIGN_MODULE; return true;
        case VT::TK_LESS_LESS_EQUAL: r_op = ON::OP_ASSIGN_SHIFT_LEFT; return true;
        case VT::TK_GREATER_GREATER_EQUAL: r_op = ON::OP_ASSIGN_SHIFT_RIGHT; return true;
        case VT::TK_AMPERSAND_EQUAL: r_op = ON::OP_ASSIGN_BIT_AND; return true;
        case VT::TK_PIPE_EQUAL: r_op = ON::OP_ASSIGN_BIT_OR; return true;
        case VT::TK_CARET_EQUAL: r_op = ON::OP_ASSIGN_BIT_XOR; return true;
        case VT::TK_AMPERSAND: r_op = ON::OP_BIT_AND; return true;
        case VT::TK_PIPE: r_op = ON::OP_BIT_OR; return true;
        case VT::TK_CARET: r_op = ON::OP_BIT_XOR; return true;
        case VT::TK_IF: r_op = ON::OP_TERNARY_IF; return true;
        case VT::TK_ELSE: r_op = ON::OP_TERNARY_ELSE; return true;
        case VT::TK_IS: r_op = ON::OP_IS; return true;
        default: return false;
    }
}

static bool is_assignment(ON::Operator p_op) {
    return p_op >= ON::OP_ASSIGN && p_op <= ON::OP_ASSIGN_BIT_XOR;
}

VXScriptParser::Node *VXScriptParser::_parse_node_path() {
    tokenizer->advance(); // "$"
    int line = tokenizer->get_token_line();
    String path;
    bool need_name = true;
    while (true) {
        VT::TokenCode token = tokenizer->get_token();
        if (token == VT::TK_SLASH) {
            if (need_name) {
                break;
            }
            path += "/";
            tokenizer->advance();
            need_name = true;
        } else if (token == VT::TK_CURSOR) {
            cursor_found = true;
            tokenizer->advance();
        } else if (token == VT::TK_CONSTANT) {
            if (!need_name) {
                break;
            }
            if (tokenizer->get_token_constant().get_type() != Variant::STRING) {
                _set_error("Expected string constant or identifier after '$' or '/'.");
                return nullptr;
            }
            path += String(tokenizer->get_token_constant());
            tokenizer->advance();
            need_name = false;
        } else if (need_name && tokenizer->can_token_be_name(0, false)) {
            path += String(tokenizer->get_token_literal());
            tokenizer->advance();
            need_name = false;
        } else {
            break;
        }
    }
    if (path.empty()) {
        _set_error("Path expected after $.");
        return nullptr;
    }

    OperatorNode *call = alloc_node<OperatorNode>();
    call->op = ON::OP_CALL;
    call->line = line;
    SelfNode *self = alloc_node<SelfNode>();
    self->line = line;
    IdentifierNode *func = alloc_node<IdentifierNode>();
    func->name = "get_node";
    func->line = line;
    ConstantNode *arg = _make_constant(NodePath(path));
    arg->line = line;
    call->arguments.push_back(self);
    call->arguments.push_back(func);
    call->arguments.push_back(arg);
    return call;
}

VXScriptParser::Node *VXScriptParser::_parse_preload(Node *p_parent, bool p_static) {
    tokenizer->advance();
    if (tokenizer->get_token() != VT::TK_LEFT_PAREN) {
        _set_error("Expected '(' after 'preload'");
        return nullptr;
    }
    tokenizer->advance();
    if (tokenizer->get_token() == VT::TK_CURSOR) {
        cursor_found = true;
        tokenizer->advance();
    }

    parenthesis_depth++;
    Node *subexpr = _parse_and_reduce_expression(p_parent, p_static);
    parenthesis_depth--;

    String path;
    bool found_constant = false;
    if (subexpr && subexpr->type == Node::TYPE_CONSTANT) {
        ConstantNode *cn = static_cast<ConstantNode *>(subexpr);
        if (cn->value.get_type() == Variant::STRING) {
            path = cn->value;
            found_constant = true;
        }
    } else if (subexpr && subexpr->type == Node::TYPE_IDENTIFIER) {
        IdentifierNode *in = static_cast<IdentifierNode *>(subexpr);
        const Map<StringName, ClassNode::Constant>::Element *e = current_class->constants.find(in->name);
        if (e && e->get().expression && e->get().expression->type == Node::TYPE_CONSTANT) {
            ConstantNode *cn = static_cast<ConstantNode *>(e->get().expression);
            if (cn->value.get_type() == Variant::STRING) {
                path = cn->value;
                found_constant = true;
            }
        }
    }
    if (!found_constant) {
        if (!has_error) {
            _set_error("expected string constant as 'preload' argument.");
        }
        return nullptr;
    }

    if (!path.is_abs_path() && !base_path.empty()) {
        path = base_path.plus_file(path);
    }
    path = path.replace("///", "//").simplify_path();
    if (path == self_path) {
        _set_error("Can't preload itself (use 'get_script()').");
        return nullptr;
    }
    dependencies.push_back(path);

    Variant resource;
    bool incomplete_script = false;
    if (!dependencies_only) {
        bool found;
        if (validate_only) {
            // Validation loads nothing; a path that a loader would take is enough.
            found = ResourceLoader::exists(path);
        } else if (VXScript::is_loading(path)) {
            // A script further up this very load: it cannot be complete yet.
            found = true;
            incomplete_script = true;
        } else {
            Ref<Resource> res = ResourceLoader::load(path);
            found = res.is_valid();
            if (found) {
                resource = Variant(res.ptr());
                VXScript *script = Object::cast_to<VXScript>(res.ptr());
                incomplete_script = script && !script->can_instance();
            }
        }
        if (!found) {
            _set_error("Can't preload resource at path: " + path);
            return nullptr;
        }
    }
    if (tokenizer->get_token() != VT::TK_RIGHT_PAREN) {
        _set_error("Expected ')' after 'preload' path");
        return nullptr;
    }
    if (incomplete_script) {
        _set_error("Couldn't fully preload the script, possible cyclic reference or compilation error. Use "
                   "\"load()\" instead if a cyclic reference is intended.");
        return nullptr;
    }
    tokenizer->advance();
    ConstantNode *constant = alloc_node<ConstantNode>();
    constant->value = resource;
    constant->datatype = _type_from_variant(resource);
    return constant;
}

VXScriptParser::Node *VXScriptParser::_parse_yield(Node *p_parent, bool p_static) {
    if (!current_function) {
        _set_error("\"yield()\" can only be used inside function blocks.");
        return nullptr;
    }
    current_function->has_yield = true;
    tokenizer->advance();
    if (tokenizer->get_token() != VT::TK_LEFT_PAREN) {
        _set_error("Expected \"(\" after \"yield\".");
        return nullptr;
    }
    tokenizer->advance();

    OperatorNode *yield = alloc_node<OperatorNode>();
    yield->op = ON::OP_YIELD;
    while (tokenizer->get_token() == VT::TK_NEWLINE) {
        tokenizer->advance();
    }
    if (tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
        tokenizer->advance();
        return yield;
    }

    parenthesis_depth++;
    Node *object = _parse_and_reduce_expression(p_parent, p_static);
    if (!object) {
        return nullptr;
    }
    yield->arguments.push_back(object);
    if (tokenizer->get_token() != VT::TK_COMMA) {
        _set_error("Expected \",\" after the first argument of \"yield\".");
        return nullptr;
    }
    tokenizer->advance();
    if (tokenizer->get_token() == VT::TK_CURSOR) {
        cursor_found = true;
        tokenizer->advance();
    }
    Node *signal = _parse_and_reduce_expression(p_parent, p_static);
    if (!signal) {
        return nullptr;
    }
    yield->arguments.push_back(signal);
    if (tokenizer->get_token() != VT::TK_RIGHT_PAREN) {
        _set_error("Expected \")\" after the second argument of \"yield\".");
        return nullptr;
    }
    parenthesis_depth--;
    tokenizer->advance();
    return yield;
}

VXScriptParser::Node *VXScriptParser::_parse_built_in_member(bool p_static, bool p_parsing_constant) {
    Variant::Type bi_type = tokenizer->get_token_type();
    tokenizer->advance(2);
    StringName identifier;
    _get_completable_identifier(identifier);
    if (identifier == StringName()) {
        _set_error("Built-in type constant or static function expected after \".\".");
        return nullptr;
    }

    if (Variant::has_constant(bi_type, identifier)) {
        return _make_constant(Variant::get_constant_value(bi_type, identifier));
    }
    if (tokenizer->get_token() == VT::TK_LEFT_PAREN && Variant::is_method_const(bi_type, identifier) &&
        Variant::get_method_return_type(bi_type, identifier) == bi_type) {
        tokenizer->advance();
        OperatorNode *construct = alloc_node<OperatorNode>();
        construct->op = ON::OP_CALL;
        TypeNode *tn = alloc_node<TypeNode>();
        tn->value_type = bi_type;
        construct->arguments.push_back(tn);

        OperatorNode *op = alloc_node<OperatorNode>();
        op->op = ON::OP_CALL;
        op->arguments.push_back(construct);
        IdentifierNode *id = alloc_node<IdentifierNode>();
        id->name = identifier;
        op->arguments.push_back(id);
        if (!_parse_call_arguments(op, op->arguments, p_static, p_parsing_constant)) {
            return nullptr;
        }
        return op;
    }
    if (bi_type == Variant::OBJECT) {
        bool valid = false;
        int value = ClassDB::get_integer_constant("Object", identifier, &valid);
        if (valid) {
            return _make_constant(value);
        }
    }
    _set_error("Static constant  '" + identifier.operator String() + "' not present in built-in type " +
               Variant::get_type_name(bi_type) + ".");
    return nullptr;
}

VXScriptParser::Node *VXScriptParser::_parse_call(bool p_static, bool p_parsing_constant) {
    OperatorNode *op = alloc_node<OperatorNode>();
    op->op = ON::OP_CALL;

    if (tokenizer->get_token() == VT::TK_BUILT_IN_TYPE) {
        Variant::Type bt = tokenizer->get_token_type();
        if (!p_parsing_constant && (bt == Variant::ARRAY || bt == Variant::DICTIONARY) &&
            tokenizer->get_token(2) == VT::TK_RIGHT_PAREN) {
            tokenizer->advance(3);
            if (bt == Variant::ARRAY) {
                return alloc_node<ArrayNode>();
            }
            return alloc_node<DictionaryNode>();
        }
        TypeNode *tn = alloc_node<TypeNode>();
        tn->value_type = bt;
        op->arguments.push_back(tn);
        tokenizer->advance(2);
    } else if (tokenizer->get_token() == VT::TK_BUILT_IN_FUNC) {
        BuiltInFunctionNode *bn = alloc_node<BuiltInFunctionNode>();
        bn->function = tokenizer->get_token_built_in_func();
        op->arguments.push_back(bn);
        tokenizer->advance(2);
    } else {
        SelfNode *self = alloc_node<SelfNode>();
        op->arguments.push_back(self);
        StringName identifier;
        _get_completable_identifier(identifier);
        IdentifierNode *id = alloc_node<IdentifierNode>();
        id->name = identifier;
        op->arguments.push_back(id);
        tokenizer->advance();
    }

    if (tokenizer->get_token() == VT::TK_CURSOR) {
        _mark_completion_call(0);
    }
    if (!_parse_call_arguments(op, op->arguments, p_static, p_parsing_constant)) {
        return nullptr;
    }
    return op;
}

// The engine's named integers that every script sees (key codes, error codes, type ids ...). A
// linear walk: it is reached only for names that nothing nearer resolved.
static bool find_global_constant(const StringName &p_name, int64_t &r_value) {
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

VXScriptParser::Node *VXScriptParser::_parse_name(bool p_parsing_constant) {
    int line = tokenizer->get_token_line();
    StringName identifier;
    _get_completable_identifier(identifier);

    for (BlockNode *b = current_block; b; b = b->parent_block) {
        if (b->variables.has(identifier)) {
            IdentifierNode *id = alloc_node<IdentifierNode>();
            id->name = identifier;
            id->declaring_block = b;
            id->line = line;
            return id;
        }
    }

    if (p_parsing_constant) {
        Map<StringName, ClassNode::Constant>::Element *e = current_class->constants.find(identifier);
        if (e && e->get().expression) {
            return e->get().expression; // shared, not copied
        }
        // The language's globals: named integers, engine classes (as class values), singletons.
        VXScriptLanguage *language = VXScriptLanguage::get_singleton();
        const int global = language ? language->get_global_index(identifier) : -1;
        if (global >= 0 && global < language->global_array.size()) {
            ConstantNode *c = _make_constant(language->global_array[global]);
            c->line = line;
            return c;
        }
        int64_t value = 0;
        if (!language && find_global_constant(identifier, value)) {
            ConstantNode *c = alloc_node<ConstantNode>();
            c->value = value;
            c->line = line;
            return c;
        }
        if (!dependencies_only) {
            // A global script class stands for its script when that compiled.
            if (ScriptRegistry::is_global_class(identifier) &&
                ScriptRegistry::get_global_class_path(identifier) != self_path) {
                Ref<Script> scr = load_script(ScriptRegistry::get_global_class_path(identifier));
                if (scr.is_valid() && scr->can_instance()) {
                    ConstantNode *c = alloc_node<ConstantNode>();
                    c->value = Variant(scr.ptr());
                    c->line = line;
                    return c;
                }
            }
            // A constant of the base script. Only bases that need no class of this file are
            // resolved this early: the file's own classes may not all be read yet.
            if (!current_class->base_type.has_type && current_class->has_extends &&
                (current_class->extends_path != StringName() ||
                 (!current_class->extends_names.empty() &&
                  (ScriptRegistry::is_global_class(current_class->extends_names[0]) ||
                   !_autoload_path(current_class->extends_names[0]).empty())))) {
                _determine_inheritance(current_class, false);
                if (has_error) {
                    return nullptr;
                }
            }
            const DataType &base = current_class->base_type;
            if (base.has_type && base.kind == DataType::VXSCRIPT && base.script_type.is_valid() &&
                base.script_type->can_instance()) {
                for (Ref<Script> scr = base.script_type; scr.is_valid(); scr = scr->get_base_script()) {
                    Map<StringName, Variant> constants;
                    scr->fill_constant_map(constants);
                    const Map<StringName, Variant>::Element *E = constants.find(identifier);
                    if (E) {
                        ConstantNode *c = alloc_node<ConstantNode>();
                        c->value = E->get();
                        c->line = line;
                        return c;
                    }
                }
            }
        }
    }

    IdentifierNode *id = alloc_node<IdentifierNode>();
    id->name = identifier;
    id->line = line;
    return id;
}

VXScriptParser::Node *VXScriptParser::_parse_array_literal(Node * /*p_parent*/, bool p_static, bool p_allow_assign,
                                                           bool p_parsing_constant) {
    tokenizer->advance();
    ArrayNode *arr = alloc_node<ArrayNode>();
    bool expecting_comma = false;
    while (true) {
        VT::TokenCode token = tokenizer->get_token();
        if (token == VT::TK_EOF) {
            _set_error("Unterminated array");
            return nullptr;
        }
        if (token == VT::TK_RIGHT_BRACKET) {
            tokenizer->advance();
            return arr;
        }
        if (token == VT::TK_NEWLINE) {
            tokenizer->advance();
            continue;
        }
        if (token == VT::TK_COMMA) {
            if (!expecting_comma) {
                _set_error("expression or ']' expected");
                return nullptr;
            }
            expecting_comma = false;
            tokenizer->advance();
            continue;
        }
        if (expecting_comma) {
            _set_error("',' or ']' expected");
            return nullptr;
        }
        Node *n = _parse_expression(arr, p_static, p_allow_assign, p_parsing_constant);
        if (!n) {
            return nullptr;
        }
        arr->elements.push_back(n);
        expecting_comma = true;
    }
}

VXScriptParser::Node *VXScriptParser::_parse_dictionary_literal(Node * /*p_parent*/, bool p_static, bool p_allow_assign,
                                                                bool p_parsing_constant) {
    enum DictExpect { DICT_EXPECT_KEY, DICT_EXPECT_COLON, DICT_EXPECT_VALUE, DICT_EXPECT_COMMA };

    tokenizer->advance();
    DictionaryNode *dict = alloc_node<DictionaryNode>();
    DictExpect expecting = DICT_EXPECT_KEY;
    Node *key = nullptr;
    Set<Variant> keys;

    while (true) {
        VT::TokenCode token = tokenizer->get_token();
        if (token == VT::TK_EOF) {
            _set_error("Unterminated dictionary");
            return nullptr;
        }
        if (token == VT::TK_RIGHT_BRACE) {
            if (expecting == DICT_EXPECT_COLON) {
                _set_error("':' expected");
                return nullptr;
            }
            if (expecting == DICT_EXPECT_VALUE) {
                _set_error("value expected");
                return nullptr;
            }
            tokenizer->advance();
            return dict;
        }
        if (token == VT::TK_NEWLINE) {
            tokenizer->advance();
            continue;
        }
        if (token == VT::TK_COMMA) {
            if (expecting == DICT_EXPECT_KEY) {
                _set_error("key or '}' expected");
                return nullptr;
            }
            if (expecting == DICT_EXPECT_VALUE) {
                _set_error("value expected");
                return nullptr;
            }
            if (expecting == DICT_EXPECT_COLON) {
                _set_error("':' expected");
                return nullptr;
            }
            expecting = DICT_EXPECT_KEY;
            tokenizer->advance();
            continue;
        }
        if (token == VT::TK_COLON) {
            if (expecting == DICT_EXPECT_KEY) {
                _set_error("key or '}' expected");
                return nullptr;
            }
            if (expecting == DICT_EXPECT_VALUE) {
                _set_error("value expected");
                return nullptr;
            }
            if (expecting == DICT_EXPECT_COMMA) {
                _set_error("',' or '}' expected");
                return nullptr;
            }
            expecting = DICT_EXPECT_VALUE;
            tokenizer->advance();
            continue;
        }
        if (expecting == DICT_EXPECT_COMMA) {
            _set_error("',' or '}' expected");
            return nullptr;
        }
        if (expecting == DICT_EXPECT_COLON) {
            _set_error("':' expected");
            return nullptr;
        }
        if (expecting == DICT_EXPECT_KEY) {
            if (tokenizer->can_token_be_name(0, false) && tokenizer->get_token(1) == VT::TK_EQUAL) {
                // name = value
                key = _make_constant(String(tokenizer->get_token_literal()));
                tokenizer->advance(2);
                expecting = DICT_EXPECT_VALUE;
            } else {
                key = _parse_expression(dict, p_static, p_allow_assign, p_parsing_constant);
                if (!key) {
                    return nullptr;
                }
                expecting = DICT_EXPECT_COLON;
                continue;
            }
        }
        // A value.
        Node *value = _parse_expression(dict, p_static, p_allow_assign, p_parsing_constant);
        if (!value) {
            return nullptr;
        }
        if (key->type == Node::TYPE_CONSTANT) {
            const Variant &k = static_cast<ConstantNode *>(key)->value;
            if (keys.has(k)) {
                _set_error("Duplicate key found in Dictionary literal");
                return nullptr;
            }
            keys.insert(k);
        }
        DictionaryNode::Pair pair;
        pair.key = key;
        pair.value = value;
        dict->elements.push_back(pair);
        key = nullptr;
        expecting = DICT_EXPECT_COMMA;
    }
}

VXScriptParser::Node *VXScriptParser::_parse_parent_call(bool p_static, bool p_parsing_constant) {
    tokenizer->advance(); // "."
    OperatorNode *op = alloc_node<OperatorNode>();
    op->op = ON::OP_PARENT_CALL;
    StringName identifier;
    _get_completable_identifier(identifier);
    IdentifierNode *id = alloc_node<IdentifierNode>();
    id->name = identifier;
    op->arguments.push_back(id);
    if (tokenizer->get_token() != VT::TK_LEFT_PAREN) {
        _set_error("Expected '(' for parent function call.");
        return nullptr;
    }
    tokenizer->advance();
    if (!_parse_call_arguments(op, op->arguments, p_static, p_parsing_constant)) {
        return nullptr;
    }
    return op;
}

VXScriptParser::Node *VXScriptParser::_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign,
                                                        bool p_parsing_constant) {
    NestingScope nesting(this);
    if (!nesting.ok) {
        return nullptr;
    }

    // This expression's entries are the tail of the shared stack from `base` on.
    const uint32_t base = expression_stack.size();
    struct StackTail {
        LocalVector<ExpressionEntry> &stack;
        uint32_t base;
        ~StackTail() { stack.resize(base); }
    } tail{expression_stack, base};
    int expression_line = tokenizer->get_token_line();

    while (true) {
        if (parenthesis_depth > 0) {
            while (tokenizer->get_token() == VT::TK_NEWLINE) {
                tokenizer->advance();
            }
        }

        int next_valid_offset = 1;
        if (tokenizer->get_token(next_valid_offset) == VT::TK_CURSOR) {
            next_valid_offset++;
            if (tokenizer->get_token(next_valid_offset) == VT::TK_IDENTIFIER) {
                next_valid_offset++;
            }
        }

        Node *expr = nullptr;
        VT::TokenCode token = tokenizer->get_token();

        if (token == VT::TK_LEFT_PAREN) {
            tokenizer->advance();
            parenthesis_depth++;
            Node *subexpr = _parse_expression(p_parent, p_static, p_allow_assign, p_parsing_constant);
            parenthesis_depth--;
            if (!subexpr) {
                return nullptr;
            }
            if (tokenizer->get_token() != VT::TK_RIGHT_PAREN) {
                _set_error("Expected ')' in expression");
                return nullptr;
            }
            tokenizer->advance();
            expr = subexpr;
        } else if (token == VT::TK_DOLLAR) {
            expr = _parse_node_path();
            if (!expr) {
                return nullptr;
            }
        } else if (token == VT::TK_CURSOR) {
            tokenizer->advance();
            continue;
        } else if (token == VT::TK_CONSTANT) {
            expr = _make_constant(tokenizer->get_token_constant());
            tokenizer->advance();
        } else if (token == VT::TK_PI || token == VT::TK_TAU || token == VT::TK_INF || token == VT::TK_NAN) {
            double value = token == VT::TK_PI    ? Math_PI
                           : token == VT::TK_TAU ? Math_TAU
                           : token == VT::TK_INF ? (double)INFINITY
                                                 : (double)NAN;
            expr = _make_constant(value);
            tokenizer->advance();
        } else if (token == VT::TK_PRELOAD) {
            expr = _parse_preload(p_parent, p_static);
            if (!expr) {
                return nullptr;
            }
        } else if (token == VT::TK_YIELD) {
            expr = _parse_yield(p_parent, p_static);
            if (!expr) {
                return nullptr;
            }
        } else if (token == VT::TK_SELF) {
            if (p_static) {
                _set_error("\"self\" isn't allowed in a static function or constant expression.");
                return nullptr;
            }
            expr = alloc_node<SelfNode>();
            tokenizer->advance();
        } else if (token == VT::TK_BUILT_IN_TYPE && tokenizer->get_token(1) == VT::TK_DOT) {
            expr = _parse_built_in_member(p_static, p_parsing_constant);
            if (!expr) {
                return nullptr;
            }
        } else if (tokenizer->get_token(next_valid_offset) == VT::TK_LEFT_PAREN && tokenizer->can_token_be_name(0, false)) {
            expr = _parse_call(p_static, p_parsing_constant);
            if (!expr) {
                return nullptr;
            }
        } else if (tokenizer->can_token_be_name(0, true)) {
            expr = _parse_name(p_parsing_constant);
        } else if (token == VT::TK_PLUS || token == VT::TK_MINUS || token == VT::TK_NOT || token == VT::TK_TILDE) {
            ExpressionEntry e;
            e.is_op = true;
            switch (token) {
                case VT::TK_MINUS:
                    e.op = ON::OP_NEGATE;
                    break;
                case VT::TK_NOT:
                    e.op = ON::OP_NOT;
                    break;
                case VT::TK_TILDE:
                    e.op = ON::OP_BIT_NEGATE;
                    break;
                default:
                    e.op = ON::OP_POSITIVE;
                    break;
            }
            tokenizer->advance();
            if (e.op != ON::OP_NOT && tokenizer->get_token() == VT::TK_NOT) {
                _set_error("Misplaced 'not'.");
                return nullptr;
            }
            expression_stack.push_back(e);
            continue;
        } else if (token == VT::TK_IS && tokenizer->get_token(1) == VT::TK_BUILT_IN_TYPE) {
            _set_error("Expected identifier before 'is' operator");
            return nullptr;
        } else if (token == VT::TK_LEFT_BRACKET) {
            expr = _parse_array_literal(p_parent, p_static, p_allow_assign, p_parsing_constant);
            if (!expr) {
                return nullptr;
            }
        } else if (token == VT::TK_LEFT_BRACE) {
            expr = _parse_dictionary_literal(p_parent, p_static, p_allow_assign, p_parsing_constant);
            if (!expr) {
                return nullptr;
            }
        } else if (token == VT::TK_DOT &&
                   (tokenizer->can_token_be_name(1, false) || tokenizer->get_token(1) == VT::TK_CURSOR)) {
            expr = _parse_parent_call(p_static, p_parsing_constant);
            if (!expr) {
                return nullptr;
            }
        } else if (token == VT::TK_BUILT_IN_TYPE && expression_stack.size() > base &&
                   expression_stack[expression_stack.size() - 1].is_op &&
                   expression_stack[expression_stack.size() - 1].op == ON::OP_IS) {
            expression_stack[expression_stack.size() - 1].op = ON::OP_IS_BUILTIN;
            TypeNode *tn = alloc_node<TypeNode>();
            tn->value_type = tokenizer->get_token_type();
            expr = tn;
            tokenizer->advance();
        } else {
            _set_error("Error parsing expression, misplaced: " + String(VT::get_token_name(token)));
            return nullptr;
        }

        ERR_FAIL_COND_V_MSG(!expr, nullptr, "VXScriptParser bug, couldn't figure out what expression is.");

        // The postfix chain: member access, method calls and subscripts.
        while (true) {
            if (tokenizer->get_token() == VT::TK_DOT) {
                if (!tokenizer->can_token_be_name(1, false) && tokenizer->get_token(1) != VT::TK_CURSOR) {
                    _set_error("Expected identifier as member");
                    return nullptr;
                }
                if (tokenizer->get_token(2) == VT::TK_LEFT_PAREN) {
                    OperatorNode *op = alloc_node<OperatorNode>();
                    op->op = ON::OP_CALL;
                    tokenizer->advance();
                    IdentifierNode *id = alloc_node<IdentifierNode>();
                    StringName name;
                    _get_completable_identifier(name);
                    id->name = name;
                    op->arguments.push_back(expr);
                    op->arguments.push_back(id);
                    tokenizer->advance(); // "("
                    if (tokenizer->get_token() == VT::TK_CURSOR) {
                        _mark_completion_call(0);
                    }
                    if (!_parse_call_arguments(op, op->arguments, p_static, p_parsing_constant)) {
                        return nullptr;
                    }
                    expr = op;
                } else {
                    OperatorNode *op = alloc_node<OperatorNode>();
                    op->op = ON::OP_INDEX_NAMED;
                    tokenizer->advance();
                    StringName name;
                    if (_get_completable_identifier(name) && name == StringName()) {
                        name = "@temp";
                    }
                    IdentifierNode *id = alloc_node<IdentifierNode>();
                    id->name = name;
                    op->arguments.push_back(expr);
                    op->arguments.push_back(id);
                    expr = op;
                }
            } else if (tokenizer->get_token() == VT::TK_LEFT_BRACKET) {
                OperatorNode *op = alloc_node<OperatorNode>();
                op->op = ON::OP_INDEX;
                tokenizer->advance();
                parenthesis_depth++;
                Node *subexpr = _parse_expression(op, p_static, p_allow_assign, p_parsing_constant);
                parenthesis_depth--;
                if (!subexpr) {
                    return nullptr;
                }
                if (tokenizer->get_token() != VT::TK_RIGHT_BRACKET) {
                    _set_error("Expected ']'");
                    return nullptr;
                }
                op->arguments.push_back(expr);
                op->arguments.push_back(subexpr);
                tokenizer->advance();
                expr = op;
            } else {
                break;
            }
        }

        // An optional cast of this one operand.
        bool is_cast = expr->type == Node::TYPE_CAST;
        if (tokenizer->get_token() == VT::TK_AS) {
            if (is_cast) {
                _set_error("Unexpected 'as'.");
                return nullptr;
            }
            CastNode *cn = alloc_node<CastNode>();
            if (!_parse_type(cn->cast_type)) {
                if (!has_error) {
                    _set_error("Expected type after 'as'.");
                }
                return nullptr;
            }
            cn->source = expr;
            expr = cn;
            is_cast = true;
        }

        if (parenthesis_depth > 0) {
            while (tokenizer->get_token() == VT::TK_NEWLINE) {
                tokenizer->advance();
            }
        }

        ExpressionEntry operand;
        operand.node = expr;
        expression_stack.push_back(operand);

        ON::Operator op;
        if (!operator_of_token(tokenizer->get_token(), op)) {
            break;
        }
        if (is_assignment(op)) {
            if (!p_allow_assign || is_cast) {
                _set_error("Unexpected assign.");
                return nullptr;
            }
            p_allow_assign = false;
            if (tokenizer->get_token() == VT::TK_EQUAL && tokenizer->get_token(1) == VT::TK_CURSOR) {
                cursor_found = true;
                tokenizer->advance();
            }
        }
        ExpressionEntry e;
        e.is_op = true;
        e.op = op;
        expression_stack.push_back(e);
        tokenizer->advance();
    }

    return _reduce_expression_list(base, expression_line);
}

static int operator_priority(ON::Operator p_op, bool &r_unary, bool &r_ternary) {
    r_unary = false;
    r_ternary = false;
    switch (p_op) {
        case ON::OP_IS:
        case ON::OP_IS_BUILTIN:
            return -1;
        case ON::OP_BIT_NEGATE:
            r_unary = true;
            return 0;
        case ON::OP_NEGATE:
        case ON::OP_POSITIVE:
            r_unary = true;
            return 1;
        case ON::OP_MULTIPLY:
        case ON::OP_DIVIDE:
        case ON::OP_MODULE:
            return 2;
        case ON::OP_ADD:
        case ON::OP_SUBTRACT:
            return 3;
        case ON::OP_SHIFT_LEFT:
        case ON::OP_SHIFT_RIGHT:
            return 4;
        case ON::OP_BIT_AND:
            return 5;
        case ON::OP_BIT_XOR:
            return 6;
        case ON::OP_BIT_OR:
            return 7;
        case ON::OP_LESS:
        case ON::OP_LESS_EQUAL:
        case ON::OP_GREATER:
        case ON::OP_GREATER_EQUAL:
        case ON::OP_EQUAL:
        case ON::OP_NOT_EQUAL:
            return 8;
        case ON::OP_IN:
            return 10;
        case ON::OP_NOT:
            r_unary = true;
            return 11;
        case ON::OP_AND:
            return 12;
        case ON::OP_OR:
            return 13;
        case ON::OP_TERNARY_IF:
            r_ternary = true;
            return 14;
        case ON::OP_TERNARY_ELSE:
            r_ternary = true;
            return -2; // never chosen
        case ON::OP_ASSIGN:
        case ON::OP_ASSIGN_ADD:
        case ON::OP_ASSIGN_SUBTRACT:
        case ON::OP_ASSIGN_MULTIPLY:
        case ON::OP_ASSIGN_DIVIDE:
        case ON::OP_ASSIGN_MODULE:
        case ON::OP_ASSIGN_SHIFT_LEFT:
        case ON::OP_ASSIGN_SHIFT_RIGHT:
        case ON::OP_ASSIGN_BIT_AND:
        case ON::OP_ASSIGN_BIT_OR:
        case ON::OP_ASSIGN_BIT_XOR:
            return 15;
        default:
            return -3; // no operator of an expression list
    }
}

VXScriptParser::Node *VXScriptParser::_reduce_expression_list(uint32_t p_base, int p_line) {
    // The expression's tail of the shared stack, indexed from 0.
    struct ListView {
        LocalVector<ExpressionEntry> &stack;
        uint32_t base;
        int size() const { return (int)(stack.size() - base); }
        ExpressionEntry &operator[](int p_index) { return stack[base + p_index]; }
        void remove(int p_index) {
            for (uint32_t i = base + p_index; i + 1 < stack.size(); i++) {
                stack[i] = stack[i + 1];
            }
            stack.resize(stack.size() - 1);
        }
    } r_list{expression_stack, p_base};
    while (r_list.size() > 1) {
        int next_op = -1;
        int min_priority = 0xFFFFF;
        bool is_unary = false;
        bool is_ternary = false;

        for (int i = 0; i < r_list.size(); i++) {
            if (!r_list[i].is_op) {
                continue;
            }
            bool unary;
            bool ternary;
            int priority = operator_priority(r_list[i].op, unary, ternary);
            if (priority == -3) {
                _set_error("VXScriptParser bug, invalid operator in expression: " + itos(r_list[i].op));
                return nullptr;
            }
            if (priority == -2) { // the else of a conditional
                if (min_priority > 14) {
                    _set_error("Unexpected operator");
                    return nullptr;
                }
                continue;
            }
            if (priority < min_priority || (r_list[i].op == ON::OP_TERNARY_IF && priority == min_priority)) {
                min_priority = priority;
                next_op = i;
                is_unary = unary;
                is_ternary = ternary;
            }
        }

        if (next_op == -1) {
            _set_error("Yet another parser bug....");
            ERR_FAIL_V(nullptr);
        }

        if (is_unary) {
            int expr_pos = next_op;
            while (r_list[expr_pos].is_op) {
                expr_pos++;
                if (expr_pos == r_list.size()) {
                    _set_error("Unexpected end of expression...");
                    return nullptr;
                }
            }
            // Fold the run of prefix operators from the innermost outward.
            for (int i = expr_pos - 1; i >= next_op; i--) {
                OperatorNode *op = alloc_node<OperatorNode>();
                op->op = r_list[i].op;
                op->arguments.push_back(r_list[i + 1].node);
                op->line = p_line;
                r_list[i].is_op = false;
                r_list[i].node = op;
                r_list.remove(i + 1);
            }
        } else if (is_ternary) {
            if (next_op < 1 || next_op >= r_list.size() - 1) {
                _set_error("Parser bug...");
                ERR_FAIL_V(nullptr);
            }
            if (next_op >= r_list.size() - 2 || r_list[next_op + 2].op != ON::OP_TERNARY_ELSE ||
                !r_list[next_op + 2].is_op) {
                _set_error("Expected else after ternary if.");
                return nullptr;
            }
            if (next_op >= r_list.size() - 3) {
                _set_error("Expected value after ternary else.");
                return nullptr;
            }
            if (r_list[next_op - 1].is_op) {
                _set_error("Parser bug...");
                ERR_FAIL_V(nullptr);
            }
            if (r_list[next_op + 1].is_op) {
                _set_error("Unexpected two consecutive operators after ternary if.");
                return nullptr;
            }
            if (r_list[next_op + 3].is_op) {
                _set_error("Unexpected two consecutive operators after ternary else.");
                return nullptr;
            }
            OperatorNode *op = alloc_node<OperatorNode>();
            op->op = ON::OP_TERNARY_IF;
            op->line = p_line;
            op->arguments.push_back(r_list[next_op + 1].node); // condition
            op->arguments.push_back(r_list[next_op - 1].node); // value if true
            op->arguments.push_back(r_list[next_op + 3].node); // value if false
            r_list[next_op - 1].node = op;
            for (int k = 0; k < 4; k++) {
                r_list.remove(next_op);
            }
        } else {
            if (next_op < 1 || next_op >= r_list.size() - 1) {
                _set_error("Parser bug...");
                ERR_FAIL_V(nullptr);
            }
            if (r_list[next_op - 1].is_op) {
                _set_error("Parser bug...");
                ERR_FAIL_V(nullptr);
            }
            if (r_list[next_op + 1].is_op) {
                _set_error("Unexpected two consecutive operators.");
                return nullptr;
            }
            OperatorNode *op = alloc_node<OperatorNode>();
            op->op = r_list[next_op].op;
            op->line = p_line;
            op->arguments.push_back(r_list[next_op - 1].node);
            op->arguments.push_back(r_list[next_op + 1].node);
            r_list[next_op - 1].node = op;
            r_list.remove(next_op);
            r_list.remove(next_op);
        }
    }
    if (r_list.size() != 1 || r_list[0].is_op) {
        // A lone prefix operator at the end of the list.
        _set_error("Unexpected end of expression...");
        return nullptr;
    }
    return r_list[0].node;
}

// -- Reduction and constant folding ---------------------------------------------------------------

static bool variant_operator_of(ON::Operator p_op, Variant::Operator &r_op, bool &r_unary) {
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

VXScriptParser::Node *VXScriptParser::_parse_and_reduce_expression(Node *p_parent, bool p_static,
                                                                   bool p_reduce_constants, bool p_allow_assign) {
    Node *expr = _parse_expression(p_parent, p_static, p_allow_assign, p_reduce_constants);
    if (!expr || has_error) {
        return nullptr;
    }
    expr = _reduce_expression(expr, p_reduce_constants);
    if (!expr || has_error) {
        return nullptr;
    }
    return expr;
}

VXScriptParser::Node *VXScriptParser::_reduce_expression(Node *p_node, bool p_to_const) {
    // Trees can be deeper than their parse nesting (a long chain of binary operators): the walk
    // has its own bound.
    NestingScope nesting(this);
    if (!nesting.ok) {
        return p_node;
    }

    switch (p_node->type) {
        case Node::TYPE_DICTIONARY: {
            DictionaryNode *dn = static_cast<DictionaryNode *>(p_node);
            bool all_constants = true;
            for (int i = 0; i < dn->elements.size(); i++) {
                dn->elements.write[i].key = _reduce_expression(dn->elements[i].key, p_to_const);
                if (dn->elements[i].key->type != Node::TYPE_CONSTANT) {
                    all_constants = false;
                }
                dn->elements.write[i].value = _reduce_expression(dn->elements[i].value, p_to_const);
                if (dn->elements[i].value->type != Node::TYPE_CONSTANT) {
                    all_constants = false;
                }
            }
            if (!all_constants || !p_to_const) {
                return dn;
            }
            Dictionary dict;
            for (int i = 0; i < dn->elements.size(); i++) {
                dict[static_cast<ConstantNode *>(dn->elements[i].key)->value] =
                    static_cast<ConstantNode *>(dn->elements[i].value)->value;
            }
            return _make_constant(dict);
        }
        case Node::TYPE_ARRAY: {
            ArrayNode *an = static_cast<ArrayNode *>(p_node);
            bool all_constants = true;
            for (int i = 0; i < an->elements.size(); i++) {
                an->elements.write[i] = _reduce_expression(an->elements[i], p_to_const);
                if (an->elements[i]->type != Node::TYPE_CONSTANT) {
                    all_constants = false;
                }
            }
            if (!all_constants || !p_to_const) {
                return an;
            }
            Array arr;
            if (arr.resize(an->elements.size()) != OK) {
                return an; // reported by the array; the value is built at run time instead
            }
            for (int i = 0; i < an->elements.size(); i++) {
                arr[i] = static_cast<ConstantNode *>(an->elements[i])->value;
            }
            return _make_constant(arr);
        }
        case Node::TYPE_OPERATOR:
            return _reduce_operator(static_cast<OperatorNode *>(p_node), p_to_const);
        default:
            return p_node;
    }
}

VXScriptParser::Node *VXScriptParser::_reduce_operator(OperatorNode *p_op, bool p_to_const) {
    bool all_constants = true;
    for (int i = 0; i < p_op->arguments.size(); i++) {
        p_op->arguments.write[i] = _reduce_expression(p_op->arguments[i], p_to_const);
        if (p_op->arguments[i]->type != Node::TYPE_CONSTANT) {
            all_constants = false;
        }
    }

    switch (p_op->op) {
        case ON::OP_PARENT_CALL:
        case ON::OP_IS:
        case ON::OP_YIELD:
            return p_op;
        case ON::OP_CALL: {
            if (p_op->arguments.size() < 1) {
                return p_op;
            }
            Node *callee = p_op->arguments[0];
            bool is_builtin = callee->type == Node::TYPE_BUILT_IN_FUNCTION &&
                              VXScriptFunctions::is_foldable(static_cast<BuiltInFunctionNode *>(callee)->function);
            if (callee->type != Node::TYPE_TYPE && !is_builtin) {
                return p_op;
            }
            for (int i = 1; i < p_op->arguments.size(); i++) {
                if (p_op->arguments[i]->type != Node::TYPE_CONSTANT) {
                    return p_op;
                }
            }
            Vector<const Variant *> args;
            for (int i = 1; i < p_op->arguments.size(); i++) {
                args.push_back(&static_cast<ConstantNode *>(p_op->arguments[i])->value);
            }
            Variant::CallError ce;
            Variant value;
            String subject;
            if (is_builtin) {
                VXScriptFunctions::Function func = static_cast<BuiltInFunctionNode *>(callee)->function;
                subject = "'" + String(VXScriptFunctions::get_func_name(func)) + "' intrinsic function";
                // Functions with a fixed list read that many arguments: count them here first.
                MethodInfo info = VXScriptFunctions::get_info(func);
                int most = info.arguments.size();
                int least = most - info.default_arguments.size();
                if (!(info.flags & METHOD_FLAG_VARARG) && args.size() < least) {
                    ce.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
                } else if (!(info.flags & METHOD_FLAG_VARARG) && args.size() > most) {
                    ce.error = Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS;
                } else {
                    // The same signature check as for run-time calls: a value that cannot convert to
                    // its parameter is refused rather than folded through a lossy conversion.
                    int index = 0;
                    for (const List<PropertyInfo>::Element *e = info.arguments.front(); e && index < args.size();
                         e = e->next(), index++) {
                        if (!_is_type_compatible(_type_from_property(e->get(), true), _type_from_variant(*args[index]),
                                                 true)) {
                            ce.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
                            ce.argument = index;
                            break;
                        }
                    }
                    if (ce.error == Variant::CallError::CALL_OK) {
                        VXScriptFunctions::call(func, args.size() ? args.ptrw() : nullptr, args.size(), value, ce);
                    }
                }
            } else {
                TypeNode *tn = static_cast<TypeNode *>(callee);
                subject = "'" + Variant::get_type_name(tn->value_type) + "' constructor";
                value = Variant::construct(tn->value_type, args.size() ? args.ptrw() : nullptr, args.size(), ce);
            }
            if (ce.error != Variant::CallError::CALL_OK) {
                String message;
                switch (ce.error) {
                    case Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
                        message = "Too many arguments for " + subject + ".";
                        break;
                    case Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
                        message = "Too few arguments for " + subject + ".";
                        break;
                    case Variant::CallError::CALL_ERROR_INVALID_ARGUMENT:
                        message = "Invalid argument (#" + itos(ce.argument + 1) + ") for " + subject + ".";
                        break;
                    default:
                        message = "Invalid arguments for " + subject + ".";
                        break;
                }
                if (!has_error) {
                    _set_error(message, p_op->line);
                }
                return p_op;
            }
            return _make_constant(value);
        }
        case ON::OP_INDEX: {
            if (!all_constants) {
                return p_op;
            }
            bool valid = false;
            Variant value = static_cast<ConstantNode *>(p_op->arguments[0])
                                ->value.get(static_cast<ConstantNode *>(p_op->arguments[1])->value, &valid);
            if (!valid) {
                if (!has_error) {
                    _set_error("invalid index in constant expression", p_op->line);
                }
                return p_op;
            }
            return _make_constant(value);
        }
        case ON::OP_INDEX_NAMED: {
            if (p_op->arguments[0]->type != Node::TYPE_CONSTANT || p_op->arguments[1]->type != Node::TYPE_IDENTIFIER) {
                return p_op;
            }
            const StringName &name = static_cast<IdentifierNode *>(p_op->arguments[1])->name;
            bool valid = false;
            Variant value = static_cast<ConstantNode *>(p_op->arguments[0])->value.get_named(name, &valid);
            if (!valid) {
                if (!has_error) {
                    _set_error("invalid index '" + String(name) + "' in constant expression", p_op->line);
                }
                return p_op;
            }
            return _make_constant(value);
        }
        case ON::OP_ASSIGN:
        case ON::OP_ASSIGN_ADD:
        case ON::OP_ASSIGN_SUBTRACT:
        case ON::OP_ASSIGN_MULTIPLY:
        case ON::OP_ASSIGN_DIVIDE:
        case ON::OP_ASSIGN_MODULE:
        case ON::OP_ASSIGN_SHIFT_LEFT:
        case ON::OP_ASSIGN_SHIFT_RIGHT:
        case ON::OP_ASSIGN_BIT_AND:
        case ON::OP_ASSIGN_BIT_OR:
        case ON::OP_ASSIGN_BIT_XOR: {
            Node *target = p_op->arguments[0];
            if (has_error) {
                return p_op;
            }
            if (target->type == Node::TYPE_CONSTANT) {
                _set_error("Can't assign to constant", p_op->line);
            } else if (target->type == Node::TYPE_SELF) {
                _set_error("Can't assign to self.", p_op->line);
            } else if (target->type == Node::TYPE_OPERATOR) {
                ON::Operator target_op = static_cast<OperatorNode *>(target)->op;
                if (target_op != ON::OP_INDEX && target_op != ON::OP_INDEX_NAMED) {
                    _set_error("Can't assign to an expression", p_op->line);
                }
            }
            return p_op;
        }
        case ON::OP_TERNARY_IF: {
            if (!all_constants) {
                return p_op;
            }
            if (static_cast<ConstantNode *>(p_op->arguments[0])->value.booleanize()) {
                return p_op->arguments[1];
            }
            return p_op->arguments[2];
        }
        default:
            break;
    }

    Variant::Operator vop;
    bool unary;
    if (!variant_operator_of(p_op->op, vop, unary)) {
        if (!all_constants) {
            return p_op;
        }
        ERR_FAIL_V(p_op);
    }
    if (!all_constants) {
        return p_op;
    }
    bool valid = false;
    Variant result;
    if (unary) {
        Variant::evaluate(vop, static_cast<ConstantNode *>(p_op->arguments[0])->value, Variant(), result, valid);
    } else {
        Variant::evaluate(vop, static_cast<ConstantNode *>(p_op->arguments[0])->value,
                          static_cast<ConstantNode *>(p_op->arguments[1])->value, result, valid);
    }
    if (!valid) {
        if (!has_error) {
            _set_error(unary ? "Invalid operand for unary operator" : "Invalid operands for operator", p_op->line);
        }
        return p_op;
    }
    return _make_constant(result);
}

// -- Statements and blocks ------------------------------------------------------------------------

bool VXScriptParser::_parse_newline() {
    if (tokenizer->get_token(1) == VT::TK_EOF || tokenizer->get_token(1) == VT::TK_NEWLINE) {
        tokenizer->advance();
        return true;
    }

    IndentLevel next(tokenizer->get_token_line_indent(), tokenizer->get_token_line_tab_indent());
    IndentLevel top = indent_stack[indent_stack.size() - 1];

    if (next.indent == top.indent) {
        if (next.tab_indent != top.tab_indent) {
            _set_error("Mixed tabs and spaces in indentation.");
            return false;
        }
        tokenizer->advance();
        return true;
    }
    if (next.indent > top.indent) {
        _set_error(next.tab_indent < top.tab_indent ? "Mixed tabs and spaces in indentation." : "Unexpected indentation.");
        return false;
    }
    if (next.tab_indent > top.tab_indent) {
        _set_error("Mixed tabs and spaces in indentation.");
        return false;
    }
    while (true) {
        if (indent_stack.size() == 1) {
            _set_error("Invalid indentation. Bug?");
            return false;
        }
        IndentLevel popped = indent_stack[indent_stack.size() - 1];
        indent_stack.resize(indent_stack.size() - 1);
        const IndentLevel &new_top = indent_stack[indent_stack.size() - 1];
        if (new_top.indent < next.indent) {
            _set_error("Unindent does not match any outer indentation level.");
            return false;
        }
        if (new_top.is_mixed(popped)) {
            _set_error("Mixed tabs and spaces in indentation.");
            return false;
        }
        if (new_top.indent == next.indent) {
            tokenizer->advance();
            return false;
        }
    }
}

VXScriptParser::BlockNode *VXScriptParser::_make_nested_block(BlockNode *p_parent) {
    BlockNode *block = alloc_node<BlockNode>();
    block->parent_class = p_parent->parent_class;
    block->parent_block = p_parent;
    p_parent->nested_blocks.push_back(block);
    return block;
}

// Parses the indented body after a header; false when the body did not open (nothing recorded).
bool VXScriptParser::_open_body(BlockNode *p_body, bool p_static) {
    if (!_enter_indent_block(p_body)) {
        return false;
    }
    BlockNode *outer = current_block;
    current_block = p_body;
    _parse_block(p_body, p_static);
    current_block = outer;
    return true;
}

void VXScriptParser::_parse_block(BlockNode *p_block, bool p_static) {
    NestingScope nesting(this);
    if (!nesting.ok) {
        return;
    }

    IndentLevel level = indent_stack[indent_stack.size() - 1];

    while (true) {
        VT::TokenCode token = tokenizer->get_token();
        if (has_error) {
            return;
        }
        if (indent_stack[indent_stack.size() - 1].indent < level.indent) {
            p_block->end_line = tokenizer->get_token_line();
            return;
        }
        if (pending_newline_line != -1) {
            NewLineNode *nl = alloc_node<NewLineNode>();
            nl->line = pending_newline_line;
            p_block->statements.push_back(nl);
            pending_newline_line = -1;
        }

        bool failed_expression = false; // a statement's expression did not parse
        switch (token) {
            case VT::TK_EOF:
                p_block->end_line = tokenizer->get_token_line();
                return;
            case VT::TK_ERROR:
                return;
            case VT::TK_NEWLINE: {
                int line = tokenizer->get_token_line();
                if (!_parse_newline()) {
                    if (!has_error) {
                        p_block->end_line = tokenizer->get_token_line();
                        pending_newline_line = p_block->end_line;
                    }
                    return;
                }
                NewLineNode *nl = alloc_node<NewLineNode>();
                nl->line = line;
                p_block->statements.push_back(nl);
            } break;
            case VT::TK_PASS: {
                VT::TokenCode next = tokenizer->get_token(1);
                if (next != VT::TK_SEMICOLON && next != VT::TK_NEWLINE && next != VT::TK_EOF) {
                    _set_error("Expected \";\" or a line break.");
                    return;
                }
                tokenizer->advance();
                if (tokenizer->get_token() == VT::TK_SEMICOLON) {
                    tokenizer->advance();
                }
            } break;
            case VT::TK_VAR:
                _parse_var(p_block, p_static);
                failed_expression = has_error;
                break;
            case VT::TK_IF: {
                _parse_if(p_block, p_static, level);
                if (has_error || indent_stack[indent_stack.size() - 1].indent < level.indent) {
                    failed_expression = has_error;
                    if (!has_error) {
                        return;
                    }
                }
            } break;
            case VT::TK_WHILE: {
                tokenizer->advance();
                Node *condition = _parse_and_reduce_expression(p_block, p_static);
                if (!condition) {
                    failed_expression = true;
                    break;
                }
                ControlFlowNode *cf = alloc_node<ControlFlowNode>();
                cf->flow_type = ControlFlowNode::FLOW_WHILE;
                cf->arguments.push_back(condition);
                cf->body = _make_nested_block(p_block);
                cf->body->can_break = true;
                cf->body->can_continue = true;
                if (!_open_body(cf->body, p_static)) {
                    if (!has_error) {
                        _set_error("Expected an indented block after \"while\".");
                    }
                    p_block->end_line = tokenizer->get_token_line();
                    return;
                }
                p_block->statements.push_back(cf);
            } break;
            case VT::TK_FOR:
                _parse_for(p_block, p_static);
                failed_expression = has_error;
                break;
            case VT::TK_BREAK:
            case VT::TK_CONTINUE: {
                bool is_break = token == VT::TK_BREAK;
                bool allowed = false;
                for (BlockNode *b = p_block; b; b = b->parent_block) {
                    if (is_break ? b->can_break : b->can_continue) {
                        allowed = true;
                        break;
                    }
                }
                if (!allowed) {
                    _set_error(is_break ? "Unexpected keyword \"break\" outside a loop."
                                        : "Unexpected keyword \"continue\" outside a loop.");
                    return;
                }
                tokenizer->advance();
                ControlFlowNode *cf = alloc_node<ControlFlowNode>();
                cf->flow_type = is_break ? ControlFlowNode::FLOW_BREAK : ControlFlowNode::FLOW_CONTINUE;
                p_block->statements.push_back(cf);
                if (!_end_statement()) {
                    _set_end_statement_error(is_break ? "break" : "continue");
                    return;
                }
            } break;
            case VT::TK_RETURN: {
                tokenizer->advance();
                ControlFlowNode *cf = alloc_node<ControlFlowNode>();
                cf->flow_type = ControlFlowNode::FLOW_RETURN;
                cf->line = tokenizer->get_token_line(-1);
                VT::TokenCode next = tokenizer->get_token();
                if (next == VT::TK_SEMICOLON || next == VT::TK_NEWLINE || next == VT::TK_EOF) {
                    p_block->statements.push_back(cf);
                    _end_statement();
                } else {
                    Node *value = _parse_and_reduce_expression(p_block, p_static);
                    if (!value) {
                        failed_expression = true;
                        break;
                    }
                    cf->arguments.push_back(value);
                    p_block->statements.push_back(cf);
                    if (!_end_statement()) {
                        _set_end_statement_error("return");
                        return;
                    }
                }
                p_block->has_return = true;
            } break;
            case VT::TK_ASSERT:
                _parse_assert(p_block, p_static);
                failed_expression = has_error;
                break;
            case VT::TK_BREAKPOINT: {
                tokenizer->advance();
                BreakpointNode *bn = alloc_node<BreakpointNode>();
                p_block->statements.push_back(bn);
                if (!_end_statement()) {
                    _set_end_statement_error("breakpoint");
                    return;
                }
            } break;
            case VT::TK_MATCH:
                _parse_match(p_block, p_static);
                failed_expression = has_error;
                break;
            default: {
                Node *expression = _parse_and_reduce_expression(p_block, p_static, false, true);
                if (!expression) {
                    failed_expression = true;
                    break;
                }
                p_block->statements.push_back(expression);
                if (!_end_statement()) {
                    if (tokenizer->get_token() == VT::TK_COLON && tokenizer->get_token(1) == VT::TK_EQUAL) {
                        _set_error("Unexpected ':=', use '=' instead. Expected end of statement after expression.");
                    } else {
                        _set_error(vformat("Expected end of statement after expression, got %s instead.",
                                           VT::get_token_name(tokenizer->get_token())));
                    }
                    return;
                }
            } break;
        }

        if (failed_expression || has_error) {
            if (cursor_found && _recover_from_cursor() && !has_error) {
                // the rest of the line is skipped; go on with the single-line test
            } else {
                return;
            }
        }

        // A block on its header's line holds exactly one statement.
        if (indent_stack.size() >= 2 && indent_stack[indent_stack.size() - 2].indent == level.indent) {
            if (indent_stack[indent_stack.size() - 2].tab_indent == level.tab_indent) {
                indent_stack.resize(indent_stack.size() - 1);
                p_block->end_line = tokenizer->get_token_line();
                return;
            }
            _set_error("Mixed tabs and spaces in indentation.");
            return;
        }
    }
}

void VXScriptParser::_parse_if(BlockNode *p_block, bool p_static, const IndentLevel &p_level) {
    tokenizer->advance();
    Node *condition = _parse_and_reduce_expression(p_block, p_static);
    if (!condition) {
        return;
    }
    ControlFlowNode *cf_if = alloc_node<ControlFlowNode>();
    cf_if->flow_type = ControlFlowNode::FLOW_IF;
    cf_if->arguments.push_back(condition);
    cf_if->body = _make_nested_block(p_block);
    cf_if->body->if_condition = condition;
    if (!_open_body(cf_if->body, p_static)) {
        if (!has_error) {
            _set_error("Expected an indented block after \"if\".");
        }
        p_block->end_line = tokenizer->get_token_line();
        return;
    }
    if (has_error) {
        return;
    }
    p_block->statements.push_back(cf_if);

    bool all_have_return = cf_if->body->has_return;
    bool have_else = false;
    while (true) {
        while (tokenizer->get_token() == VT::TK_NEWLINE && _parse_newline()) {
        }
        if (has_error) {
            return;
        }
        if (indent_stack[indent_stack.size() - 1].indent < p_level.indent) {
            p_block->end_line = tokenizer->get_token_line();
            return; // the block ends here; the flags below stay as they were
        }

        if (tokenizer->get_token() == VT::TK_ELIF) {
            if (indent_stack[indent_stack.size() - 1].indent > p_level.indent) {
                _set_error("Invalid indentation.");
                return;
            }
            tokenizer->advance();
            cf_if->else_body = _make_nested_block(p_block);
            Node *elif_condition = _parse_and_reduce_expression(p_block, p_static);
            if (!elif_condition) {
                return;
            }
            ControlFlowNode *cf_elif = alloc_node<ControlFlowNode>();
            cf_elif->flow_type = ControlFlowNode::FLOW_IF;
            cf_elif->arguments.push_back(elif_condition);
            cf_if->else_body->statements.push_back(cf_elif);
            cf_elif->body = _make_nested_block(p_block);
            cf_elif->body->if_condition = elif_condition;
            if (!_open_body(cf_elif->body, p_static)) {
                if (!has_error) {
                    _set_error("Expected an indented block after \"elif\".");
                }
                p_block->end_line = tokenizer->get_token_line();
                return;
            }
            if (has_error) {
                return;
            }
            all_have_return = all_have_return && cf_elif->body->has_return;
            cf_if = cf_elif;
            continue;
        }
        if (tokenizer->get_token() == VT::TK_ELSE) {
            if (indent_stack[indent_stack.size() - 1].indent > p_level.indent) {
                _set_error("Invalid indentation.");
                return;
            }
            tokenizer->advance();
            cf_if->else_body = _make_nested_block(p_block);
            if (!_open_body(cf_if->else_body, p_static)) {
                if (!has_error) {
                    _set_error("Expected an indented block after \"else\".");
                }
                p_block->end_line = tokenizer->get_token_line();
                return;
            }
            if (has_error) {
                return;
            }
            have_else = true;
            all_have_return = all_have_return && cf_if->else_body->has_return;
        }
        break;
    }

    if (have_else) {
        cf_if->body->has_return = all_have_return;
        p_block->has_return = all_have_return;
    } else {
        cf_if->body->has_return = all_have_return;
        p_block->has_return = false;
    }
}

void VXScriptParser::_parse_var(BlockNode *p_block, bool p_static) {
    tokenizer->advance();
    int var_line = tokenizer->get_token_line();
    if (!tokenizer->can_token_be_name(0, true)) {
        _set_error("Expected an identifier for the local variable name.");
        return;
    }
    StringName name = tokenizer->get_token_literal();
    if (current_function) {
        for (int i = 0; i < current_function->arguments.size(); i++) {
            if (name == current_function->arguments[i]) {
                _set_error("Variable \"" + String(name) + "\" already defined in the scope (at line " +
                           itos(current_function->line) + ").");
                return;
            }
        }
    }
    for (BlockNode *b = p_block; b; b = b->parent_block) {
        const Map<StringName, LocalVarNode *>::Element *e = b->variables.find(name);
        if (e) {
            _set_error("Variable \"" + String(name) + "\" already defined in the scope (at line " +
                       itos(e->get()->line) + ").");
            return;
        }
    }
    tokenizer->advance();

    LocalVarNode *lv = alloc_node<LocalVarNode>();
    lv->name = name;
    lv->line = var_line;
    p_block->statements.push_back(lv);

    if (tokenizer->get_token() == VT::TK_COLON) {
        if (tokenizer->get_token(1) == VT::TK_EQUAL) {
            lv->datatype = DataType();
            lv->datatype.infer_type = true;
            tokenizer->advance();
        } else if (!_parse_type(lv->datatype)) {
            if (!has_error) {
                _set_error("Expected a type for the variable.");
            }
            return;
        }
    }

    Node *assigned;
    if (tokenizer->get_token() == VT::TK_EQUAL) {
        tokenizer->advance();
        assigned = _parse_and_reduce_expression(p_block, p_static);
        if (!assigned) {
            return;
        }
        lv->assignment_count++;
    } else {
        assigned = _get_default_value_for_type(lv->datatype, var_line);
    }

    p_block->variables.insert(name, lv);

    IdentifierNode *id = alloc_node<IdentifierNode>();
    id->name = name;
    id->declaring_block = p_block;
    id->line = var_line;
    OperatorNode *op = alloc_node<OperatorNode>();
    op->op = ON::OP_ASSIGN;
    op->arguments.push_back(id);
    op->arguments.push_back(assigned);
    op->line = var_line;
    p_block->statements.push_back(op);
    lv->initializer = assigned;
    lv->assignment = op;

    if (!_end_statement()) {
        _set_end_statement_error("var");
    }
}

// A `range` container becomes what the compiler counts directly: an int for one bound, a vector
// for two or three. Bounds stay 64-bit: a vector (single precision) is used only when every bound
// it would hold is exact in it; otherwise the call stays a range call.
VXScriptParser::Node *VXScriptParser::_rewrite_range(OperatorNode *p_call) {
    int count = p_call->arguments.size() - 1;
    if (count < 1 || count > 3) {
        return p_call;
    }
    bool all_constant = true;
    bool exact_in_float = true;
    Vector<Variant> values;
    for (int i = 1; i <= count; i++) {
        Node *arg = p_call->arguments[i];
        if (arg->type != Node::TYPE_CONSTANT) {
            all_constant = false;
            break;
        }
        const Variant &v = static_cast<ConstantNode *>(arg)->value;
        if (v.get_type() == Variant::INT) {
            int64_t n = v;
            exact_in_float = exact_in_float && n >= -(int64_t(1) << 24) && n <= (int64_t(1) << 24);
        } else if (v.get_type() == Variant::REAL) {
            double d = v;
            exact_in_float = exact_in_float && (double)(float)d == d;
        } else {
            all_constant = false;
            break;
        }
        values.push_back(v);
    }

    if (all_constant) {
        Variant container;
        if (count == 1) {
            const Variant &v = values[0];
            if (v.get_type() == Variant::INT) {
                container = v;
            } else {
                double d = v;
                // Truncate toward zero; beyond the 64-bit range (or NaN) keep the call.
                if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) {
                    return p_call;
                }
                container = (int64_t)d;
            }
        } else if (!exact_in_float) {
            return p_call;
        } else if (count == 2) {
            container = Vector2((double)values[0], (double)values[1]);
        } else {
            container = Vector3((double)values[0], (double)values[1], (double)values[2]);
        }
        return _make_constant(container);
    }

    if (count != 1) {
        // A vector constructor would narrow run-time bounds to single precision.
        return p_call;
    }
    OperatorNode *construct = alloc_node<OperatorNode>();
    construct->op = ON::OP_CALL;
    TypeNode *tn = alloc_node<TypeNode>();
    tn->value_type = Variant::INT;
    construct->arguments.push_back(tn);
    construct->arguments.push_back(p_call->arguments[1]);
    return construct;
}

void VXScriptParser::_parse_for(BlockNode *p_block, bool p_static) {
    tokenizer->advance();
    if (!tokenizer->can_token_be_name(0, true)) {
        _set_error("Identifier expected after \"for\".");
        return;
    }
    IdentifierNode *id = alloc_node<IdentifierNode>();
    id->name = tokenizer->get_token_literal();
    for (BlockNode *b = p_block; b; b = b->parent_block) {
        const Map<StringName, LocalVarNode *>::Element *e = b->variables.find(id->name);
        if (e) {
            _set_error("Variable \"" + String(id->name) + "\" already defined in the scope (at line " +
                       itos(e->get()->line) + ").");
            return;
        }
    }
    tokenizer->advance();
    if (tokenizer->get_token() != VT::TK_IN) {
        _set_error("\"in\" expected after identifier.");
        return;
    }
    tokenizer->advance();
    Node *container = _parse_and_reduce_expression(p_block, p_static);
    if (!container) {
        return;
    }

    DataType iter_type;
    if (container->type == Node::TYPE_OPERATOR) {
        OperatorNode *op = static_cast<OperatorNode *>(container);
        if (op->op == ON::OP_CALL && op->arguments.size() > 0 &&
            op->arguments[0]->type == Node::TYPE_BUILT_IN_FUNCTION &&
            static_cast<BuiltInFunctionNode *>(op->arguments[0])->function == VXScriptFunctions::FUNC_RANGE) {
            container = _rewrite_range(op);
            iter_type.has_type = true;
            iter_type.kind = DataType::BUILTIN;
            iter_type.builtin_type = Variant::INT;
        }
    }

    ControlFlowNode *cf = alloc_node<ControlFlowNode>();
    cf->flow_type = ControlFlowNode::FLOW_FOR;
    cf->arguments.push_back(id);
    cf->arguments.push_back(container);
    cf->body = _make_nested_block(p_block);
    cf->body->can_break = true;
    cf->body->can_continue = true;

    LocalVarNode *lv = alloc_node<LocalVarNode>();
    lv->name = id->name;
    lv->line = id->line;
    lv->column = id->column;
    lv->assignment_count = 1;
    lv->datatype = iter_type;
    id->declaring_block = cf->body;
    id->datatype = iter_type;
    cf->body->variables.insert(id->name, lv);

    if (!_open_body(cf->body, p_static)) {
        if (!has_error) {
            _set_error("Expected indented block after \"for\".");
        }
        p_block->end_line = tokenizer->get_token_line();
        return;
    }
    p_block->statements.push_back(cf);
}

void VXScriptParser::_parse_assert(BlockNode *p_block, bool p_static) {
    tokenizer->advance();
    if (tokenizer->get_token() != VT::TK_LEFT_PAREN) {
        _set_error("Expected '(' after assert");
        return;
    }
    int assert_line = tokenizer->get_token_line();
    tokenizer->advance();
    Vector<Node *> args;
    if (!_parse_call_arguments(p_block, args, p_static, false)) {
        return;
    }
    if (args.empty() || args.size() > 2) {
        _set_error("Wrong number of arguments, expected 1 or 2", assert_line);
        return;
    }
    AssertNode *an = alloc_node<AssertNode>();
    an->line = assert_line;
    an->condition = _reduce_expression(args[0]);
    if (args.size() == 2) {
        an->message = _reduce_expression(args[1]);
    } else {
        an->message = _make_constant(String());
    }
    p_block->statements.push_back(an);
    if (!_end_statement()) {
        _set_end_statement_error("assert");
    }
}

// -- Match statements -----------------------------------------------------------------------------

// The ".." that ends an array or dictionary pattern (an optional comma may follow it): adds the
// rest marker to p_pattern and takes the closing token. False, with the error set, when anything
// else follows the "..".
bool VXScriptParser::_parse_rest_pattern(PatternNode *p_pattern, VXScriptTokenizer::TokenCode p_close,
                                         const char *p_container) {
    tokenizer->advance(2);
    PatternNode *rest = alloc_node<PatternNode>();
    rest->pattern_type = PatternNode::PATTERN_IGNORE_REST;
    p_pattern->array.push_back(rest);
    if (tokenizer->get_token() == VT::TK_COMMA && tokenizer->get_token(1) == p_close) {
        tokenizer->advance(2);
        return true;
    }
    if (tokenizer->get_token() == p_close) {
        tokenizer->advance();
        return true;
    }
    _set_error(String("'..' pattern only allowed at the end of ") + p_container + " pattern");
    return false;
}

VXScriptParser::PatternNode *VXScriptParser::_parse_pattern(bool p_static) {
    NestingScope nesting(this);
    if (!nesting.ok) {
        return nullptr;
    }
    PatternNode *pattern = alloc_node<PatternNode>();
    VT::TokenCode token = tokenizer->get_token();
    if (has_error || token == VT::TK_EOF) {
        return nullptr;
    }

    switch (token) {
        case VT::TK_VAR: {
            tokenizer->advance();
            if (!tokenizer->can_token_be_name(0, false)) {
                _set_error("Expected identifier for binding variable name.");
                return nullptr;
            }
            pattern->pattern_type = PatternNode::PATTERN_BIND;
            pattern->bind_name = tokenizer->get_token_literal();
            for (BlockNode *b = current_block; b; b = b->parent_block) {
                if (b->variables.has(pattern->bind_name)) {
                    _set_error("Binding name of '" + String(pattern->bind_name) + "' is already declared in this scope.");
                    return nullptr;
                }
            }
            LocalVarNode *lv = alloc_node<LocalVarNode>();
            lv->name = pattern->bind_name;
            current_block->variables.insert(lv->name, lv);
            tokenizer->advance();
        } break;
        case VT::TK_LEFT_BRACKET: {
            tokenizer->advance();
            pattern->pattern_type = PatternNode::PATTERN_ARRAY;
            while (true) {
                if (tokenizer->get_token() == VT::TK_RIGHT_BRACKET) {
                    tokenizer->advance();
                    break;
                }
                if (tokenizer->get_token() == VT::TK_DOT && tokenizer->get_token(1) == VT::TK_DOT) {
                    if (!_parse_rest_pattern(pattern, VT::TK_RIGHT_BRACKET, "an array")) {
                        return nullptr;
                    }
                    break;
                }
                PatternNode *element = _parse_pattern(p_static);
                if (!element) {
                    return nullptr;
                }
                pattern->array.push_back(element);
                if (tokenizer->get_token() == VT::TK_COMMA) {
                    tokenizer->advance();
                } else if (tokenizer->get_token() == VT::TK_RIGHT_BRACKET) {
                    tokenizer->advance();
                    break;
                } else {
                    _set_error("Not a valid pattern");
                    return nullptr;
                }
            }
        } break;
        case VT::TK_LEFT_BRACE: {
            tokenizer->advance();
            pattern->pattern_type = PatternNode::PATTERN_DICTIONARY;
            while (true) {
                if (tokenizer->get_token() == VT::TK_RIGHT_BRACE) {
                    tokenizer->advance();
                    break;
                }
                if (tokenizer->get_token() == VT::TK_DOT && tokenizer->get_token(1) == VT::TK_DOT) {
                    if (!_parse_rest_pattern(pattern, VT::TK_RIGHT_BRACE, "a dictionary")) {
                        return nullptr;
                    }
                    break;
                }
                Node *key = _parse_and_reduce_expression(pattern, p_static);
                if (!key) {
                    if (!has_error) {
                        _set_error("Not a valid key in pattern");
                    }
                    return nullptr;
                }
                if (key->type != Node::TYPE_CONSTANT) {
                    _set_error("Not a constant expression as key");
                    return nullptr;
                }
                if (tokenizer->get_token() == VT::TK_COLON) {
                    tokenizer->advance();
                    PatternNode *value = _parse_pattern(p_static);
                    if (!value) {
                        if (!has_error) {
                            _set_error("Expected pattern in dictionary value");
                        }
                        return nullptr;
                    }
                    pattern->dictionary.insert(static_cast<ConstantNode *>(key), value);
                } else {
                    pattern->dictionary.insert(static_cast<ConstantNode *>(key), nullptr);
                }
                if (tokenizer->get_token() == VT::TK_COMMA) {
                    tokenizer->advance();
                } else if (tokenizer->get_token() == VT::TK_RIGHT_BRACE) {
                    tokenizer->advance();
                    break;
                } else {
                    _set_error("Not a valid pattern");
                    return nullptr;
                }
            }
        } break;
        case VT::TK_UNDERSCORE:
            tokenizer->advance();
            pattern->pattern_type = PatternNode::PATTERN_WILDCARD;
            break;
        default: {
            Node *value = _parse_and_reduce_expression(pattern, p_static);
            if (!value) {
                if (!has_error) {
                    _set_error("Expect constant expression or variables in a pattern");
                }
                return nullptr;
            }
            if (value->type == Node::TYPE_OPERATOR) {
                Node *n = value;
                while (n->type == Node::TYPE_OPERATOR) {
                    OperatorNode *op = static_cast<OperatorNode *>(n);
                    if (op->op != ON::OP_INDEX_NAMED) {
                        _set_error("Invalid operator in pattern. Only index (`A.B`) is allowed");
                        return nullptr;
                    }
                    n = op->arguments[0];
                }
                if (n->type != Node::TYPE_IDENTIFIER) {
                    _set_error("Only constant expression or variables allowed in a pattern");
                    return nullptr;
                }
            } else if (value->type != Node::TYPE_IDENTIFIER && value->type != Node::TYPE_CONSTANT) {
                _set_error("Only constant expressions or variables allowed in a pattern");
                return nullptr;
            }
            pattern->pattern_type = PatternNode::PATTERN_CONSTANT;
            pattern->constant = value;
        } break;
    }
    return pattern;
}

void VXScriptParser::_parse_match(BlockNode *p_block, bool p_static) {
    tokenizer->advance();
    MatchNode *match = alloc_node<MatchNode>();
    Node *subject = _parse_and_reduce_expression(p_block, p_static);
    if (!subject) {
        return;
    }
    match->subject = subject;

    if (!_enter_indent_block()) {
        if (!has_error) {
            _set_error("Expected indented pattern matching block after \"match\".");
        }
        return;
    }

    BlockNode *container = _make_nested_block(p_block);
    container->can_continue = true;
    container->has_return = true;
    bool catch_all_seen = false;
    int branch_level = indent_stack[indent_stack.size() - 1].indent;

    while (true) {
        while (tokenizer->get_token() == VT::TK_NEWLINE && _parse_newline()) {
        }
        if (has_error) {
            return;
        }
        if (indent_stack[indent_stack.size() - 1].indent < branch_level) {
            break;
        }

        pending_newline_line = -1;
        PatternBranchNode *branch = alloc_node<PatternBranchNode>();
        branch->body = _make_nested_block(container);
        current_block = branch->body;

        PatternNode *first = _parse_pattern(p_static);
        if (!first) {
            current_block = p_block;
            if (has_error) {
                return;
            }
            break;
        }
        branch->patterns.push_back(first);
        bool catch_all = first->pattern_type == PatternNode::PATTERN_BIND ||
                         first->pattern_type == PatternNode::PATTERN_WILDCARD;

        bool ended_early = false;
        while (tokenizer->get_token() == VT::TK_COMMA) {
            tokenizer->advance();
            PatternNode *next = _parse_pattern(p_static);
            if (!next) {
                if (has_error) {
                    current_block = p_block;
                    return;
                }
                ended_early = true;
                break;
            }
            if (next->pattern_type == PatternNode::PATTERN_BIND) {
                _set_error("Cannot use bindings with multipattern.");
                current_block = p_block;
                return;
            }
            if (next->pattern_type == PatternNode::PATTERN_WILDCARD) {
                catch_all = true;
            }
            branch->patterns.push_back(next);
        }
        if (ended_early) {
            current_block = p_block;
            catch_all_seen = true; // the match ends at the end of the text: no catch-all test
            break;
        }
        if (catch_all) {
            catch_all_seen = true;
        }

        if (!_enter_indent_block()) {
            if (!has_error) {
                _set_error("Expected block in pattern branch");
            }
            current_block = p_block;
            return;
        }
        _parse_block(branch->body, p_static);
        current_block = container;
        if (!branch->body->has_return) {
            container->has_return = false;
        }
        match->branches.push_back(branch);
        if (has_error) {
            current_block = p_block;
            return;
        }
    }
    current_block = p_block;

    if (!catch_all_seen) {
        container->has_return = false;
    }
    ControlFlowNode *cf = alloc_node<ControlFlowNode>();
    cf->flow_type = ControlFlowNode::FLOW_MATCH;
    cf->body = container;
    cf->match_node = match;
    p_block->has_return = p_block->has_return || container->has_return;
    p_block->statements.push_back(cf);
    _end_statement();
}

// -- Classes --------------------------------------------------------------------------------------

void VXScriptParser::_parse_class(ClassNode *p_class) {
    NestingScope nesting(this);
    if (!nesting.ok) {
        return;
    }
    int indent_level = indent_stack[indent_stack.size() - 1].indent;

    while (true) {
        VT::TokenCode token = tokenizer->get_token();
        if (has_error) {
            return;
        }
        if (indent_level > indent_stack[indent_stack.size() - 1].indent) {
            p_class->end_line = tokenizer->get_token_line();
            return;
        }

        switch (token) {
            case VT::TK_CURSOR:
            case VT::TK_PASS:
                tokenizer->advance();
                break;
            case VT::TK_EOF:
                p_class->end_line = tokenizer->get_token_line();
                return;
            case VT::TK_ERROR:
                return;
            case VT::TK_NEWLINE:
                if (!_parse_newline()) {
                    if (!has_error) {
                        p_class->end_line = tokenizer->get_token_line();
                    }
                    return;
                }
                break;
            case VT::TK_CONSTANT: {
                if (tokenizer->get_token_constant().get_type() == Variant::STRING) {
                    tokenizer->advance(); // a documentation string
                    break;
                }
                _set_error("Unexpected constant of type: " +
                           Variant::get_type_name(tokenizer->get_token_constant().get_type()));
                return;
            }
            case VT::TK_EXTENDS:
                _parse_extends(p_class);
                if (has_error) {
                    return;
                }
                if (!_end_statement()) {
                    _set_end_statement_error("extends");
                    return;
                }
                break;
            case VT::TK_CLASS_NAME:
                if (!_parse_class_name(p_class)) {
                    return;
                }
                break;
            case VT::TK_TOOL:
                if (p_class->is_tool) {
                    _set_error("The \"tool\" keyword can only be present once per script.");
                    return;
                }
                p_class->is_tool = true;
                tokenizer->advance();
                break;
            case VT::TK_CLASS:
                if (!_parse_inner_class(p_class)) {
                    return;
                }
                break;
            case VT::TK_SIGNAL:
                if (!_parse_signal(p_class)) {
                    return;
                }
                break;
            case VT::TK_REMOTE:
            case VT::TK_MASTER:
            case VT::TK_SLAVE:
            case VT::TK_PUPPET:
            case VT::TK_SYNC:
            case VT::TK_REMOTESYNC:
            case VT::TK_MASTERSYNC:
            case VT::TK_PUPPETSYNC:
                if (!_parse_rpc_keyword()) {
                    return;
                }
                break;
            case VT::TK_ONREADY:
                tokenizer->advance();
                if (tokenizer->get_token() != VT::TK_VAR) {
                    _set_error("Expected \"var\".");
                    return;
                }
                break;
            case VT::TK_STATIC:
                tokenizer->advance();
                if (tokenizer->get_token() != VT::TK_FUNC) {
                    _set_error("Expected \"func\".");
                    return;
                }
                if (!_parse_function(p_class)) {
                    return;
                }
                break;
            case VT::TK_FUNC:
                if (!_parse_function(p_class)) {
                    return;
                }
                break;
            case VT::TK_EXPORT:
                if (!_parse_export(p_class)) {
                    return;
                }
                break;
            case VT::TK_VAR:
                if (!_parse_member(p_class)) {
                    return;
                }
                break;
            case VT::TK_CONST:
                if (!_parse_constant(p_class)) {
                    return;
                }
                break;
            case VT::TK_ENUM:
                if (!_parse_enum(p_class)) {
                    return;
                }
                break;
            default:
                _set_error(String() + "Unexpected token: " + VT::get_token_name(tokenizer->get_token()) + ":" +
                           (token == VT::TK_IDENTIFIER ? String(tokenizer->get_token_identifier()) : String()));
                return;
        }
    }
}

void VXScriptParser::_parse_extends(ClassNode *p_class) {
    if (p_class->has_extends) {
        _set_error("\"extends\" can only be present once per script.");
        return;
    }
    if (!p_class->constants.empty() || !p_class->subclasses.empty() || !p_class->functions.empty() ||
        !p_class->members.empty()) {
        _set_error("\"extends\" must be used before anything else.");
        return;
    }
    p_class->has_extends = true;
    tokenizer->advance();

    if (tokenizer->get_token() == VT::TK_BUILT_IN_TYPE && tokenizer->get_token_type() == Variant::OBJECT) {
        p_class->extends_names.push_back("Object");
        tokenizer->advance();
        return;
    }

    if (tokenizer->get_token() == VT::TK_CONSTANT) {
        Variant constant = tokenizer->get_token_constant();
        if (constant.get_type() != Variant::STRING) {
            _set_error("\"extends\" constant must be a string.");
            return;
        }
        String path = constant;
        p_class->extends_path = path;
        tokenizer->advance();
        if (path.is_rel_path()) {
            dependencies.push_back(base_path.plus_file(path).simplify_path());
        } else {
            dependencies.push_back(path);
        }
        if (tokenizer->get_token() != VT::TK_DOT) {
            return;
        }
        tokenizer->advance();
    }

    VT::TokenCode token = tokenizer->get_token();
    if (token != VT::TK_IDENTIFIER && token != VT::TK_DOT && token != VT::TK_CURSOR) {
        _set_error("Invalid \"extends\" syntax, expected string constant (path) and/or identifier (parent class).");
        return;
    }
    while (true) {
        if (tokenizer->get_token() == VT::TK_IDENTIFIER) {
            p_class->extends_names.push_back(tokenizer->get_token_identifier());
        }
        tokenizer->advance();
        token = tokenizer->get_token();
        if (token == VT::TK_IDENTIFIER || token == VT::TK_DOT) {
            continue;
        }
        if (token == VT::TK_CURSOR) {
            cursor_found = true;
        }
        return;
    }
}

bool VXScriptParser::_parse_class_name(ClassNode *p_class) {
    if (p_class->outer_class) {
        _set_error("\"class_name\" is only valid for the main class namespace.");
        return false;
    }
    if (self_path.begins_with("res://") && self_path.find("::") != -1) {
        _set_error("\"class_name\" isn't allowed in built-in scripts.");
        return false;
    }
    if (tokenizer->get_token(1) != VT::TK_IDENTIFIER) {
        _set_error("\"class_name\" syntax: \"class_name <UniqueName>\"");
        return false;
    }
    if (p_class->has_class_name) {
        _set_error("\"class_name\" can only be present once per script.");
        return false;
    }
    p_class->has_class_name = true;
    p_class->name = tokenizer->get_token_identifier(1);

    if (!self_path.empty() && ScriptRegistry::is_global_class(p_class->name) &&
        ScriptRegistry::get_global_class_path(p_class->name) != self_path) {
        _set_error("Unique global class \"" + String(p_class->name) + "\" already exists at path: " +
                   ScriptRegistry::get_global_class_path(p_class->name));
        return false;
    }
    if (ClassDB::class_exists(p_class->name)) {
        _set_error("The class \"" + String(p_class->name) + "\" shadows a native class.");
        return false;
    }
    ProjectSettings *settings = ProjectSettings::get_singleton();
    String autoload = "autoload/" + String(p_class->name);
    if (settings && settings->has_setting(autoload)) {
        if (String(settings->get_setting(autoload)).begins_with("*")) {
            _set_error("The class \"" + String(p_class->name) +
                       "\" conflicts with the AutoLoad singleton of the same name, and is therefore redundant. "
                       "Remove the class_name declaration to fix this error.");
        } else {
            // Both would claim the same global name; say so instead of dropping the rest of the file.
            _set_error("The class \"" + String(p_class->name) +
                       "\" conflicts with the AutoLoad of the same name. Rename the class or the AutoLoad to fix "
                       "this error.");
        }
        return false;
    }

    tokenizer->advance(2);
    if (tokenizer->get_token() == VT::TK_COMMA) {
        tokenizer->advance();
        if (tokenizer->get_token() != VT::TK_CONSTANT ||
            tokenizer->get_token_constant().get_type() != Variant::STRING) {
            _set_error("The optional parameter after \"class_name\" must be a string constant file path to an icon.");
            return false;
        }
        tokenizer->advance(); // the icon path is not kept
    } else if (tokenizer->get_token() == VT::TK_CONSTANT) {
        _set_error("The class icon must be separated by a comma.");
        return false;
    }
    return true;
}

bool VXScriptParser::_parse_inner_class(ClassNode *p_class) {
    if (tokenizer->get_token(1) != VT::TK_IDENTIFIER) {
        _set_error("\"class\" syntax: \"class <Name>:\" or \"class <Name> extends <BaseClass>:\"");
        return false;
    }
    StringName name = tokenizer->get_token_identifier(1);
    tokenizer->advance(2);

    if (ClassDB::class_exists(name) || ClassDB::class_exists("_" + String(name))) {
        _set_error("The class \"" + String(name) + "\" shadows a native class.");
        return false;
    }
    if (ScriptRegistry::is_global_class(name)) {
        _set_error("Can't override name of the unique global class \"" + String(name) + "\". It already exists at: " +
                   ScriptRegistry::get_global_class_path(name));
        return false;
    }
    for (ClassNode *outer = p_class; outer; outer = outer->outer_class) {
        for (int i = 0; i < outer->subclasses.size(); i++) {
            if (outer->subclasses[i]->name == name) {
                _set_error("Another class named \"" + String(name) + "\" already exists in this scope (at line " +
                           itos(outer->subclasses[i]->line) + ").");
                return false;
            }
        }
        const Map<StringName, ClassNode::Constant>::Element *c = outer->constants.find(name);
        if (c) {
            _set_error("A constant named \"" + String(name) + "\" already exists in the outer class scope (at line" +
                       itos(c->get().expression ? c->get().expression->line : 0) + ").");
            return false;
        }
        for (int i = 0; i < outer->members.size(); i++) {
            if (outer->members[i].identifier == name) {
                _set_error("A variable named \"" + String(name) + "\" already exists in the outer class scope (at line " +
                           itos(outer->members[i].line) + ").");
                return false;
            }
        }
    }

    ClassNode *inner = _make_class(p_class);
    inner->name = name;
    p_class->subclasses.push_back(inner);

    if (tokenizer->get_token() == VT::TK_EXTENDS) {
        _parse_extends(inner);
        if (has_error) {
            return false;
        }
    }
    if (!_enter_indent_block()) {
        if (!has_error) {
            _set_error("Indented block expected.");
        }
        return false;
    }
    current_class = inner;
    _parse_class(inner);
    current_class = p_class;
    return !has_error;
}

bool VXScriptParser::_parse_signal(ClassNode *p_class) {
    tokenizer->advance();
    if (!tokenizer->can_token_be_name(0, false)) {
        _set_error("Expected an identifier after \"signal\".");
        return false;
    }
    ClassNode::Signal signal;
    // Keyword tokens that may name a signal take their own text.
    signal.name = tokenizer->get_token_literal();
    signal.line = tokenizer->get_token_line();
    for (int i = 0; i < p_class->signals.size(); i++) {
        if (p_class->signals[i].name == signal.name) {
            _set_error("The signal \"" + String(signal.name) + "\" already exists in this class (at line: " +
                       itos(p_class->signals[i].line) + ").");
            return false;
        }
    }
    tokenizer->advance();

    if (tokenizer->get_token() == VT::TK_LEFT_PAREN) {
        while (true) {
            tokenizer->advance();
            while (tokenizer->get_token() == VT::TK_NEWLINE) {
                tokenizer->advance();
            }
            if (tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
                tokenizer->advance();
                break;
            }
            if (!tokenizer->can_token_be_name(0, true)) {
                _set_error("Expected an identifier in a \"signal\" argument.");
                return false;
            }
            signal.arguments.push_back(tokenizer->get_token_literal());
            tokenizer->advance();
            while (tokenizer->get_token() == VT::TK_NEWLINE) {
                tokenizer->advance();
            }
            if (tokenizer->get_token() == VT::TK_COMMA) {
                continue;
            }
            if (tokenizer->get_token() != VT::TK_RIGHT_PAREN) {
                _set_error("Expected \",\" or \")\" after a \"signal\" parameter identifier.");
                return false;
            }
            tokenizer->advance();
            break;
        }
    }

    p_class->signals.push_back(signal);
    if (!_end_statement()) {
        _set_end_statement_error("signal");
        return false;
    }
    return true;
}

bool VXScriptParser::_parse_rpc_keyword() {
    VT::TokenCode token = tokenizer->get_token();
    tokenizer->advance();
    if (current_export.type != Variant::NIL) {
        if (tokenizer->get_token() != VT::TK_VAR) {
            _set_error("Expected \"var\".");
            return false;
        }
    } else if (tokenizer->get_token() != VT::TK_VAR && tokenizer->get_token() != VT::TK_FUNC) {
        _set_error("Expected \"var\" or \"func\".");
        return false;
    }
    switch (token) {
        case VT::TK_REMOTE:
            rpc_mode = MultiplayerAPI::RPC_MODE_REMOTE;
            break;
        case VT::TK_MASTER:
            rpc_mode = MultiplayerAPI::RPC_MODE_MASTER;
            break;
        case VT::TK_SLAVE:
        case VT::TK_PUPPET:
            rpc_mode = MultiplayerAPI::RPC_MODE_PUPPET;
            break;
        case VT::TK_SYNC:
        case VT::TK_REMOTESYNC:
            rpc_mode = MultiplayerAPI::RPC_MODE_REMOTESYNC;
            break;
        case VT::TK_MASTERSYNC:
            rpc_mode = MultiplayerAPI::RPC_MODE_MASTERSYNC;
            break;
        default:
            rpc_mode = MultiplayerAPI::RPC_MODE_PUPPETSYNC;
            break;
    }
    return true;
}

bool VXScriptParser::_parse_function(ClassNode *p_class) {
    pending_newline_line = -1;
    bool is_static = tokenizer->get_token(-1) == VT::TK_STATIC;
    tokenizer->advance();

    StringName name;
    _get_completable_identifier(name);
    if (name == StringName()) {
        _set_error("Expected an identifier after \"func\" (syntax: \"func <identifier>([arguments]):\").");
        return false;
    }

    for (int pass = 0; pass < 2 && !has_error; pass++) {
        const Vector<FunctionNode *> &list = pass == 0 ? p_class->functions : p_class->static_functions;
        for (int i = 0; i < list.size(); i++) {
            if (list[i]->name == name) {
                // Reported, but the function is still read; the class loop stops after it.
                _set_error("The function \"" + String(name) + "\" already exists in this class (at line " +
                           itos(list[i]->line) + ").");
                break;
            }
        }
    }

    if (tokenizer->get_token() != VT::TK_LEFT_PAREN) {
        if (!has_error) {
            _set_error("Expected \"(\" after the identifier (syntax: \"func <identifier>([arguments]):\" ).");
        }
        return false;
    }
    tokenizer->advance();
    int function_line = tokenizer->get_token_line();

    Vector<StringName> arguments;
    Vector<DataType> argument_types;
    Vector<Node *> default_values;
    bool defaulting = false;

    if (tokenizer->get_token() != VT::TK_RIGHT_PAREN) {
        while (true) {
            while (tokenizer->get_token() == VT::TK_NEWLINE) {
                tokenizer->advance();
            }
            if (tokenizer->get_token() == VT::TK_VAR) {
                tokenizer->advance();
            }
            if (!tokenizer->can_token_be_name(0, true)) {
                if (!has_error) {
                    _set_error("Expected an identifier for an argument.");
                }
                return false;
            }
            // Keyword tokens that may name an argument take their own text.
            StringName argname = tokenizer->get_token_literal();
            for (int i = 0; i < arguments.size(); i++) {
                if (arguments[i] == argname) {
                    if (!has_error) {
                        _set_error("The argument name \"" + String(argname) + "\" is defined multiple times.");
                    }
                    return false;
                }
            }
            arguments.push_back(argname);
            tokenizer->advance();

            DataType argtype;
            if (tokenizer->get_token() == VT::TK_COLON) {
                if (tokenizer->get_token(1) == VT::TK_EQUAL) {
                    argtype.infer_type = true;
                    tokenizer->advance();
                } else if (!_parse_type(argtype)) {
                    if (!has_error) {
                        _set_error("Expected a type for an argument.");
                    }
                    return false;
                }
            }
            argument_types.push_back(argtype);

            if (defaulting && tokenizer->get_token() != VT::TK_EQUAL) {
                if (!has_error) {
                    _set_error("Default parameter expected.");
                }
                return false;
            }
            if (tokenizer->get_token() == VT::TK_EQUAL) {
                defaulting = true;
                tokenizer->advance();
                Node *value = _parse_and_reduce_expression(p_class, is_static);
                if (!value || has_error) {
                    return false;
                }
                OperatorNode *on = alloc_node<OperatorNode>();
                on->op = ON::OP_ASSIGN;
                on->line = function_line;
                IdentifierNode *in = alloc_node<IdentifierNode>();
                in->name = argname;
                in->line = function_line;
                on->arguments.push_back(in);
                on->arguments.push_back(value);
                default_values.push_back(on);
            }

            while (tokenizer->get_token() == VT::TK_NEWLINE) {
                tokenizer->advance();
            }
            if (tokenizer->get_token() == VT::TK_COMMA) {
                tokenizer->advance();
                continue;
            }
            if (tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
                break;
            }
            if (!has_error) {
                _set_error("Expected \",\" or \")\".");
            }
            return false;
        }
    }
    tokenizer->advance(); // ")"

    BlockNode *body = alloc_node<BlockNode>();
    body->parent_class = p_class;
    FunctionNode *function = alloc_node<FunctionNode>();
    function->name = name;
    function->arguments = arguments;
    function->argument_types = argument_types;
    function->default_values = default_values;
    function->is_static = is_static;
    function->line = function_line;
    function->rpc_mode = rpc_mode;
    function->body = body;
    rpc_mode = MultiplayerAPI::RPC_MODE_DISABLED;

    if (name == "_init") {
        if (is_static) {
            if (!has_error) {
                _set_error("The constructor cannot be static.");
            }
            return false;
        }
        if (!p_class->has_extends) {
            if (tokenizer->get_token() == VT::TK_DOT) {
                if (!has_error) {
                    _set_error("Parent constructor call found for a class without inheritance.");
                }
                return false;
            }
        } else {
            OperatorNode *cparent = alloc_node<OperatorNode>();
            cparent->op = ON::OP_PARENT_CALL;
            body->statements.push_back(cparent);
            IdentifierNode *id = alloc_node<IdentifierNode>();
            id->name = "_init";
            cparent->arguments.push_back(id);

            if (tokenizer->get_token() == VT::TK_DOT) {
                tokenizer->advance();
                if (tokenizer->get_token() != VT::TK_LEFT_PAREN) {
                    if (!has_error) {
                        _set_error("Expected \"(\" for parent constructor arguments.");
                    }
                    return false;
                }
                tokenizer->advance();
                if (tokenizer->get_token() != VT::TK_RIGHT_PAREN) {
                    parenthesis_depth++;
                    while (true) {
                        current_function = function;
                        Node *arg = _parse_and_reduce_expression(p_class, false);
                        current_function = nullptr;
                        if (!arg) {
                            return false;
                        }
                        cparent->arguments.push_back(arg);
                        if (tokenizer->get_token() == VT::TK_COMMA) {
                            tokenizer->advance();
                            continue;
                        }
                        if (tokenizer->get_token() != VT::TK_RIGHT_PAREN) {
                            if (!has_error) {
                                _set_error("Expected \",\" or \")\".");
                            }
                            return false;
                        }
                        break;
                    }
                    parenthesis_depth--;
                }
                tokenizer->advance();
            }
        }
    }

    DataType return_type;
    if (tokenizer->get_token() == VT::TK_ARROW) {
        if (!_parse_type(return_type, true)) {
            if (!has_error) {
                _set_error("Expected a return type for the function.");
            }
            return false;
        }
    }

    if (!_enter_indent_block(body)) {
        if (!has_error) {
            _set_error(vformat("Indented block expected after declaration of \"%s\" function.", name));
        }
        return false;
    }

    function->return_type = return_type;
    if (is_static) {
        p_class->static_functions.push_back(function);
    } else {
        p_class->functions.push_back(function);
    }
    current_function = function;
    current_block = body;
    _parse_block(body, is_static);
    current_block = nullptr;
    current_function = nullptr;
    return !has_error;
}

// -- Members, export hints, constants and enumerations --------------------------------------------

namespace {
enum DeclarationKind { DECLARE_CONSTANT, DECLARE_VARIABLE, DECLARE_ENUM };
}

// Refuses a class-level name already held by a constant, a member or an inner class of p_class.
static bool check_class_level_name(VXScriptParser::ClassNode *p_class, const StringName &p_name, int p_kind,
                                   String &r_error) {
    const Map<StringName, VXScriptParser::ClassNode::Constant>::Element *c = p_class->constants.find(p_name);
    String name = p_name;
    if (c) {
        String line = itos(c->get().expression ? c->get().expression->line : 0);
        if (p_kind == DECLARE_CONSTANT) {
            r_error = "Constant \"" + name + "\" already exists in this class (at line " + line + ").";
        } else if (p_kind == DECLARE_VARIABLE) {
            r_error = "A constant named \"" + name + "\" already exists in this class (at line: " + line + ").";
        } else {
            r_error = "A constant named \"" + name + "\" already exists in this class (at line " + line + ").";
        }
        return false;
    }
    for (int i = 0; i < p_class->members.size(); i++) {
        if (p_class->members[i].identifier != p_name) {
            continue;
        }
        String line = itos(p_class->members[i].line);
        if (p_kind == DECLARE_VARIABLE) {
            r_error = "Variable \"" + name + "\" already exists in this class (at line: " + line + ").";
        } else {
            r_error = "A variable named \"" + name + "\" already exists in this class (at line " + line + ").";
        }
        return false;
    }
    for (int i = 0; i < p_class->subclasses.size(); i++) {
        if (p_class->subclasses[i]->name == p_name) {
            r_error = "A class named \"" + name + "\" already exists in this class (at line " +
                      itos(p_class->subclasses[i]->line) + ").";
            return false;
        }
    }
    return true;
}

static bool is_resource_class(const StringName &p_class) {
    return p_class == StringName("Resource") || ClassDB::is_parent_class(p_class, "Resource");
}

bool VXScriptParser::_parse_member(ClassNode *p_class) {
    VT::TokenCode before = tokenizer->get_token(-1);
    bool after_export = before == VT::TK_EXPORT;
    bool onready = before == VT::TK_ONREADY;

    ClassNode::Member member;
    bool had_hint = current_export.type != Variant::NIL;
    if (had_hint) {
        member.export_info = current_export;
        current_export = PropertyInfo();
    }

    tokenizer->advance();
    if (!tokenizer->can_token_be_name(0, true)) {
        _set_error("Expected an identifier for the member variable name.");
        return false;
    }
    member.identifier = tokenizer->get_token_literal();
    member.export_info.name = member.identifier;
    member.line = tokenizer->get_token_line();
    member.rpc_mode = rpc_mode;

    String duplicate;
    if (!check_class_level_name(p_class, member.identifier, DECLARE_VARIABLE, duplicate)) {
        _set_error(duplicate);
        return false;
    }
    tokenizer->advance();
    rpc_mode = MultiplayerAPI::RPC_MODE_DISABLED;

    if (tokenizer->get_token() == VT::TK_COLON) {
        if (tokenizer->get_token(1) == VT::TK_EQUAL) {
            member.data_type = DataType();
            member.data_type.infer_type = true;
            tokenizer->advance();
        } else if (!_parse_type(member.data_type)) {
            if (!has_error) {
                _set_error("Expected a type for the class variable.");
            }
            return false;
        }
    }

    if (after_export && member.data_type.has_type) {
        if (member.data_type.kind == DataType::BUILTIN) {
            member.export_info.type = member.data_type.builtin_type;
            member.export_info.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
        } else if (member.data_type.kind == DataType::NATIVE && is_resource_class(member.data_type.native_type)) {
            member.export_info.type = Variant::OBJECT;
            member.export_info.hint = PROPERTY_HINT_RESOURCE_TYPE;
            member.export_info.hint_string = member.data_type.native_type;
            member.export_info.class_name = member.data_type.native_type;
            member.export_info.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
        } else {
            _set_error("Invalid export type. Only built-in and native resource types can be exported.", member.line);
            return false;
        }
    }

    if (tokenizer->get_token() == VT::TK_EQUAL) {
        tokenizer->advance();
        Node *subexpr = _parse_and_reduce_expression(p_class, false, after_export || had_hint);
        if (!subexpr) {
            if (cursor_found) {
                _recover_from_cursor();
                return !has_error;
            }
            return false;
        }
        if (!onready && subexpr->type == Node::TYPE_OPERATOR) {
            OperatorNode *op = static_cast<OperatorNode *>(subexpr);
            if (op->op == ON::OP_CALL && op->arguments.size() >= 2 && op->arguments[0]->type == Node::TYPE_SELF &&
                op->arguments[1]->type == Node::TYPE_IDENTIFIER &&
                static_cast<IdentifierNode *>(op->arguments[1])->name == StringName("get_node")) {
                _set_error("Use \"onready var " + String(member.identifier) + " = get_node(...)\" instead.");
                return false;
            }
        }
        member.expression = subexpr;

        if (after_export && !member.data_type.has_type) {
            if (subexpr->type != Node::TYPE_CONSTANT) {
                _set_error("Type-less export needs a constant expression assigned to infer type.");
                return false;
            }
            const Variant &value = static_cast<ConstantNode *>(subexpr)->value;
            if (value.get_type() == Variant::NIL) {
                _set_error("Can't accept a null constant expression for inferring export type.");
                return false;
            }
            if (!_check_exportable_value(value, member.line)) {
                return false;
            }
            member.export_info.type = value.get_type();
            member.export_info.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
            if (value.get_type() == Variant::OBJECT) {
                Object *obj = value;
                Resource *res = Object::cast_to<Resource>(obj);
                if (!res) {
                    _set_error("The exported constant isn't a type or resource.");
                    return false;
                }
                member.export_info.hint = PROPERTY_HINT_RESOURCE_TYPE;
                member.export_info.hint_string = res->get_class();
            }
        }

        IdentifierNode *id = alloc_node<IdentifierNode>();
        id->name = member.identifier;
        id->datatype = member.data_type;
        OperatorNode *op = alloc_node<OperatorNode>();
        op->op = ON::OP_INIT_ASSIGN;
        op->arguments.push_back(id);
        op->arguments.push_back(subexpr);
        (onready ? p_class->ready_block : p_class->initializer)->statements.push_back(op);
        member.init_assignment = op;
    } else {
        if (after_export && !member.data_type.has_type) {
            _set_error("Type-less export needs a constant expression assigned to infer type.");
            return false;
        }
        Node *expr;
        if (member.data_type.has_type) {
            expr = _get_default_value_for_type(member.data_type);
        } else {
            DataType exported;
            exported.has_type = true;
            exported.kind = DataType::BUILTIN;
            exported.builtin_type = member.export_info.type;
            expr = _get_default_value_for_type(exported);
        }
        IdentifierNode *id = alloc_node<IdentifierNode>();
        id->name = member.identifier;
        id->datatype = member.data_type;
        OperatorNode *op = alloc_node<OperatorNode>();
        op->op = ON::OP_INIT_ASSIGN;
        op->arguments.push_back(id);
        op->arguments.push_back(expr);
        p_class->initializer->statements.push_back(op);
        member.init_assignment = op;
    }

    if (tokenizer->get_token() == VT::TK_SETGET) {
        tokenizer->advance();
        if (tokenizer->get_token() != VT::TK_COMMA) {
            if (!tokenizer->can_token_be_name(0, false)) {
                _set_error("Expected an identifier for the setter function after \"setget\".");
            }
            member.setter = tokenizer->get_token_literal();
            tokenizer->advance();
        }
        if (tokenizer->get_token() == VT::TK_COMMA) {
            tokenizer->advance();
            if (!tokenizer->can_token_be_name(0, false)) {
                if (!has_error) {
                    _set_error("Expected an identifier for the getter function after \",\".");
                }
            }
            member.getter = tokenizer->get_token_literal();
            tokenizer->advance();
        }
    }

    p_class->members.push_back(member);
    if (!_end_statement()) {
        _set_end_statement_error("var");
        return false;
    }
    return !has_error;
}

bool VXScriptParser::_check_exportable_value(const Variant &p_value, int p_line) {
    if (p_value.get_type() == Variant::ARRAY) {
        Array arr = p_value;
        for (int i = 0; i < arr.size(); i++) {
            if (!_check_exportable_value(arr[i], p_line)) {
                return false;
            }
        }
        return true;
    }
    if (p_value.get_type() == Variant::DICTIONARY) {
        Dictionary dict = p_value;
        Array values = dict.values();
        for (int i = 0; i < values.size(); i++) {
            if (!_check_exportable_value(values[i], p_line)) {
                return false;
            }
        }
        return true;
    }
    DataType type = _type_from_variant(p_value);
    if (type.kind == DataType::BUILTIN || (type.kind == DataType::NATIVE && is_resource_class(type.native_type))) {
        return true;
    }
    _set_error("Invalid export type. Only built-in and native resource types can be exported.", p_line);
    return false;
}

static void skip_newlines(VXScriptTokenizer *p_tokenizer) {
    while (p_tokenizer->get_token() == VT::TK_NEWLINE) {
        p_tokenizer->advance();
    }
}

// A range hint after the type's comma: max, or min and max, or min, max and step.
bool VXScriptParser::_parse_export_range(bool p_exponential, String &r_hint_string) {
    String parts[3];
    int count = 0;
    static const char *const missing[3] = {"Expected a range in the numeric hint.",
                                           "Expected a number as upper bound in the numeric range hint.",
                                           "Expected a number as step in the numeric range hint."};
    while (count < 3) {
        double sign = 1.0;
        if (tokenizer->get_token() == VT::TK_MINUS) {
            sign = -1.0;
            tokenizer->advance();
        }
        if (tokenizer->get_token() != VT::TK_CONSTANT || (tokenizer->get_token_constant().get_type() != Variant::INT && tokenizer->get_token_constant().get_type() != Variant::REAL)) {
            _set_error(p_exponential && count == 0 ? "Expected \")\" or \",\" in the exponential range hint."
                                                   : missing[count]);
            return false;
        }
        parts[count++] = String::num(sign * (double)tokenizer->get_token_constant());
        tokenizer->advance();
        skip_newlines(tokenizer);
        if (tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
            break;
        }
        if (tokenizer->get_token() != VT::TK_COMMA || count == 3) {
            _set_error("Expected \",\" or \")\" in the numeric range hint.");
            return false;
        }
        tokenizer->advance();
        skip_newlines(tokenizer);
    }
    r_hint_string = count == 1 ? "0," + parts[0] : parts[0];
    for (int i = 1; i < count; i++) {
        r_hint_string += "," + parts[i];
    }
    return true;
}

// Reads a comma-separated list of string constants (the current token is the first).
static bool read_string_list(VXScriptTokenizer *p_tokenizer, String &r_list, const char *p_expected_string,
                             const char *p_expected_end, String &r_error) {
    bool first = true;
    while (true) {
        if (p_tokenizer->get_token() != VT::TK_CONSTANT ||
            p_tokenizer->get_token_constant().get_type() != Variant::STRING) {
            r_error = p_expected_string;
            return false;
        }
        if (!first) {
            r_list += ",";
        }
        r_list += String(p_tokenizer->get_token_constant()).xml_escape();
        first = false;
        p_tokenizer->advance();
        skip_newlines(p_tokenizer);
        if (p_tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
            return true;
        }
        if (p_tokenizer->get_token() != VT::TK_COMMA) {
            r_error = p_expected_end;
            return false;
        }
        p_tokenizer->advance();
        skip_newlines(p_tokenizer);
    }
}

static bool is_identifier(VXScriptTokenizer *p_tokenizer, const char *p_text) {
    return p_tokenizer->get_token() == VT::TK_IDENTIFIER && p_tokenizer->get_token_identifier() == StringName(p_text);
}

bool VXScriptParser::_parse_export_type_hint(ClassNode *p_class, Variant::Type p_type) {
    PropertyInfo &info = current_export;
    String error_text;
    auto expect_close = [&](const char *p_message) {
        skip_newlines(tokenizer);
        if (tokenizer->get_token() != VT::TK_RIGHT_PAREN) {
            _set_error(p_message);
            return false;
        }
        return true;
    };

    switch (p_type) {
        case Variant::STRING: {
            if (tokenizer->get_token() == VT::TK_CONSTANT &&
                tokenizer->get_token_constant().get_type() == Variant::STRING) {
                info.hint = PROPERTY_HINT_ENUM;
                if (!read_string_list(tokenizer, info.hint_string, "Expected a string constant in the enumeration hint.",
                                      "Expected \")\" or \",\" in the enumeration hint.", error_text)) {
                    _set_error(error_text);
                    return false;
                }
                return true;
            }
            if (is_identifier(tokenizer, "DIR")) {
                tokenizer->advance();
                skip_newlines(tokenizer);
                if (tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
                    info.hint = PROPERTY_HINT_DIR;
                    return true;
                }
                if (tokenizer->get_token() != VT::TK_COMMA) {
                    _set_error("Expected \")\" or \",\" in the hint.");
                    return false;
                }
                tokenizer->advance();
                skip_newlines(tokenizer);
                if (!is_identifier(tokenizer, "GLOBAL")) {
                    _set_error("Expected \"GLOBAL\" after comma in the directory hint.");
                    return false;
                }
                if (!p_class->is_tool) {
                    _set_error("Global filesystem hints may only be used in tool scripts.");
                    return false;
                }
                info.hint = PROPERTY_HINT_GLOBAL_DIR;
                tokenizer->advance();
                return expect_close("Expected \")\" in the hint.");
            }
            if (is_identifier(tokenizer, "FILE")) {
                info.hint = PROPERTY_HINT_FILE;
                tokenizer->advance();
                skip_newlines(tokenizer);
                if (tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
                    return true;
                }
                if (tokenizer->get_token() != VT::TK_COMMA) {
                    _set_error("Expected \")\" or \",\" in the hint.");
                    return false;
                }
                tokenizer->advance();
                skip_newlines(tokenizer);
                if (is_identifier(tokenizer, "GLOBAL")) {
                    if (!p_class->is_tool) {
                        _set_error("Global filesystem hints may only be used in tool scripts.");
                        return false;
                    }
                    info.hint = PROPERTY_HINT_GLOBAL_FILE;
                    tokenizer->advance();
                    skip_newlines(tokenizer);
                    if (tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
                        return true;
                    }
                    if (tokenizer->get_token() != VT::TK_COMMA) {
                        _set_error("Expected \")\" or \",\" in the hint.");
                        return false;
                    }
                    tokenizer->advance();
                    skip_newlines(tokenizer);
                    if (tokenizer->get_token() != VT::TK_CONSTANT ||
                        tokenizer->get_token_constant().get_type() != Variant::STRING) {
                        _set_error("Expected string constant with filter.");
                        return false;
                    }
                } else if (tokenizer->get_token() != VT::TK_CONSTANT ||
                           tokenizer->get_token_constant().get_type() != Variant::STRING) {
                    _set_error("Expected \"GLOBAL\" or string constant with filter.");
                    return false;
                }
                info.hint_string = tokenizer->get_token_constant();
                tokenizer->advance();
                return expect_close("Expected \")\" in the hint.");
            }
            if (is_identifier(tokenizer, "MULTILINE")) {
                info.hint = PROPERTY_HINT_MULTILINE_TEXT;
                tokenizer->advance();
                return expect_close("Expected \")\" in the hint.");
            }
            return true; // left for the closing check
        }
        case Variant::COLOR: {
            if (is_identifier(tokenizer, "RGB")) {
                info.hint = PROPERTY_HINT_COLOR_NO_ALPHA;
            } else if (!is_identifier(tokenizer, "RGBA")) {
                _set_error("Color type hint expects RGB or RGBA as hints.");
                return false;
            }
            tokenizer->advance();
            return true;
        }
        case Variant::INT:
        case Variant::REAL: {
            if (p_type == Variant::INT) {
                if (is_identifier(tokenizer, "FLAGS")) {
                    tokenizer->advance();
                    skip_newlines(tokenizer);
                    if (tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
                        static std::atomic<bool> warned{false}; // parsers run on several threads
                        if (!warned.exchange(true)) {
                            _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                                             "This method has been deprecated and will be removed in the future.",
                                             "Exporting bit flags hint requires string constants.",
                                             ERR_HANDLER_WARNING);
                        }
                        return true;
                    }
                    if (tokenizer->get_token() != VT::TK_COMMA) {
                        _set_error("Expected \",\" in the bit flags hint.");
                        return false;
                    }
                    tokenizer->advance();
                    skip_newlines(tokenizer);
                    info.hint = PROPERTY_HINT_FLAGS;
                    if (!read_string_list(tokenizer, info.hint_string,
                                          "Expected a string constant in the named bit flags hint.",
                                          "Expected \")\" or \",\" in the named bit flags hint.", error_text)) {
                        _set_error(error_text);
                        return false;
                    }
                    return true;
                }
                static const struct {
                    const char *name;
                    PropertyHint hint;
                    const char *message;
                } layers[] = {
                    {"LAYERS_2D_RENDER", PROPERTY_HINT_LAYERS_2D_RENDER, "Expected \")\" in the layers 2D render hint."},
                    {"LAYERS_2D_PHYSICS", PROPERTY_HINT_LAYERS_2D_PHYSICS, "Expected \")\" in the layers 2D physics hint."},
                    {"LAYERS_2D_NAVIGATION", PROPERTY_HINT_LAYERS_2D_NAVIGATION,
                     "Expected \")\" in the layers 2D navigation hint."},
                    {"LAYERS_3D_RENDER", PROPERTY_HINT_LAYERS_3D_RENDER, "Expected \")\" in the layers 3D render hint."},
                    {"LAYERS_3D_PHYSICS", PROPERTY_HINT_LAYERS_3D_PHYSICS, "Expected \")\" in the layers 3D physics hint."},
                    {"LAYERS_3D_NAVIGATION", PROPERTY_HINT_LAYERS_3D_NAVIGATION,
                     "Expected \")\" in the layers 3D navigation hint."},
                };
                for (const auto &layer : layers) {
                    if (is_identifier(tokenizer, layer.name)) {
                        info.hint = layer.hint;
                        tokenizer->advance();
                        return expect_close(layer.message);
                    }
                }
                if (tokenizer->get_token() == VT::TK_CONSTANT &&
                    tokenizer->get_token_constant().get_type() == Variant::STRING) {
                    info.hint = PROPERTY_HINT_ENUM;
                    if (!read_string_list(tokenizer, info.hint_string,
                                          "Expected a string constant in the enumeration hint.",
                                          "Expected \")\" or \",\" in the enumeration hint.", error_text)) {
                        _set_error(error_text);
                        return false;
                    }
                    return true;
                }
            }
            if (is_identifier(tokenizer, "EASE")) {
                info.hint = PROPERTY_HINT_EXP_EASING;
                tokenizer->advance();
                return expect_close("Expected \")\" in the hint.");
            }
            bool exponential = false;
            if (is_identifier(tokenizer, "EXP")) {
                exponential = true;
                info.hint = PROPERTY_HINT_EXP_RANGE;
                tokenizer->advance();
                skip_newlines(tokenizer);
                if (tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
                    return true;
                }
                if (tokenizer->get_token() != VT::TK_COMMA) {
                    _set_error("Expected \")\" or \",\" in the exponential range hint.");
                    return false;
                }
                tokenizer->advance();
                skip_newlines(tokenizer);
            } else {
                info.hint = PROPERTY_HINT_RANGE;
            }
            return _parse_export_range(exponential, info.hint_string);
        }
        default:
            _set_error("Type \"" + Variant::get_type_name(p_type) + "\" can't take hints.");
            return false;
    }
}

bool VXScriptParser::_parse_export(ClassNode *p_class) {
    tokenizer->advance();
    if (tokenizer->get_token() == VT::TK_LEFT_PAREN) {
        tokenizer->advance();
        skip_newlines(tokenizer);
        parenthesis_depth++;

        bool is_typed_array = false;
        String element_prefix;
        while (tokenizer->get_token() == VT::TK_BUILT_IN_TYPE && tokenizer->get_token_type() == Variant::ARRAY &&
               tokenizer->get_token(1) == VT::TK_COMMA) {
            tokenizer->advance(2);
            if (is_typed_array) {
                element_prefix += itos(Variant::ARRAY) + ":";
            }
            is_typed_array = true;
        }

        if (tokenizer->get_token() == VT::TK_BUILT_IN_TYPE) {
            Variant::Type type = tokenizer->get_token_type();
            if (type == Variant::NIL) {
                _set_error("Can't export null type.");
                return false;
            }
            if (type == Variant::OBJECT) {
                _set_error("Can't export raw object type.");
                return false;
            }
            current_export.type = type;
            current_export.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
            tokenizer->advance();
            skip_newlines(tokenizer);
            if (tokenizer->get_token() == VT::TK_COMMA) {
                tokenizer->advance();
                skip_newlines(tokenizer);
                if (!_parse_export_type_hint(p_class, type)) {
                    return false;
                }
                skip_newlines(tokenizer);
            }
        } else {
            parenthesis_depth++;
            Node *subexpr = _parse_and_reduce_expression(p_class, true, true);
            parenthesis_depth--;
            if (!subexpr) {
                if (cursor_found) {
                    _recover_from_cursor();
                    return !has_error;
                }
                return false;
            }
            // An engine class: a class value from the language's globals, or its bare name when no
            // language is registered.
            StringName engine_class;
            if (subexpr->type == Node::TYPE_IDENTIFIER &&
                ClassDB::class_exists(static_cast<IdentifierNode *>(subexpr)->name)) {
                engine_class = static_cast<IdentifierNode *>(subexpr)->name;
            } else if (subexpr->type == Node::TYPE_CONSTANT &&
                       Object::cast_to<VXScriptNativeClass>(static_cast<ConstantNode *>(subexpr)->value)) {
                engine_class =
                    Object::cast_to<VXScriptNativeClass>(static_cast<ConstantNode *>(subexpr)->value)->get_name();
            } else if (subexpr->type != Node::TYPE_CONSTANT) {
                _set_error("Expected a constant expression.");
                return false;
            }
            const Variant value = engine_class == StringName() ? static_cast<ConstantNode *>(subexpr)->value : Variant();
            if (engine_class != StringName()) {
                if (!is_resource_class(engine_class)) {
                    _set_error("The export hint isn't a resource type.");
                    return false;
                }
                current_export.type = Variant::OBJECT;
                current_export.hint = PROPERTY_HINT_RESOURCE_TYPE;
                current_export.hint_string = engine_class;
                current_export.class_name = engine_class;
                current_export.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
            } else if (value.get_type() == Variant::OBJECT) {
                _set_error("The export hint isn't a resource type.");
                return false;
            } else if (value.get_type() == Variant::DICTIONARY) {
                current_export.type = Variant::INT;
                current_export.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
                bool flags = false;
                if (tokenizer->get_token() == VT::TK_COMMA) {
                    tokenizer->advance();
                    skip_newlines(tokenizer);
                    if (!is_identifier(tokenizer, "FLAGS")) {
                        _set_error("Expected \"FLAGS\" after comma.");
                        return false;
                    }
                    tokenizer->advance();
                    skip_newlines(tokenizer);
                    flags = true;
                }
                current_export.hint = flags ? PROPERTY_HINT_FLAGS : PROPERTY_HINT_ENUM;
                Dictionary enum_values = value;
                Array keys = enum_values.keys();
                String hint;
                for (int i = 0; i < keys.size(); i++) {
                    const Variant &entry = enum_values[keys[i]];
                    if (entry.get_type() != Variant::INT) {
                        continue;
                    }
                    if (!hint.empty()) {
                        hint += ",";
                    }
                    hint += String(keys[i]).capitalize().xml_escape();
                    if (!flags) {
                        hint += ":" + String(entry).xml_escape();
                    }
                }
                current_export.hint_string = hint;
            } else {
                _set_error("Expected type for export.");
                return false;
            }
        }

        if (tokenizer->get_token() != VT::TK_RIGHT_PAREN) {
            _set_error("Expected \")\" or \",\" after the export hint.");
            return false;
        }
        tokenizer->advance();
        parenthesis_depth--;

        if (is_typed_array) {
            element_prefix += itos(current_export.type);
            if (current_export.hint) {
                element_prefix += "/" + itos(current_export.hint);
            }
            current_export.hint_string = element_prefix + ":" + current_export.hint_string;
            current_export.hint = PROPERTY_HINT_ELEMENT_TYPE;
            current_export.type = Variant::ARRAY;
        }
    }

    switch (tokenizer->get_token()) {
        case VT::TK_VAR:
        case VT::TK_ONREADY:
        case VT::TK_REMOTE:
        case VT::TK_MASTER:
        case VT::TK_PUPPET:
        case VT::TK_SLAVE:
        case VT::TK_SYNC:
        case VT::TK_REMOTESYNC:
        case VT::TK_MASTERSYNC:
        case VT::TK_PUPPETSYNC:
            return true;
        default:
            _set_error("Expected \"var\", \"onready\", \"remote\", \"master\", \"puppet\", \"sync\", \"remotesync\", "
                       "\"mastersync\", \"puppetsync\".");
            return false;
    }
}

bool VXScriptParser::_parse_constant(ClassNode *p_class) {
    tokenizer->advance();
    if (!tokenizer->can_token_be_name(0, true)) {
        _set_error("Expected an identifier for the constant.");
        return false;
    }
    StringName name = tokenizer->get_token_literal();
    int line = tokenizer->get_token_line();
    String duplicate;
    if (!check_class_level_name(p_class, name, DECLARE_CONSTANT, duplicate)) {
        _set_error(duplicate);
        return false;
    }
    tokenizer->advance();

    DataType type;
    if (tokenizer->get_token() == VT::TK_COLON) {
        if (tokenizer->get_token(1) == VT::TK_EQUAL) {
            type.infer_type = true;
            tokenizer->advance();
        } else if (!_parse_type(type)) {
            if (!has_error) {
                _set_error("Expected a type for the class constant.");
            }
            return false;
        }
    }
    if (tokenizer->get_token() != VT::TK_EQUAL) {
        _set_error("Constants must be assigned immediately.");
        return false;
    }
    tokenizer->advance();

    Node *subexpr = _parse_and_reduce_expression(p_class, true, true);
    if (!subexpr) {
        if (cursor_found) {
            _recover_from_cursor();
            return !has_error;
        }
        return false;
    }
    if (subexpr->type != Node::TYPE_CONSTANT) {
        _set_error("Expected a constant expression.", line);
        return false;
    }
    subexpr->line = line;
    ClassNode::Constant constant;
    constant.expression = subexpr;
    constant.type = type;
    p_class->constants.insert(name, constant);

    if (!_end_statement()) {
        _set_end_statement_error("const");
        return false;
    }
    return true;
}

bool VXScriptParser::_parse_enum(ClassNode *p_class) {
    int enum_line = tokenizer->get_token_line();
    tokenizer->advance();
    StringName enum_name;
    String duplicate;
    if (tokenizer->can_token_be_name(0, true)) {
        enum_name = tokenizer->get_token_literal();
        if (!check_class_level_name(p_class, enum_name, DECLARE_ENUM, duplicate)) {
            _set_error(duplicate);
            return false;
        }
        tokenizer->advance();
    }
    if (tokenizer->get_token() != VT::TK_LEFT_BRACE) {
        _set_error("Expected \"{\" in the enum declaration.");
        return false;
    }
    tokenizer->advance();

    int64_t current = -1;
    Dictionary enum_dict;
    bool recovered = false;
    while (true) {
        skip_newlines(tokenizer);
        if (tokenizer->get_token() == VT::TK_RIGHT_BRACE) {
            tokenizer->advance();
            break;
        }
        if (!tokenizer->can_token_be_name(0, true)) {
            if (tokenizer->get_token() == VT::TK_EOF) {
                _set_error("Unexpected end of file.");
            } else {
                _set_error(String("Unexpected ") + VT::get_token_name(tokenizer->get_token()) +
                           ", expected an identifier.");
            }
            return false;
        }
        StringName entry = tokenizer->get_token_literal();
        tokenizer->advance();

        ConstantNode *value_node;
        if (tokenizer->get_token() == VT::TK_EQUAL) {
            tokenizer->advance();
            Node *subexpr = _parse_and_reduce_expression(p_class, true, true);
            if (!subexpr) {
                if (cursor_found) {
                    _recover_from_cursor();
                    recovered = true;
                    break;
                }
                return false;
            }
            if (subexpr->type != Node::TYPE_CONSTANT) {
                _set_error("Expected a constant expression.");
                return false;
            }
            value_node = static_cast<ConstantNode *>(subexpr);
            if (value_node->value.get_type() != Variant::INT) {
                _set_error("Expected an integer value for \"enum\".");
                return false;
            }
            current = value_node->value;
        } else {
            current++;
            value_node = _make_constant(current);
        }

        if (tokenizer->get_token() == VT::TK_COMMA) {
            tokenizer->advance();
        } else if (tokenizer->can_token_be_name(0, true)) {
            _set_error("Unexpected identifier.");
            return false;
        }

        if (enum_name == StringName()) {
            if (!check_class_level_name(p_class, entry, DECLARE_ENUM, duplicate)) {
                _set_error(duplicate);
                return false;
            }
            ClassNode::Constant constant;
            constant.expression = value_node;
            constant.type.has_type = true;
            constant.type.kind = DataType::BUILTIN;
            constant.type.builtin_type = Variant::INT;
            p_class->constants.insert(entry, constant);
        } else {
            enum_dict[entry] = current;
        }
    }

    if (enum_name != StringName()) {
        ConstantNode *dict_node = _make_constant(enum_dict);
        dict_node->line = enum_line;
        ClassNode::Constant constant;
        constant.expression = dict_node;
        constant.type = dict_node->datatype;
        p_class->constants.insert(enum_name, constant);
    }
    if (recovered) {
        return !has_error;
    }
    if (!_end_statement()) {
        _set_end_statement_error("enum");
        return false;
    }
    return true;
}

// -- Inheritance ----------------------------------------------------------------------------------

void VXScriptParser::_set_first_error(const String &p_error, int p_line) {
    if (!has_error) {
        _set_error(p_error, p_line);
    }
}

// Steps r_base from a compiled script to its base: the base script, or its engine class.
void VXScriptParser::_script_base_type(VXScript *p_script, DataType &r_base) {
    const bool meta = r_base.is_meta_type;
    DataType next;
    next.has_type = true;
    next.is_meta_type = meta;
    if (p_script->base_script.is_valid()) {
        next.kind = DataType::VXSCRIPT;
        next.script_type = Ref<Script>(p_script->base_script.ptr());
    } else {
        next.kind = DataType::NATIVE;
        next.native_type = p_script->get_instance_base_type();
        next.has_type = next.native_type != StringName();
    }
    r_base = next;
}

bool VXScriptParser::_find_base_type(ClassNode *p_class, DataType &r_base) {
    const int line = p_class->line;
    const Vector<StringName> &names = p_class->extends_names;
    if (!p_class->has_extends) {
        r_base.has_type = true;
        r_base.kind = DataType::NATIVE;
        r_base.native_type = "Reference";
        return true;
    }

    VXScript *script = nullptr;
    if (p_class->extends_path != StringName()) {
        String path = p_class->extends_path;
        if (!path.is_abs_path()) {
            if (base_path.empty() || !base_path.is_abs_path()) {
                _set_first_error("Couldn't resolve relative path for the parent class: " + path, line);
                return false;
            }
            path = base_path.plus_file(path).simplify_path();
        }
        bool in_load = false;
        Ref<Script> loaded = load_script(path, &in_load);
        if (in_load) {
            _set_first_error("Cyclic inheritance: the base class " + path + " extends this script.", line);
            return false;
        }
        script = as_vxscript(loaded);
        if (!script) {
            _set_first_error("Couldn't load the base class: " + path, line);
            return false;
        }
        if (!script->can_instance()) {
            _set_first_error("Script isn't fully loaded (cyclic preload?): " + path, line);
            return false;
        }
        for (int i = 0; i < names.size(); i++) {
            const Map<StringName, Ref<VXScript>>::Element *E = script->subclasses.find(names[i]);
            if (!E || E->get().is_null()) {
                _set_first_error("Couldn't find the subclass: " + String(names[i]), line);
                return false;
            }
            script = E->get().ptr();
        }
        r_base = vxscript_type(script);
        return true;
    }

    if (names.empty()) {
        _set_first_error("Parser bug: undecidable inheritance.", line);
        ERR_FAIL_V(false);
    }

    StringName base = names[0];
    int next = 1;
    ClassNode *p = p_class->outer_class;
    Ref<Script> held; // keeps a script loaded by name alive until the base type holds it
    if (ScriptRegistry::is_global_class(base)) {
        held = load_script(ScriptRegistry::get_global_class_path(base));
        script = as_vxscript(held);
        if (!script || !script->can_instance()) {
            _set_first_error("The class \"" + String(base) +
                                     "\" couldn't be fully loaded (script error or cyclic dependency).",
                             line);
            return false;
        }
        p = nullptr;
    } else {
        const String autoload = _autoload_path(base);
        if (!autoload.empty()) {
            held = load_script(autoload);
            script = as_vxscript(held);
            if (!script || !script->can_instance()) {
                _set_first_error("Class '" + String(base) +
                                         "' could not be fully loaded (script error or cyclic inheritance).",
                                 line);
                return false;
            }
            p = nullptr;
        }
    }

    // Classes of this file, from the enclosing class outward: each one's inner classes, then its
    // constants.
    while (p && !script) {
        ClassNode *found = nullptr;
        for (int i = 0; i < p->subclasses.size(); i++) {
            if (p->subclasses[i]->name == base) {
                found = p->subclasses[i];
                break;
            }
        }
        if (found) {
            for (ClassNode *walk = found; walk;) {
                if (walk == p_class) {
                    _set_first_error("Cyclic inheritance.", line);
                    return false;
                }
                walk = walk->base_type.has_type && walk->base_type.kind == DataType::CLASS ? walk->base_type.class_type
                                                                                           : nullptr;
            }
            if (next < names.size()) {
                base = names[next++];
                p = found;
                continue;
            }
            r_base.has_type = true;
            r_base.kind = DataType::CLASS;
            r_base.class_type = found;
            return true;
        }
        const Map<StringName, ClassNode::Constant>::Element *c = p->constants.find(base);
        if (c) {
            if (!c->get().expression || c->get().expression->type != Node::TYPE_CONSTANT) {
                _set_first_error("Couldn't resolve the constant \"" + String(base) + "\".", line);
                return false;
            }
            Object *value = static_cast<ConstantNode *>(c->get().expression)->value;
            script = Object::cast_to<VXScript>(value);
            if (!script) {
                _set_first_error("Constant isn't a class: " + String(base), line);
                return false;
            }
            break;
        }
        p = p->outer_class;
    }

    if (!script) {
        if (names.size() > 1) {
            _set_first_error("Invalid inheritance (unknown class + subclasses).", line);
            return false;
        }
        // Only engine classes among the language's globals make a base: a global value such as PI
        // or an autoload instance is no class.
        if (!ClassDB::class_exists(base) && !ClassDB::class_exists("_" + String(base))) {
            _set_first_error("Unknown class: \"" + String(base) + "\"", line);
            return false;
        }
        r_base.has_type = true;
        r_base.kind = DataType::NATIVE;
        r_base.native_type = base;
        return true;
    }

    // The rest of the names: inner classes of the script, or constants holding scripts.
    String subpath = base;
    for (int i = next; i < names.size(); i++) {
        const StringName &n = names[i];
        subpath += "." + String(n);
        const Map<StringName, Ref<VXScript>>::Element *E = script->subclasses.find(n);
        if (E) {
            script = E->get().ptr();
        } else if (script->constant_map.has(n)) {
            script = Object::cast_to<VXScript>(script->constant_map[n].operator Object *());
            if (!script) {
                _set_first_error("Constant isn't a class: " + subpath, line);
                return false;
            }
        } else {
            _set_first_error("Couldn't find the subclass: " + subpath, line);
            return false;
        }
    }
    if (!script) {
        _set_first_error("Couldn't determine inheritance.", line);
        return false;
    }
    r_base = vxscript_type(script);
    return true;
}

void VXScriptParser::_determine_inheritance(ClassNode *p_class, bool p_recursive) {
    if (!p_class->base_type.has_type) {
        DataType base;
        if (!_find_base_type(p_class, base)) {
            return;
        }
        p_class->base_type = base;
    }
    if (p_recursive) {
        for (int i = 0; i < p_class->subclasses.size(); i++) {
            _determine_inheritance(p_class->subclasses[i], true);
            if (has_error) {
                return;
            }
        }
    }
}

// -- Types: resolution and compatibility ----------------------------------------------------------

VXScriptParser::DataType VXScriptParser::_resolve_type(const DataType &p_source, int p_line) {
    if (!p_source.has_type || p_source.kind != DataType::UNRESOLVED) {
        return p_source;
    }
    Vector<String> names = String(p_source.native_type).split(".", false);
    DataType result;
    result.has_type = true;
    for (int k = 0; k < names.size(); k++) {
        const StringName id = names[k];
        DataType base = result;
        bool found = false;
        bool search_classes = false;
        ClassNode *p = nullptr;

        if (k == 0) {
            if (ScriptRegistry::is_global_class(id)) {
                const String path = ScriptRegistry::get_global_class_path(id);
                if (path == self_path) {
                    result = DataType();
                    result.has_type = true;
                    result.kind = DataType::CLASS;
                    result.class_type = static_cast<ClassNode *>(head);
                    continue;
                }
                bool in_load = false;
                Ref<Script> scr = load_script(path, &in_load);
                VXScript *vx = as_vxscript(scr);
                if (in_load || (vx && !vx->can_instance())) {
                    _set_first_error("The class \"" + String(id) +
                                             "\" couldn't be fully loaded (script error or cyclic dependency).",
                                     p_line);
                    return DataType();
                }
                if (scr.is_null()) {
                    _set_first_error("The class \"" + String(id) +
                                             "\" was found in global scope, but its script couldn't be loaded.",
                                     p_line);
                    return DataType();
                }
                result = script_value_type(scr.ptr());
                continue;
            }
            const String autoload = _autoload_path(id);
            if (!autoload.empty()) {
                bool in_load = false;
                Ref<Script> scr = load_script(autoload, &in_load);
                VXScript *vx = as_vxscript(scr);
                if (in_load || (vx && !vx->can_instance())) {
                    _set_first_error("Class '" + String(id) +
                                             "' could not be fully loaded (script error or cyclic inheritance).",
                                     p_line);
                    return DataType();
                }
                if (scr.is_null()) {
                    _set_first_error("Couldn't fully load singleton script '" + String(id) +
                                             "' (possible cyclic reference or parse error).",
                                     p_line);
                    return DataType();
                }
                result = script_value_type(scr.ptr());
                continue;
            }
            p = current_class;
            search_classes = true;
        } else if (base.kind == DataType::CLASS && base.class_type) {
            p = base.class_type;
            search_classes = true;
        }

        // Classes of this file: constants, then the classes around, then the parent class nodes.
        DataType script_base = base;
        bool search_scripts = !search_classes &&
                              (base.kind == DataType::SCRIPT || base.kind == DataType::VXSCRIPT);
        while (search_classes && p && !found) {
            const Map<StringName, ClassNode::Constant>::Element *c = p->constants.find(id);
            if (c) {
                if (!c->get().expression || c->get().expression->type != Node::TYPE_CONSTANT) {
                    _set_first_error("Parser bug: unresolved constant.", p_line);
                    ERR_FAIL_V(result);
                }
                Script *scr = Object::cast_to<Script>(static_cast<ConstantNode *>(c->get().expression)->value);
                if (scr) {
                    result = script_value_type(scr);
                    found = true;
                }
                break;
            }
            for (ClassNode *q = p; q && !found; q = q->outer_class) {
                if (q->name == id) {
                    result = DataType();
                    result.has_type = true;
                    result.kind = DataType::CLASS;
                    result.class_type = q;
                    found = true;
                    break;
                }
                for (int i = 0; i < q->subclasses.size(); i++) {
                    if (q->subclasses[i] != p && q->subclasses[i]->name == id) {
                        result = DataType();
                        result.has_type = true;
                        result.kind = DataType::CLASS;
                        result.class_type = q->subclasses[i];
                        found = true;
                        break;
                    }
                }
            }
            if (found) {
                break;
            }
            if (p->base_type.has_type && p->base_type.kind == DataType::CLASS) {
                p = p->base_type.class_type;
            } else {
                script_base = p->base_type;
                search_scripts = script_base.has_type &&
                                 (script_base.kind == DataType::SCRIPT || script_base.kind == DataType::VXSCRIPT);
                break;
            }
        }

        // Scripts: each one's constants, up its base chain.
        if (!found && search_scripts) {
            Ref<Script> scr = script_base.script_type;
            ERR_FAIL_COND_V(scr.is_null(), result);
            for (; scr.is_valid(); scr = scr->get_base_script()) {
                Map<StringName, Variant> constants;
                scr->fill_constant_map(constants);
                const Map<StringName, Variant>::Element *E = constants.find(id);
                if (E) {
                    Script *value = Object::cast_to<Script>(E->get().operator Object *());
                    if (value) {
                        result = script_value_type(value);
                        found = true;
                    }
                    break;
                }
            }
        }

        if (!found) {
            _set_first_error("The identifier \"" + String(id) +
                                     "\" isn't a valid type (not a script or class), or couldn't be found on base \"" +
                                     (k == 0 ? String("self") : result.to_string()) + "\".",
                             p_line);
            return DataType();
        }
    }
    return result;
}

bool VXScriptParser::_is_type_compatible(const DataType &p_container, const DataType &p_expression,
                                         bool p_allow_implicit_conversion) const {
    if (!p_container.has_type || !p_expression.has_type) {
        return true;
    }
    ERR_FAIL_COND_V(p_container.kind == DataType::UNRESOLVED, false);
    ERR_FAIL_COND_V(p_expression.kind == DataType::UNRESOLVED, false);

    if (p_container.kind == DataType::BUILTIN && p_expression.kind == DataType::BUILTIN) {
        if (p_container.builtin_type == p_expression.builtin_type) {
            return true;
        }
        if (!p_allow_implicit_conversion) {
            return false;
        }
        if (p_container.builtin_type == Variant::NIL) {
            return true;
        }
        if (p_expression.builtin_type == Variant::NIL) {
            return p_container.builtin_type == Variant::OBJECT;
        }
        return Variant::can_convert_strict(p_expression.builtin_type, p_container.builtin_type);
    }
    if (p_container.kind == DataType::BUILTIN) {
        return p_container.builtin_type == Variant::OBJECT;
    }
    if (p_expression.kind == DataType::BUILTIN) {
        return p_expression.builtin_type == Variant::NIL;
    }

    // The value as an engine class, a script and a class node of this file.
    StringName native;
    Script *script = nullptr;
    ClassNode *klass = nullptr;
    switch (p_expression.kind) {
        case DataType::NATIVE:
            if (p_container.kind != DataType::NATIVE) {
                return false;
            }
            native = p_expression.is_meta_type ? StringName("VXScriptNativeClass") : p_expression.native_type;
            break;
        case DataType::SCRIPT:
        case DataType::VXSCRIPT:
            if (p_container.kind == DataType::CLASS) {
                return false;
            }
            if (p_expression.is_meta_type) {
                native = p_expression.script_type.is_valid() ? StringName(p_expression.script_type->get_class_name())
                                                             : StringName();
            } else {
                script = p_expression.script_type.ptr();
                native = script ? script->get_instance_base_type() : p_expression.native_type;
            }
            break;
        case DataType::CLASS:
            if (p_expression.is_meta_type) {
                native = "VXScript";
            } else {
                klass = p_expression.class_type;
                ClassNode *c = klass;
                while (c && c->base_type.kind == DataType::CLASS) {
                    c = c->base_type.class_type;
                }
                if (c) {
                    native = c->base_type.native_type;
                    script = c->base_type.script_type.ptr();
                }
            }
            break;
        default:
            break;
    }
    if (!ClassDB::class_exists(native)) {
        native = "_" + String(native);
    }

    switch (p_container.kind) {
        case DataType::NATIVE: {
            if (p_container.is_meta_type) {
                return ClassDB::is_parent_class(native, "VXScriptNativeClass");
            }
            StringName target = p_container.native_type;
            if (!ClassDB::class_exists(target)) {
                target = "_" + String(target);
            }
            return native == target || ClassDB::is_parent_class(native, target);
        }
        case DataType::SCRIPT:
        case DataType::VXSCRIPT: {
            if (p_container.is_meta_type) {
                return ClassDB::is_parent_class(native, "VXScript");
            }
            if (klass == head && p_container.script_type.is_valid() && p_container.script_type->get_path() == self_path &&
                !self_path.empty()) {
                return true; // this very file, typed by its global name from outside
            }
            for (Ref<Script> s = script ? Ref<Script>(script) : Ref<Script>(); s.is_valid(); s = s->get_base_script()) {
                if (s == p_container.script_type) {
                    return true;
                }
            }
            return false;
        }
        case DataType::CLASS: {
            if (p_container.is_meta_type) {
                return ClassDB::is_parent_class(native, "VXScript");
            }
            if (p_container.class_type == head && script && script->get_path() == self_path && !self_path.empty()) {
                return true;
            }
            for (ClassNode *c = klass; c;) {
                if (c == p_container.class_type) {
                    return true;
                }
                c = c->base_type.kind == DataType::CLASS ? c->base_type.class_type : nullptr;
            }
            return false;
        }
        default:
            return false;
    }
}

VXScriptParser::DataType VXScriptParser::_type_from_vxtype(const VXScriptDataType &p_type) {
    DataType result;
    if (!p_type.has_type) {
        return result;
    }
    result.has_type = true;
    result.builtin_type = p_type.builtin_type;
    result.native_type = p_type.native_type;
    if (p_type.script_type) {
        result.script_type = Ref<Script>(p_type.script_type);
    }
    switch (p_type.kind) {
        case VXScriptDataType::BUILTIN:
            result.kind = DataType::BUILTIN;
            break;
        case VXScriptDataType::NATIVE:
            result.kind = DataType::NATIVE;
            break;
        case VXScriptDataType::SCRIPT:
            result.kind = DataType::SCRIPT;
            break;
        case VXScriptDataType::VXSCRIPT:
            result.kind = DataType::VXSCRIPT;
            break;
        case VXScriptDataType::UNINITIALIZED:
            ERR_PRINT("Uninitialized datatype. Please report a bug.");
            result.kind = DataType::UNRESOLVED;
            break;
    }
    return result;
}

VXScriptParser::DataType VXScriptParser::_type_from_property(const PropertyInfo &p_property, bool p_nil_is_variant) {
    DataType result;
    result.has_type = true;
    if (p_property.type == Variant::NIL) {
        if (p_nil_is_variant || (p_property.usage & PROPERTY_USAGE_NIL_IS_VARIANT)) {
            return DataType();
        }
        result.kind = DataType::BUILTIN;
        return result;
    }
    if (p_property.type == Variant::OBJECT) {
        result.kind = DataType::NATIVE;
        result.builtin_type = Variant::OBJECT;
        result.native_type = p_property.class_name == StringName() ? StringName("Object") : p_property.class_name;
        return result;
    }
    result.kind = DataType::BUILTIN;
    result.builtin_type = p_property.type;
    return result;
}

// -- Types: expressions ---------------------------------------------------------------------------

static Variant::Operator variant_operator_for(ON::Operator p_op) {
    switch (p_op) {
        case ON::OP_ASSIGN_ADD: return Variant::OP_ADD;
        case ON::OP_ASSIGN_SUBTRACT: return Variant::OP_SUBTRACT;
        case ON::OP_ASSIGN_MULTIPLY: return Variant::OP_MULTIPLY;
        case ON::OP_ASSIGN_DIVIDE: return Variant::OP_DIVIDE;
        case ON::OP_ASSIGN_MODULE: return Variant::OP_MODULE;
        case ON::OP_ASSIGN_SHIFT_LEFT: return Variant::OP_SHIFT_LEFT;
        case ON::OP_ASSIGN_SHIFT_RIGHT: return Variant::OP_SHIFT_RIGHT;
        case ON::OP_ASSIGN_BIT_AND: return Variant::OP_BIT_AND;
        case ON::OP_ASSIGN_BIT_OR: return Variant::OP_BIT_OR;
        case ON::OP_ASSIGN_BIT_XOR: return Variant::OP_BIT_XOR;
        default: {
            Variant::Operator vop;
            bool unary;
            return variant_operator_of(p_op, vop, unary) ? vop : Variant::OP_MAX;
        }
    }
}

VXScriptParser::DataType VXScriptParser::_evaluate_operation_type(Variant::Operator p_op, const DataType &p_a,
                                                                  const DataType &p_b, bool &r_valid) const {
    r_valid = true;
    if (!p_a.has_type || !p_b.has_type) {
        return DataType();
    }
    Variant samples[2];
    const DataType *types[2] = {&p_a, &p_b};
    for (int i = 0; i < 2; i++) {
        const DataType &t = *types[i];
        if (t.kind == DataType::BUILTIN && t.builtin_type != Variant::OBJECT) {
            Variant::CallError ce;
            samples[i] = Variant::construct(t.builtin_type, nullptr, 0, ce);
            if (ce.error != Variant::CallError::CALL_OK) {
                r_valid = false;
                return DataType();
            }
        } else {
            Ref<Reference> sample;
            sample.instance();
            samples[i] = Variant(sample.ptr()); // a Reference is held counted by the Variant
        }
    }
    for (int i = 0; i < 2; i++) {
        if (samples[i].get_type() == Variant::INT || samples[i].get_type() == Variant::REAL) {
            bool valid;
            Variant one;
            Variant::evaluate(Variant::OP_ADD, samples[i], 1, one, valid);
            samples[i] = one;
        }
    }
    if (p_a.kind == DataType::BUILTIN && p_a.builtin_type == Variant::STRING &&
        !(p_b.kind == DataType::BUILTIN && p_b.builtin_type == Variant::ARRAY)) {
        samples[0] = "%s";
    }
    Variant result;
    Variant::evaluate(p_op, samples[0], samples[1], result, r_valid);
    if (!r_valid) {
        return DataType();
    }
    return _type_from_variant(result);
}

static VXScriptParser::DataType builtin_type_of(Variant::Type p_type) {
    VXScriptParser::DataType t;
    t.has_type = true;
    t.kind = VXScriptParser::DataType::BUILTIN;
    t.builtin_type = p_type;
    return t;
}

VXScriptParser::DataType VXScriptParser::_reduce_node_type(Node *p_node) {
    const DataType *stored = p_node->get_datatype_ptr();
    if (stored && stored->has_type) {
        return *stored;
    }
    NestingScope nesting(this);
    if (!nesting.ok) {
        return DataType();
    }

    DataType result;
    switch (p_node->type) {
        case Node::TYPE_IDENTIFIER: {
            IdentifierNode *id = static_cast<IdentifierNode *>(p_node);
            if (id->declaring_block) {
                const Map<StringName, LocalVarNode *>::Element *e = id->declaring_block->variables.find(id->name);
                if (e) {
                    result = e->get()->datatype;
                }
                break;
            }
            if (id->name == StringName("#match_value")) {
                break;
            }
            bool is_argument = false;
            if (current_function) {
                for (int i = 0; i < current_function->arguments.size(); i++) {
                    if (current_function->arguments[i] == id->name) {
                        result = current_function->argument_types[i];
                        is_argument = true;
                        break;
                    }
                }
            }
            if (!is_argument) {
                result = _find_identifier_type(nullptr, id->name, id->line, false);
            }
        } break;
        case Node::TYPE_TYPE:
            result = builtin_type_of(static_cast<TypeNode *>(p_node)->value_type);
            result.is_meta_type = true;
            break;
        case Node::TYPE_CONSTANT:
            result = _type_from_variant(static_cast<ConstantNode *>(p_node)->value);
            break;
        case Node::TYPE_ARRAY:
            result = builtin_type_of(Variant::ARRAY);
            break;
        case Node::TYPE_DICTIONARY:
            result = builtin_type_of(Variant::DICTIONARY);
            break;
        case Node::TYPE_SELF:
            result.has_type = true;
            result.is_constant = true;
            result.kind = DataType::CLASS;
            result.class_type = current_class;
            break;
        case Node::TYPE_OPERATOR:
            result = _reduce_operator_type(static_cast<OperatorNode *>(p_node));
            break;
        case Node::TYPE_CAST: {
            CastNode *cn = static_cast<CastNode *>(p_node);
            DataType source = _reduce_node_type(cn->source);
            cn->cast_type = _resolve_type(cn->cast_type, cn->line);
            if (source.has_type && cn->cast_type.has_type) {
                bool possible;
                bool target_builtin = cn->cast_type.kind == DataType::BUILTIN;
                bool source_builtin = source.kind == DataType::BUILTIN;
                if (target_builtin && source_builtin) {
                    possible = Variant::can_convert(source.builtin_type, cn->cast_type.builtin_type);
                } else if (!target_builtin && !source_builtin) {
                    possible = _is_type_compatible(cn->cast_type, source) || _is_type_compatible(source, cn->cast_type);
                } else {
                    possible = false;
                }
                if (!possible) {
                    if (!has_error) {
                        _set_error("Invalid cast. Cannot convert from \"" + source.to_string() + "\" to \"" +
                                       cn->cast_type.to_string() + "\".",
                                   cn->line);
                    }
                    return DataType();
                }
            }
            result = cn->cast_type;
        } break;
        default:
            break;
    }
    if (has_error) {
        return DataType();
    }
    result = _resolve_type(result, p_node->line);
    p_node->set_datatype(result);
    return result;
}

VXScriptParser::DataType VXScriptParser::_reduce_index_type(OperatorNode *p_op) {
    Node *index_node = p_op->arguments[1];
    DataType base = _reduce_node_type(p_op->arguments[0]);
    DataType index = _reduce_node_type(index_node);
    if (has_error || !base.has_type) {
        return DataType();
    }
    String base_text = base.to_string();
    DataType result;
    if (index.has_type) {
        if (base.kind != DataType::BUILTIN) {
            if (index.kind == DataType::BUILTIN && index.builtin_type == Variant::STRING) {
                return DataType();
            }
            _set_error("Only strings can be used as an index in the base type \"" + base_text + "\".", p_op->line);
            return DataType();
        }
        bool accepted = true;
        if (index.kind == DataType::BUILTIN) {
            Variant::Type it = index.builtin_type;
            bool number = it == Variant::INT || it == Variant::REAL;
            switch (base.builtin_type) {
                case Variant::STRING:
                case Variant::ARRAY:
                case Variant::POOL_BYTE_ARRAY:
                case Variant::POOL_INT_ARRAY:
                case Variant::POOL_REAL_ARRAY:
                case Variant::POOL_STRING_ARRAY:
                case Variant::POOL_VECTOR2_ARRAY:
                case Variant::POOL_VECTOR3_ARRAY:
                case Variant::POOL_COLOR_ARRAY:
                    accepted = number;
                    break;
                case Variant::VECTOR2:
                case Variant::VECTOR3:
                case Variant::TRANSFORM2D:
                case Variant::BASIS:
                case Variant::TRANSFORM:
                    accepted = number || it == Variant::STRING;
                    break;
                case Variant::RECT2:
                case Variant::PLANE:
                case Variant::QUAT:
                case Variant::AABB:
                case Variant::OBJECT:
                    accepted = it == Variant::STRING;
                    break;
                case Variant::COLOR:
                    accepted = it == Variant::INT || it == Variant::STRING;
                    break;
                default:
                    break;
            }
        } else {
            accepted = base.builtin_type == Variant::DICTIONARY;
        }
        if (!accepted) {
            _set_error("Invalid index type (" + index.to_string() + ") for base \"" + base_text + "\".", p_op->line);
            return DataType();
        }
        Variant::Type bt = base.builtin_type;
        bool container = bt == Variant::STRING || bt == Variant::DICTIONARY || bt >= Variant::ARRAY;
        if (index_node->type == Node::TYPE_CONSTANT && !container) {
            Variant::CallError ce;
            Variant sample = Variant::construct(bt, nullptr, 0, ce);
            bool valid = false;
            Variant element = sample.get(static_cast<ConstantNode *>(index_node)->value, &valid);
            if (!valid) {
                _set_error("Can't get index \"" + String(static_cast<ConstantNode *>(index_node)->value) + "\" on base \"" +
                               base_text + "\".",
                           p_op->line);
                return DataType();
            }
            result = _type_from_variant(element);
            result.is_constant = false;
        }
    }
    if (!result.has_type) {
        switch (base.builtin_type) {
            case Variant::STRING:
            case Variant::POOL_STRING_ARRAY:
                return builtin_type_of(Variant::STRING);
            case Variant::VECTOR2:
            case Variant::VECTOR3:
            case Variant::QUAT:
            case Variant::POOL_REAL_ARRAY:
                return builtin_type_of(Variant::REAL);
            case Variant::RECT2:
            case Variant::TRANSFORM2D:
            case Variant::POOL_VECTOR2_ARRAY:
                return builtin_type_of(Variant::VECTOR2);
            case Variant::AABB:
            case Variant::BASIS:
            case Variant::POOL_VECTOR3_ARRAY:
                return builtin_type_of(Variant::VECTOR3);
            case Variant::POOL_BYTE_ARRAY:
            case Variant::POOL_INT_ARRAY:
                return builtin_type_of(Variant::INT);
            case Variant::POOL_COLOR_ARRAY:
                return builtin_type_of(Variant::COLOR);
            case Variant::NIL:
            case Variant::BOOL:
            case Variant::INT:
            case Variant::REAL:
            case Variant::NODE_PATH:
            case Variant::_RID:
                _set_error("Can't index on a value of type \"" + base_text + "\".", p_op->line);
                return DataType();
            default:
                return DataType();
        }
    }
    return result;
}

VXScriptParser::DataType VXScriptParser::_reduce_operator_type(OperatorNode *p_op) {
    switch (p_op->op) {
        case ON::OP_CALL:
        case ON::OP_PARENT_CALL:
            return _reduce_function_call_type(p_op);
        case ON::OP_YIELD: {
            if (p_op->arguments.size() == 2) {
                DataType object = _reduce_node_type(p_op->arguments[0]);
                DataType signal = _reduce_node_type(p_op->arguments[1]);
                if (has_error) {
                    return DataType();
                }
                if (object.has_type && object.kind == DataType::BUILTIN && object.builtin_type != Variant::NIL &&
                    object.builtin_type != Variant::OBJECT) {
                    _set_error("The first argument of \"yield()\" must be an object.", p_op->line);
                } else if (signal.has_type &&
                           (signal.kind != DataType::BUILTIN || signal.builtin_type != Variant::STRING)) {
                    _set_error("The second argument of \"yield()\" must be a string.", p_op->line);
                }
            }
            return DataType();
        }
        case ON::OP_IS:
        case ON::OP_IS_BUILTIN: {
            if (p_op->arguments.size() != 2) {
                _set_error("Parser bug: binary operation without 2 arguments.", p_op->line);
                ERR_FAIL_V(DataType());
            }
            DataType value = _reduce_node_type(p_op->arguments[0]);
            DataType type = _reduce_node_type(p_op->arguments[1]);
            if (has_error) {
                return DataType();
            }
            if (type.has_type) {
                if (!type.is_meta_type &&
                    !(type.kind == DataType::NATIVE && (type.native_type == StringName("Script") ||
                                                        ClassDB::is_parent_class(type.native_type, "Script")))) {
                    _set_error("Invalid \"is\" test: the right operand isn't a type (neither a native type nor a script).",
                               p_op->line);
                    return DataType();
                }
                type.is_meta_type = false;
                if (!_is_type_compatible(type, value) && !_is_type_compatible(value, type)) {
                    if (p_op->op == ON::OP_IS) {
                        _set_error("A value of type \"" + value.to_string() + "\" will never be an instance of \"" +
                                       type.to_string() + "\".",
                                   p_op->line);
                    } else {
                        _set_error("A value of type \"" + value.to_string() + "\" will never be of type \"" +
                                       type.to_string() + "\".",
                                   p_op->line);
                    }
                    return DataType();
                }
            }
            DataType result = builtin_type_of(Variant::BOOL);
            result.is_constant = true;
            return result;
        }
        case ON::OP_INDEX: {
            Node *index = p_op->arguments[1];
            if (index->type == Node::TYPE_CONSTANT &&
                static_cast<ConstantNode *>(index)->value.get_type() == Variant::STRING) {
                IdentifierNode *id = alloc_node<IdentifierNode>();
                id->name = String(static_cast<ConstantNode *>(index)->value);
                id->datatype = static_cast<ConstantNode *>(index)->datatype;
                p_op->arguments.write[1] = id;
                p_op->op = ON::OP_INDEX_NAMED;
                return _reduce_operator_type(p_op);
            }
            return _reduce_index_type(p_op);
        }
        case ON::OP_INDEX_NAMED: {
            if (p_op->arguments.size() != 2) {
                _set_error("Parser bug: named index with invalid arguments.", p_op->line);
                ERR_FAIL_V(DataType());
            }
            if (p_op->arguments[1]->type != Node::TYPE_IDENTIFIER) {
                _set_error("Parser bug: named index without identifier argument.", p_op->line);
                ERR_FAIL_V(DataType());
            }
            DataType base = _reduce_node_type(p_op->arguments[0]);
            const StringName &member = static_cast<IdentifierNode *>(p_op->arguments[1])->name;
            DataType result;
            if (base.has_type) {
                if (base.kind == DataType::BUILTIN) {
                    if (base.builtin_type != Variant::NIL && base.builtin_type != Variant::DICTIONARY) {
                        Variant::CallError ce;
                        Variant sample = Variant::construct(base.builtin_type, nullptr, 0, ce);
                        bool valid = false;
                        Variant value = sample.get(String(member), &valid);
                        if (!valid) {
                            if (!has_error) {
                                _set_error("Can't get index \"" + String(member) + "\" on base \"" + base.to_string() +
                                               "\".",
                                           p_op->line);
                            }
                        } else {
                            result = _type_from_variant(value);
                            result.is_constant = false;
                        }
                    }
                } else {
                    result = _find_identifier_type(&base, member, p_op->line, true);
                }
            }
            return has_error ? DataType() : result;
        }
        case ON::OP_NEGATE:
        case ON::OP_POSITIVE:
        case ON::OP_NOT:
        case ON::OP_BIT_NEGATE: {
            DataType operand = _reduce_node_type(p_op->arguments[0]);
            if (has_error || !operand.has_type) {
                return DataType();
            }
            Variant::Operator vop = variant_operator_for(p_op->op);
            bool valid;
            DataType result = _evaluate_operation_type(vop, operand, operand, valid);
            if (!valid) {
                _set_error("Invalid operand type (\"" + operand.to_string() + "\") to unary operator \"" +
                               Variant::get_operator_name(vop) + "\".",
                           p_op->line, p_op->column);
                return DataType();
            }
            return result;
        }
        case ON::OP_IN:
        case ON::OP_EQUAL:
        case ON::OP_NOT_EQUAL:
        case ON::OP_LESS:
        case ON::OP_LESS_EQUAL:
        case ON::OP_GREATER:
        case ON::OP_GREATER_EQUAL:
        case ON::OP_AND:
        case ON::OP_OR:
        case ON::OP_ADD:
        case ON::OP_SUBTRACT:
        case ON::OP_MULTIPLY:
        case ON::OP_DIVIDE:
        case ON::OP_MODULE:
        case ON::OP_SHIFT_LEFT:
        case ON::OP_SHIFT_RIGHT:
        case ON::OP_BIT_AND:
        case ON::OP_BIT_OR:
        case ON::OP_BIT_XOR: {
            if (p_op->arguments.size() != 2) {
                _set_error("Parser bug: binary operation without 2 arguments.", p_op->line);
                ERR_FAIL_V(DataType());
            }
            DataType left = _reduce_node_type(p_op->arguments[0]);
            DataType right = _reduce_node_type(p_op->arguments[1]);
            if (has_error || !left.has_type || !right.has_type) {
                return DataType();
            }
            Variant::Operator vop = variant_operator_for(p_op->op);
            bool valid;
            DataType result = _evaluate_operation_type(vop, left, right, valid);
            if (!valid) {
                _set_error("Invalid operand types (\"" + left.to_string() + "\" and \"" + right.to_string() +
                               "\") to operator \"" + Variant::get_operator_name(vop) + "\".",
                           p_op->line, p_op->column);
                return DataType();
            }
            return result;
        }
        case ON::OP_TERNARY_IF: {
            if (p_op->arguments.size() != 3) {
                _set_error("Parser bug: ternary operation without 3 arguments.");
                ERR_FAIL_V(DataType());
            }
            DataType if_true = _reduce_node_type(p_op->arguments[1]);
            DataType if_false = _reduce_node_type(p_op->arguments[2]);
            _reduce_node_type(p_op->arguments[0]);
            if (has_error) {
                return DataType();
            }
            if (!if_true.has_type || !if_false.has_type) {
                return if_true;
            }
            if (if_true.kind == if_false.kind && if_true.kind != DataType::UNRESOLVED && if_true == if_false) {
                return if_true;
            }
            if (_is_type_compatible(if_true, if_false)) {
                return if_true;
            }
            if (_is_type_compatible(if_false, if_true)) {
                return if_false;
            }
            return DataType();
        }
        case ON::OP_INIT_ASSIGN:
        case ON::OP_ASSIGN:
        case ON::OP_ASSIGN_ADD:
        case ON::OP_ASSIGN_SUBTRACT:
        case ON::OP_ASSIGN_MULTIPLY:
        case ON::OP_ASSIGN_DIVIDE:
        case ON::OP_ASSIGN_MODULE:
        case ON::OP_ASSIGN_SHIFT_LEFT:
        case ON::OP_ASSIGN_SHIFT_RIGHT:
        case ON::OP_ASSIGN_BIT_AND:
        case ON::OP_ASSIGN_BIT_OR:
        case ON::OP_ASSIGN_BIT_XOR:
            _set_error("Assignment inside an expression isn't allowed (parser bug?).", p_op->line);
            return DataType();
        default:
            _set_error("Parser bug: unhandled operation.", p_op->line);
            ERR_FAIL_V(DataType());
    }
}

VXScriptParser::DataType VXScriptParser::_find_identifier_type(const DataType *p_base_type,
                                                               const StringName &p_identifier, int p_line,
                                                               bool p_is_indexing) {
    if (p_base_type && !p_base_type->has_type) {
        return DataType();
    }
    DataType base;
    if (p_base_type) {
        base = *p_base_type;
    } else {
        base.has_type = true;
        base.is_constant = true;
        base.kind = DataType::CLASS;
        base.class_type = current_class;
    }

    DataType member_type;
    bool is_constant = false;
    if (_get_member_type(base, p_identifier, member_type, &is_constant)) {
        if (!p_base_type && current_function && current_function->is_static && !is_constant) {
            _set_error("Can't access member variable (\"" + String(p_identifier) + "\") from a static function.", p_line);
            return DataType();
        }
        return member_type;
    }
    if (p_base_type || p_is_indexing) {
        return DataType();
    }

    String name = p_identifier;
    if (ClassDB::class_exists(p_identifier) || ClassDB::class_exists("_" + name)) {
        DataType result;
        result.has_type = true;
        result.is_constant = true;
        result.is_meta_type = !(Engine::get_singleton() && (Engine::get_singleton()->has_singleton(p_identifier) ||
                                                          Engine::get_singleton()->has_singleton("_" + name)));
        result.kind = DataType::NATIVE;
        result.native_type = p_identifier;
        return result;
    }

    for (ClassNode *c = current_class; c; c = c->outer_class) {
        if (c->name == p_identifier) {
            DataType result;
            result.has_type = true;
            result.is_constant = true;
            result.is_meta_type = true;
            result.kind = DataType::CLASS;
            result.class_type = c;
            return result;
        }
        const Map<StringName, ClassNode::Constant>::Element *e = c->constants.find(p_identifier);
        if (e) {
            return e->get().type;
        }
        for (int i = 0; i < c->subclasses.size(); i++) {
            if (c->subclasses[i] != current_class && c->subclasses[i]->name == p_identifier) {
                DataType result;
                result.has_type = true;
                result.is_constant = true;
                result.is_meta_type = true;
                result.kind = DataType::CLASS;
                result.class_type = c->subclasses[i];
                return result;
            }
        }
    }

    if (ScriptRegistry::is_global_class(p_identifier)) {
        bool in_load = false;
        Ref<Script> scr = load_script(ScriptRegistry::get_global_class_path(p_identifier), &in_load);
        if (scr.is_null() && !in_load) {
            _set_error("The class \"" + name + "\" was found in global scope, but its script couldn't be loaded.");
            return DataType();
        }
        VXScript *vx = as_vxscript(scr);
        if (in_load || (vx && !vx->can_instance())) {
            _set_error("The class \"" + name + "\" couldn't be fully loaded (script error or cyclic dependency).");
            return DataType();
        }
        DataType result = script_value_type(scr.ptr());
        result.is_constant = true;
        result.is_meta_type = true;
        return result;
    }

    // The language's globals: engine singletons stand for their objects, named integers for their
    // values, autoload singletons for their instances once the scene tree made them.
    VXScriptLanguage *language = VXScriptLanguage::get_singleton();
    const int global = language ? language->get_global_index(p_identifier) : -1;
    bool pending_autoload = false;
    if (global >= 0 && global < language->global_array.size()) {
        // An autoload's global is null until its node is made (while autoload scripts load): its
        // script types it then, below, when that script is ready; autoloads may name each other.
        const Variant &value = language->global_array[global];
        pending_autoload = value.get_type() == Variant::NIL && !_autoload_path(p_identifier).empty();
        if (!pending_autoload) {
            return _type_from_variant(value);
        }
    }
    if (!language) {
        if (Engine::get_singleton() && Engine::get_singleton()->has_singleton(p_identifier)) {
            return _type_from_variant(Variant(Engine::get_singleton()->get_singleton_object(p_identifier)));
        }
        int64_t global_value = 0;
        if (find_global_constant(p_identifier, global_value)) {
            return _type_from_variant(global_value);
        }
    }

    const String autoload = _autoload_path(p_identifier);
    if (!autoload.empty()) {
        bool in_load = false;
        Ref<Script> scr = load_script(autoload, &in_load);
        VXScript *vx = as_vxscript(scr);
        if (in_load || (vx && !vx->can_instance())) {
            if (pending_autoload) {
                return DataType();
            }
            _set_error("Couldn't fully load the singleton script \"" + name +
                               "\" (possible cyclic reference or parse error).",
                       p_line);
            return DataType();
        }
        if (scr.is_valid()) {
            DataType result = script_value_type(scr.ptr());
            result.is_constant = true;
            return result;
        }
    }

    _set_error("The identifier \"" + name + "\" isn't declared in the current scope.", p_line);
    return DataType();
}

bool VXScriptParser::_get_member_type(const DataType &p_base_type, const StringName &p_member,
                                      DataType &r_member_type, bool *r_is_const) {
    DataType base = p_base_type;
    while (base.has_type && base.kind == DataType::CLASS && base.class_type) {
        ClassNode *c = base.class_type;
        const Map<StringName, ClassNode::Constant>::Element *e = c->constants.find(p_member);
        if (e) {
            if (r_is_const) {
                *r_is_const = true;
            }
            r_member_type = e->get().expression ? e->get().expression->get_datatype() : DataType();
            return true;
        }
        if (!base.is_meta_type) {
            for (int i = 0; i < c->members.size(); i++) {
                if (c->members[i].identifier == p_member) {
                    r_member_type = c->members[i].data_type;
                    return true;
                }
            }
        } else {
            for (int i = 0; i < c->subclasses.size(); i++) {
                if (c->subclasses[i]->name == p_member) {
                    DataType result;
                    result.has_type = true;
                    result.is_constant = true;
                    result.is_meta_type = true;
                    result.kind = DataType::CLASS;
                    result.class_type = c->subclasses[i];
                    r_member_type = result;
                    return true;
                }
            }
        }
        base = c->base_type;
    }
    // Compiled scripts of this language: constants, then (on instances) member variables, up the
    // base chain.
    while (base.has_type && base.kind == DataType::VXSCRIPT) {
        VXScript *script = as_vxscript(base.script_type);
        if (!script || !script->can_instance()) {
            return false;
        }
        const Map<StringName, Variant>::Element *c = script->constant_map.find(p_member);
        if (c) {
            if (r_is_const) {
                *r_is_const = true;
            }
            r_member_type = _type_from_variant(c->get());
            return true;
        }
        if (!base.is_meta_type) {
            const Map<StringName, VXScript::MemberSlot>::Element *m = script->member_indices.find(p_member);
            if (m) {
                r_member_type = _type_from_vxtype(m->get().data_type);
                return true;
            }
        }
        _script_base_type(script, base);
    }
    // Scripts of other languages: what their constant maps and property lists say.
    while (base.has_type && base.kind == DataType::SCRIPT) {
        Ref<Script> script = base.script_type;
        if (script.is_null()) {
            return false;
        }
        Map<StringName, Variant> constants;
        script->fill_constant_map(constants);
        const Map<StringName, Variant>::Element *c = constants.find(p_member);
        if (c) {
            if (r_is_const) {
                *r_is_const = true;
            }
            r_member_type = _type_from_variant(c->get());
            return true;
        }
        List<PropertyInfo> properties;
        script->get_script_property_list(&properties);
        for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
            const PropertyInfo &info = E->get();
            if (info.name == String(p_member) && !(info.usage & (PROPERTY_USAGE_GROUP | PROPERTY_USAGE_CATEGORY))) {
                r_member_type = _type_from_property(info, true);
                return true;
            }
        }
        Ref<Script> next = script->get_base_script();
        if (next.is_valid()) {
            base = _type_from_variant(Variant(next.ptr()));
        } else {
            base = DataType();
            base.has_type = true;
            base.kind = DataType::NATIVE;
            base.native_type = script->get_instance_base_type();
            base.has_type = base.native_type != StringName();
        }
    }
    // A script used as a value also answers for the script object itself (its resource class).
    const bool meta_script = p_base_type.is_meta_type &&
                             (p_base_type.kind == DataType::SCRIPT || p_base_type.kind == DataType::VXSCRIPT) &&
                             p_base_type.script_type.is_valid();
    if (base.has_type && base.kind == DataType::NATIVE && base.native_type != StringName()) {
        StringName native = base.native_type;
        if (!ClassDB::class_exists(native)) {
            native = "_" + String(native);
            if (!ClassDB::class_exists(native)) {
                ERR_FAIL_V_MSG(false, "Parser bug: Class \"" + String(native) + "\" not found.");
            }
        }
        if (_get_native_member_type(native, p_member, !base.is_meta_type, r_member_type)) {
            return true;
        }
    }
    return meta_script && _get_native_member_type(p_base_type.script_type->get_class_name(), p_member, true,
                                                   r_member_type);
}

// An engine class's integer constant, or (p_properties) its property, typed by the property's
// getter when it binds one.
bool VXScriptParser::_get_native_member_type(const StringName &p_class, const StringName &p_member,
                                             bool p_properties, DataType &r_member_type) {
    bool valid = false;
    ClassDB::get_integer_constant(p_class, p_member, &valid);
    if (valid) {
        r_member_type = builtin_type_of(Variant::INT);
        r_member_type.is_constant = true;
        return true;
    }
    if (!p_properties) {
        return false;
    }
    List<PropertyInfo> properties;
    ClassDB::get_property_list(p_class, &properties);
    for (const List<PropertyInfo>::Element *p = properties.front(); p; p = p->next()) {
        const PropertyInfo &info = p->get();
        if (info.name != String(p_member) || (info.usage & (PROPERTY_USAGE_GROUP | PROPERTY_USAGE_CATEGORY))) {
            continue;
        }
        const StringName getter = ClassDB::get_property_getter(p_class, p_member);
        if (getter != StringName()) {
            MethodBind *method = ClassDB::get_method(p_class, getter);
            r_member_type = method ? _type_from_property(method->get_return_info(), true) : DataType();
        } else {
            r_member_type = _type_from_property(info, true);
        }
        return true;
    }
    return false;
}

bool VXScriptParser::_get_function_signature(DataType p_base_type, const StringName &p_function,
                                             DataType &r_return_type) {
    DataType base = p_base_type;
    while (base.has_type && base.kind == DataType::CLASS && base.class_type) {
        ClassNode *c = base.class_type;
        for (int i = 0; i < c->static_functions.size(); i++) {
            if (c->static_functions[i]->name == p_function) {
                r_return_type = c->static_functions[i]->get_datatype();
                return true;
            }
        }
        if (!base.is_meta_type) {
            for (int i = 0; i < c->functions.size(); i++) {
                if (c->functions[i]->name == p_function) {
                    r_return_type = c->functions[i]->get_datatype();
                    return true;
                }
            }
        }
        base = c->base_type;
    }
    if (base.has_type && base.kind == DataType::VXSCRIPT) {
        VXScript *script = as_vxscript(base.script_type);
        if (!script || !script->can_instance()) {
            return false;
        }
        for (; script; script = script->base_script_ptr) {
            const Map<StringName, VXScriptFunction *>::Element *E = script->method_map.find(p_function);
            if (E && E->get()) {
                r_return_type = _type_from_vxtype(E->get()->return_type);
                return true;
            }
            _script_base_type(script, base);
        }
    }
    while (base.has_type && base.kind == DataType::SCRIPT) {
        Ref<Script> script = base.script_type;
        if (script.is_null()) {
            return false;
        }
        List<MethodInfo> methods;
        script->get_script_method_list(&methods);
        for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
            if (E->get().name == String(p_function)) {
                r_return_type = _type_from_property(E->get().return_val, false);
                return true;
            }
        }
        Ref<Script> next = script->get_base_script();
        base = DataType();
        if (next.is_valid()) {
            base = script_value_type(next.ptr());
        } else {
            base.kind = DataType::NATIVE;
            base.native_type = script->get_instance_base_type();
            base.has_type = base.native_type != StringName();
        }
    }
    const bool meta_script = p_base_type.is_meta_type &&
                             (p_base_type.kind == DataType::SCRIPT || p_base_type.kind == DataType::VXSCRIPT) &&
                             p_base_type.script_type.is_valid();
    if (base.has_type && base.kind == DataType::NATIVE && base.native_type != StringName()) {
        StringName native = base.native_type;
        if (!ClassDB::class_exists(native)) {
            native = "_" + String(native);
            if (!ClassDB::class_exists(native)) {
                ERR_FAIL_V_MSG(false, "Parser bug: Class '" + String(native) + "' not found.");
            }
        }
        if (_get_native_method_type(native, p_function, r_return_type)) {
            return true;
        }
    }
    // A script used as a value: the script object's own methods (its resource class).
    return meta_script && p_function != StringName("new") &&
           _get_native_method_type(p_base_type.script_type->get_class_name(), p_function, r_return_type);
}

// A bound or virtual method of an engine class, with its return type.
bool VXScriptParser::_get_native_method_type(const StringName &p_class, const StringName &p_function,
                                             DataType &r_return_type) {
    MethodBind *method = ClassDB::get_method(p_class, p_function);
    if (method) {
        if (p_function == StringName("get_script")) {
            r_return_type = DataType();
        } else {
            r_return_type = _type_from_property(method->get_return_info(), false);
        }
        return true;
    }
    List<MethodInfo> virtuals;
    ClassDB::get_virtual_methods(p_class, &virtuals);
    for (const List<MethodInfo>::Element *e = virtuals.front(); e; e = e->next()) {
        if (e->get().name == String(p_function)) {
            r_return_type = _type_from_property(e->get().return_val, false);
            return true;
        }
    }
    return false;
}

VXScriptParser::DataType VXScriptParser::_reduce_function_call_type(OperatorNode *p_call) {
    if (p_call->arguments.size() < 1) {
        _set_error("Parser bug: function call without enough arguments.", p_call->line);
        ERR_FAIL_V(DataType());
    }
    Node *callee = p_call->arguments[0];

    if (p_call->op == ON::OP_CALL && callee->type == Node::TYPE_BUILT_IN_FUNCTION) {
        VXScriptFunctions::Function func = static_cast<BuiltInFunctionNode *>(callee)->function;
        MethodInfo info = VXScriptFunctions::get_info(func);
        Vector<DataType> arg_types;
        for (int i = 1; i < p_call->arguments.size(); i++) {
            arg_types.push_back(_reduce_node_type(p_call->arguments[i]));
        }
        if (has_error) {
            return DataType();
        }
        // Calls are checked against the built-in's signature: the count, and each known argument
        // type where a conversion cannot reach the parameter's.
        if (!(info.flags & METHOD_FLAG_VARARG)) {
            String subject = "'" + String(VXScriptFunctions::get_func_name(func)) + "' intrinsic function";
            int given = arg_types.size();
            int most = info.arguments.size();
            int least = most - info.default_arguments.size();
            if (given < least) {
                _set_error("Too few arguments for " + subject + ".", p_call->line);
                return DataType();
            }
            if (given > most) {
                _set_error("Too many arguments for " + subject + ".", p_call->line);
                return DataType();
            }
            int index = 0;
            for (const List<PropertyInfo>::Element *e = info.arguments.front(); e && index < given;
                 e = e->next(), index++) {
                DataType parameter = _type_from_property(e->get(), true);
                if (!_is_type_compatible(parameter, arg_types[index], true)) {
                    _set_error("Invalid argument (#" + itos(index + 1) + ") for " + subject + ".", p_call->line);
                    return DataType();
                }
            }
        }
        return _type_from_property(info.return_val, false);
    }

    if (p_call->op == ON::OP_CALL && callee->type == Node::TYPE_TYPE) {
        Variant::Type type = static_cast<TypeNode *>(callee)->value_type;
        Vector<DataType> arg_types;
        for (int i = 1; i < p_call->arguments.size(); i++) {
            arg_types.push_back(_reduce_node_type(p_call->arguments[i]));
        }
        if (has_error) {
            return DataType();
        }
        if (arg_types.size() == 1 && (!arg_types[0].has_type || (arg_types[0].kind == DataType::BUILTIN &&
                                                                 arg_types[0].builtin_type == type))) {
            return builtin_type_of(type);
        }
        List<MethodInfo> constructors;
        Variant::get_constructor_list(type, &constructors);
        for (const List<MethodInfo>::Element *e = constructors.front(); e; e = e->next()) {
            const MethodInfo &mi = e->get();
            int most = mi.arguments.size();
            int least = most - mi.default_arguments.size();
            if (arg_types.size() < least || arg_types.size() > most) {
                continue;
            }
            bool fits = true;
            int index = 0;
            for (const List<PropertyInfo>::Element *a = mi.arguments.front(); a && index < arg_types.size();
                 a = a->next(), index++) {
                DataType parameter;
                if (a->get().type == Variant::OBJECT) {
                    parameter.has_type = true;
                    parameter.kind = DataType::NATIVE;
                    parameter.native_type = a->get().class_name;
                } else if (a->get().type != Variant::NIL) {
                    parameter = builtin_type_of(a->get().type);
                }
                if (!_is_type_compatible(parameter, arg_types[index], true)) {
                    fits = false;
                    break;
                }
            }
            if (fits) {
                return _type_from_property(mi.return_val, false);
            }
        }
        String signature;
        for (int i = 0; i < arg_types.size(); i++) {
            signature += (i ? ", " : "") + arg_types[i].to_string();
        }
        String type_name = Variant::get_type_name(type);
        _set_error("No constructor of '" + type_name + "' matches the signature '" + type_name + "(" + signature + ")'.",
                   p_call->line, p_call->column);
        return DataType();
    }

    int name_index = p_call->op == ON::OP_CALL ? 1 : 0;
    if (p_call->arguments.size() <= name_index) {
        _set_error("Parser bug: self method call without enough arguments.", p_call->line);
        ERR_FAIL_V(DataType());
    }
    if (p_call->arguments[name_index]->type != Node::TYPE_IDENTIFIER) {
        _set_error("Parser bug: invalid function call argument.", p_call->line);
        ERR_FAIL_V(DataType());
    }
    StringName name = static_cast<IdentifierNode *>(p_call->arguments[name_index])->name;
    for (int i = name_index + 1; i < p_call->arguments.size(); i++) {
        _reduce_node_type(p_call->arguments[i]);
    }
    if (has_error) {
        return DataType();
    }
    DataType base = p_call->op == ON::OP_PARENT_CALL ? current_class->base_type : _reduce_node_type(callee);
    if (has_error || !base.has_type || (base.kind == DataType::BUILTIN && base.builtin_type == Variant::NIL)) {
        return DataType();
    }
    if (base.kind == DataType::BUILTIN) {
        Variant::CallError ce;
        Variant sample = Variant::construct(base.builtin_type, nullptr, 0, ce);
        if (!sample.has_method(name)) {
            _set_error("The method \"" + String(name) + "\" isn't declared on base \"" + base.to_string() + "\".",
                       p_call->line);
            return DataType();
        }
        bool has_return = false;
        Variant::Type ret = Variant::get_method_return_type(base.builtin_type, name, &has_return);
        if (has_return && ret == Variant::NIL) {
            return DataType();
        }
        return builtin_type_of(ret);
    }
    if (name == StringName("get_script") && callee->type == Node::TYPE_SELF) {
        return DataType();
    }
    if (name == StringName("new") && base.is_meta_type) {
        DataType instance = base;
        instance.is_meta_type = false;
        instance.is_constant = false;
        return instance;
    }
    DataType return_type;
    if (_get_function_signature(base, name, return_type)) {
        return return_type;
    }
    return DataType();
}

// -- Checks: class level --------------------------------------------------------------------------

VXScriptParser::Node *VXScriptParser::_make_conversion(Node *p_value, Variant::Type p_type, int p_line) {
    BuiltInFunctionNode *convert = alloc_node<BuiltInFunctionNode>();
    convert->function = VXScriptFunctions::FUNC_CONVERT;
    convert->line = p_line;
    ConstantNode *target = _make_constant((int64_t)p_type);
    target->line = p_line;
    OperatorNode *call = alloc_node<OperatorNode>();
    call->op = ON::OP_CALL;
    call->line = p_line;
    call->arguments.push_back(convert);
    call->arguments.push_back(p_value);
    call->arguments.push_back(target);
    return call;
}

static String defined_at(const VXScriptParser::FunctionNode *p_function) {
    return " See \"" + String(p_function->name) + "()\" definition at line " + itos(p_function->line) + ".";
}

void VXScriptParser::_check_class_level_types(ClassNode *p_class) {
    for (Map<StringName, ClassNode::Constant>::Element *e = p_class->constants.front(); e; e = e->next()) {
        ClassNode::Constant &c = e->get();
        int line = c.expression->line;
        DataType declared = _resolve_type(c.type, line);
        DataType value = _resolve_type(c.expression->get_datatype(), line);
        if (has_error) {
            return;
        }
        if (!_is_type_compatible(declared, value)) {
            _set_error("The constant value type (" + value.to_string() + ") isn't compatible with declared type (" +
                           declared.to_string() + ").",
                       line);
            return;
        }
        value.is_constant = true;
        c.type = value;
        c.expression->set_datatype(value);
        DataType inherited;
        if (e->key() == StringName("script") || _get_member_type(p_class->base_type, e->key(), inherited)) {
            _set_error("The member \"" + String(e->key()) + "\" already exists in a parent class.", line);
            return;
        }
    }

    for (int i = 0; i < p_class->static_functions.size() && !has_error; i++) {
        _check_function_types(p_class->static_functions[i]);
    }
    for (int i = 0; i < p_class->functions.size() && !has_error; i++) {
        _check_function_types(p_class->functions[i]);
    }
    if (has_error) {
        return;
    }

    for (int i = 0; i < p_class->members.size(); i++) {
        ClassNode::Member &m = p_class->members.write[i];
        DataType inherited;
        if (m.identifier == StringName("script") || _get_member_type(p_class->base_type, m.identifier, inherited)) {
            _set_error("The member \"" + String(m.identifier) + "\" already exists in a parent class.", m.line);
            return;
        }
        m.data_type = _resolve_type(m.data_type, m.line);
        if (has_error) {
            return;
        }
        if (m.init_assignment && m.init_assignment->arguments.size() > 0) {
            m.init_assignment->arguments[0]->set_datatype(m.data_type);
        }
        if (m.expression) {
            DataType value = _reduce_node_type(m.expression);
            if (has_error) {
                return;
            }
            if (!_is_type_compatible(m.data_type, value) && !_is_type_compatible(value, m.data_type)) {
                if (m.data_type.kind == DataType::BUILTIN && _is_type_compatible(m.data_type, value, true)) {
                    m.expression = _make_conversion(m.expression, m.data_type.builtin_type, m.line);
                    m.init_assignment->arguments.write[1] = m.expression;
                } else {
                    _set_error("The assigned expression's type (" + value.to_string() + ") doesn't match the variable's type (" +
                                   m.data_type.to_string() + ").",
                               m.line);
                    return;
                }
            }
            if (m.data_type.infer_type) {
                if (!value.has_type) {
                    _set_error("The assigned value doesn't have a set type; the variable type can't be inferred.", m.line);
                    return;
                }
                if (value.kind == DataType::BUILTIN && value.builtin_type == Variant::NIL) {
                    _set_error("The variable type cannot be inferred because its value is \"null\".", m.line);
                    return;
                }
                m.data_type = value;
                m.data_type.is_constant = false;
            }
        }
        if (m.data_type.has_type && m.export_info.type != Variant::NIL) {
            DataType hint = _type_from_property(m.export_info, true);
            if (!_is_type_compatible(m.data_type, hint, true)) {
                _set_error("The export hint's type (" + hint.to_string() + ") doesn't match the variable's type (" +
                               m.data_type.to_string() + ").",
                           m.line);
                return;
            }
        }

        bool want_setter = m.setter != StringName();
        bool want_getter = m.getter != StringName();
        if (!want_setter && !want_getter) {
            continue;
        }
        bool found_setter = false;
        bool found_getter = false;
        for (int f = 0; f < p_class->functions.size() && !(found_setter && found_getter); f++) {
            FunctionNode *fn = p_class->functions[f];
            int required = fn->arguments.size() - fn->default_values.size();
            if (want_setter && fn->name == m.setter) {
                found_setter = true;
                if (!(required == 1 || (required == 0 && fn->arguments.size() > 0))) {
                    _set_error("The setter function needs to receive exactly 1 argument." + defined_at(fn), m.line);
                    return;
                }
                if (!_is_type_compatible(m.data_type, fn->argument_types[0])) {
                    _set_error("The setter argument's type (" + fn->argument_types[0].to_string() +
                                   ") doesn't match the variable's type (" + m.data_type.to_string() + ")." + defined_at(fn),
                               m.line);
                    return;
                }
                continue;
            }
            if (want_getter && fn->name == m.getter) {
                found_getter = true;
                if (required != 0) {
                    _set_error("The getter function can't receive arguments." + defined_at(fn), m.line);
                    return;
                }
                if (!_is_type_compatible(m.data_type, fn->get_datatype())) {
                    _set_error("The getter return type (" + fn->get_datatype().to_string() +
                                   ") doesn't match the variable's type (" + m.data_type.to_string() + ")." + defined_at(fn),
                               m.line);
                    return;
                }
            }
        }
        if ((!want_setter || found_setter) && (!want_getter || found_getter)) {
            continue;
        }
        for (int f = 0; f < p_class->static_functions.size(); f++) {
            FunctionNode *fn = p_class->static_functions[f];
            if (want_setter && fn->name == m.setter) {
                _set_error("The setter can't be a static function." + defined_at(fn), m.line);
                return;
            }
            if (want_getter && fn->name == m.getter) {
                _set_error("The getter can't be a static function." + defined_at(fn), m.line);
                return;
            }
        }
        if (want_setter && !found_setter) {
            _set_error("The setter function isn't defined.", m.line);
            return;
        }
        if (want_getter && !found_getter) {
            _set_error("The getter function isn't defined.", m.line);
            return;
        }
    }

    DataType parent = p_class->base_type;
    while (parent.has_type && parent.kind == DataType::CLASS && parent.class_type) {
        for (int i = 0; i < p_class->signals.size(); i++) {
            for (int j = 0; j < parent.class_type->signals.size(); j++) {
                if (p_class->signals[i].name == parent.class_type->signals[j].name) {
                    _set_error("The signal \"" + String(p_class->signals[i].name) + "\" already exists in a parent class.",
                               p_class->signals[i].line);
                    return;
                }
            }
        }
        parent = parent.class_type->base_type;
    }
    if (parent.has_type && parent.kind == DataType::NATIVE) {
        for (int i = 0; i < p_class->signals.size(); i++) {
            if (ClassDB::has_signal(parent.native_type, p_class->signals[i].name)) {
                _set_error("The signal \"" + String(p_class->signals[i].name) + "\" already exists in a parent class.",
                           p_class->signals[i].line);
                return;
            }
        }
    }

    for (int i = 0; i < p_class->subclasses.size(); i++) {
        current_class = p_class->subclasses[i];
        _check_class_level_types(current_class);
        if (has_error) {
            return;
        }
        current_class = p_class;
    }
}

void VXScriptParser::_check_function_types(FunctionNode *p_function) {
    p_function->return_type = _resolve_type(p_function->return_type, p_function->line);
    int count = p_function->arguments.size();
    int defaults = p_function->default_values.size();
    for (int i = 0; i < count; i++) {
        int default_index = i - (count - defaults);
        if (default_index < 0) {
            p_function->argument_types.write[i] = _resolve_type(p_function->argument_types[i], p_function->line);
            continue;
        }
        Node *d = p_function->default_values[default_index];
        if (d->type != Node::TYPE_OPERATOR) {
            _set_error("Parser bug: invalid argument default value.", p_function->line, p_function->column);
            return;
        }
        OperatorNode *op = static_cast<OperatorNode *>(d);
        if (op->op != ON::OP_ASSIGN || op->arguments.size() != 2) {
            _set_error("Parser bug: invalid argument default value operation.", p_function->line);
            return;
        }
        DataType value = _reduce_node_type(op->arguments[1]);
        if (p_function->argument_types[i].infer_type) {
            value.is_constant = false;
            p_function->argument_types.write[i] = value;
        } else {
            p_function->argument_types.write[i] = _resolve_type(p_function->argument_types[i], p_function->line);
            if (!_is_type_compatible(p_function->argument_types[i], value, true) && !has_error) {
                _set_error("Value type (" + value.to_string() + ") doesn't match the type of argument '" +
                               String(p_function->arguments[i]) + "' (" + p_function->argument_types[i].to_string() + ").",
                           p_function->line);
            }
        }
    }
    if (has_error) {
        return;
    }
    const DataType &ret = p_function->return_type;
    bool is_void = ret.kind == DataType::BUILTIN && ret.builtin_type == Variant::NIL;
    if (p_function->name == StringName("_init")) {
        if (ret.has_type && !is_void) {
            _set_error("The constructor can't return a value.", p_function->line);
        }
        return;
    }
    if (ret.has_type && !is_void && !p_function->body->has_return) {
        _set_error("A non-void function must return a value in all possible paths.", p_function->line);
        return;
    }
    if (p_function->has_yield) {
        p_function->return_type.has_type = false;
    }
}

// -- Checks: blocks -------------------------------------------------------------------------------

void VXScriptParser::_check_block_types(BlockNode *p_block) {
    NestingScope nesting(this);
    if (!nesting.ok) {
        return;
    }
    Node *last_declaration_value = nullptr;

    for (int s = 0; s < p_block->statements.size(); s++) {
        Node *statement = p_block->statements[s];
        switch (statement->type) {
            case Node::TYPE_CONSTANT:
                if (static_cast<ConstantNode *>(statement)->value.get_type() != Variant::STRING) {
                    _reduce_node_type(statement);
                }
                break;
            case Node::TYPE_OPERATOR: {
                OperatorNode *op = static_cast<OperatorNode *>(statement);
                if (op->op == ON::OP_CALL || op->op == ON::OP_PARENT_CALL) {
                    _reduce_function_call_type(op);
                    if (has_error) {
                        return;
                    }
                    break;
                }
                if (!is_assignment(op->op)) {
                    _reduce_node_type(op);
                    break;
                }
                if (op->arguments.size() < 2) {
                    _set_error("Parser bug: operation without enough arguments.", op->line, op->column);
                    return;
                }
                if (op->arguments[1] == last_declaration_value) {
                    break; // the declaration's own assignment
                }
                DataType left = _reduce_node_type(op->arguments[0]);
                if (has_error) {
                    return;
                }
                if (left.is_constant) {
                    _set_error("Can't assign a new value to a constant.", op->line);
                    return;
                }
                DataType right;
                if (op->op == ON::OP_ASSIGN) {
                    right = _reduce_node_type(op->arguments[1]);
                } else {
                    DataType argument = _reduce_node_type(op->arguments[1]);
                    if (!argument.has_type) {
                        break;
                    }
                    Variant::Operator vop = variant_operator_for(op->op);
                    bool valid;
                    right = _evaluate_operation_type(vop, left, argument, valid);
                    if (!valid) {
                        _set_error("Invalid operand types (\"" + left.to_string() + "\" and \"" + argument.to_string() +
                                       "\") to assignment operator \"" + Variant::get_operator_name(vop) + "\".",
                                   op->line);
                        return;
                    }
                }
                if (has_error) {
                    return;
                }
                bool type_safe = left.has_type && right.has_type;
                if (!_is_type_compatible(left, right)) {
                    type_safe = false;
                    if (_is_type_compatible(right, left)) {
                        // the value is of a more general type: checked at run time
                    } else if (left.kind == DataType::BUILTIN && _is_type_compatible(left, right, true)) {
                        if (op->op == ON::OP_ASSIGN) {
                            op->arguments.write[1] = _make_conversion(op->arguments[1], left.builtin_type, op->line);
                            type_safe = true;
                        }
                    } else {
                        _set_error("The assigned value's type (" + right.to_string() + ") doesn't match the variable's type (" +
                                       left.to_string() + ").",
                                   op->line);
                        return;
                    }
                }
                op->datatype.has_type = type_safe;
            } break;
            case Node::TYPE_CONTROL_FLOW: {
                ControlFlowNode *cf = static_cast<ControlFlowNode *>(statement);
                if (cf->flow_type == ControlFlowNode::FLOW_RETURN) {
                    DataType function_type = current_function ? current_function->get_datatype() : DataType();
                    DataType value;
                    if (cf->arguments.size() > 0) {
                        value = _reduce_node_type(cf->arguments[0]);
                        if (has_error) {
                            return;
                        }
                    }
                    if (!function_type.has_type) {
                        break;
                    }
                    bool is_void = function_type.kind == DataType::BUILTIN && function_type.builtin_type == Variant::NIL;
                    if (is_void && cf->arguments.size() > 0) {
                        _set_error("A void function cannot return a value.", cf->line, cf->column);
                        return;
                    }
                    if (!is_void && cf->arguments.size() == 0) {
                        _set_error("A non-void function must return a value.", cf->line, cf->column);
                        return;
                    }
                    if (!is_void && !_is_type_compatible(function_type, value)) {
                        _set_error("The returned value type (" + value.to_string() + ") doesn't match the function return type (" +
                                       function_type.to_string() + ").",
                                   cf->line, cf->column);
                        return;
                    }
                } else if (cf->flow_type == ControlFlowNode::FLOW_MATCH) {
                    _transform_match_statement(cf->match_node);
                } else {
                    for (int i = 0; i < cf->arguments.size(); i++) {
                        _reduce_node_type(cf->arguments[i]);
                    }
                }
            } break;
            case Node::TYPE_LOCAL_VAR: {
                LocalVarNode *lv = static_cast<LocalVarNode *>(statement);
                lv->datatype = _resolve_type(lv->datatype, lv->line);
                last_declaration_value = lv->initializer;
                if (!lv->initializer) {
                    break;
                }
                if (lv->assignment && lv->assignment->arguments.size() > 0) {
                    lv->assignment->arguments[0]->set_datatype(lv->datatype);
                }
                DataType value = _reduce_node_type(lv->initializer);
                if (has_error) {
                    return;
                }
                if (!_is_type_compatible(lv->datatype, value) && !_is_type_compatible(value, lv->datatype)) {
                    if (lv->datatype.kind == DataType::BUILTIN && _is_type_compatible(lv->datatype, value, true)) {
                        Node *converted = _make_conversion(lv->initializer, lv->datatype.builtin_type, lv->line);
                        lv->initializer = converted;
                        if (lv->assignment) {
                            lv->assignment->arguments.write[1] = converted;
                        }
                    } else {
                        _set_error("The assigned value type (" + value.to_string() + ") doesn't match the variable's type (" +
                                       lv->datatype.to_string() + ").",
                                   lv->line);
                        return;
                    }
                }
                if (lv->datatype.infer_type) {
                    if (!value.has_type) {
                        _set_error("The assigned value doesn't have a set type; the variable type can't be inferred.",
                                   lv->line);
                        return;
                    }
                    if (value.kind == DataType::BUILTIN && value.builtin_type == Variant::NIL) {
                        _set_error("The variable type cannot be inferred because its value is \"null\".", lv->line);
                        return;
                    }
                    lv->datatype = value;
                    lv->datatype.is_constant = false;
                }
            } break;
            case Node::TYPE_ASSERT: {
                AssertNode *an = static_cast<AssertNode *>(statement);
                _reduce_node_type(an->condition);
                _reduce_node_type(an->message);
            } break;
            case Node::TYPE_BREAKPOINT:
            case Node::TYPE_NEWLINE:
                break;
            default:
                _reduce_node_type(statement);
                break;
        }
        if (has_error) {
            return;
        }
    }

    for (const List<BlockNode *>::Element *e = p_block->nested_blocks.front(); e; e = e->next()) {
        BlockNode *outer = current_block;
        current_block = e->get();
        _check_block_types(e->get());
        current_block = outer;
        if (has_error) {
            return;
        }
    }
}

void VXScriptParser::_check_class_blocks(ClassNode *p_class) {
    for (int pass = 0; pass < 2; pass++) {
        const Vector<FunctionNode *> &list = pass == 0 ? p_class->static_functions : p_class->functions;
        for (int i = 0; i < list.size(); i++) {
            current_function = list[i];
            current_block = list[i]->body;
            _check_block_types(current_block);
            current_function = nullptr;
            current_block = nullptr;
            if (has_error) {
                return;
            }
        }
    }
    for (int i = 0; i < p_class->subclasses.size(); i++) {
        current_class = p_class->subclasses[i];
        _check_class_blocks(current_class);
        current_class = p_class;
        if (has_error) {
            return;
        }
    }
}

// -- Checks: match statements ---------------------------------------------------------------------

void VXScriptParser::_build_pattern_condition(PatternNode *p_pattern, Node *p_node_to_match, Node *&r_condition,
                                              Map<StringName, Node *> &r_bindings) {
    r_condition = nullptr;
    NestingScope nesting(this);
    if (!nesting.ok) {
        return;
    }
    DataType value_type = p_node_to_match->get_datatype();

    // Small builders for the generated test.
    auto make_op = [this](ON::Operator p_op, Node *p_a, Node *p_b) {
        OperatorNode *op = alloc_node<OperatorNode>();
        op->op = p_op;
        op->arguments.push_back(p_a);
        op->arguments.push_back(p_b);
        return op;
    };
    auto call_builtin = [this](VXScriptFunctions::Function p_func, Node *p_arg) {
        OperatorNode *call = alloc_node<OperatorNode>();
        call->op = ON::OP_CALL;
        BuiltInFunctionNode *bn = alloc_node<BuiltInFunctionNode>();
        bn->function = p_func;
        call->arguments.push_back(bn);
        call->arguments.push_back(p_arg);
        return call;
    };
    auto call_method = [this](Node *p_base, const char *p_name, Node *p_arg) {
        OperatorNode *call = alloc_node<OperatorNode>();
        call->op = ON::OP_CALL;
        IdentifierNode *id = alloc_node<IdentifierNode>();
        id->name = p_name;
        call->arguments.push_back(p_base);
        call->arguments.push_back(id);
        if (p_arg) {
            call->arguments.push_back(p_arg);
        }
        return call;
    };
    auto type_test = [&](const char *p_type_constant) -> Node * {
        IdentifierNode *id = alloc_node<IdentifierNode>();
        id->name = p_type_constant;
        return make_op(ON::OP_EQUAL, call_builtin(VXScriptFunctions::FUNC_TYPEOF, p_node_to_match), id);
    };

    switch (p_pattern->pattern_type) {
        case PatternNode::PATTERN_CONSTANT: {
            DataType pattern_type = _reduce_node_type(p_pattern->constant);
            if (has_error) {
                return;
            }
            Node *type_check = nullptr;
            if (!pattern_type.has_type || !value_type.has_type) {
                type_check = make_op(ON::OP_EQUAL, call_builtin(VXScriptFunctions::FUNC_TYPEOF, p_node_to_match),
                                     call_builtin(VXScriptFunctions::FUNC_TYPEOF, p_pattern->constant));
            } else if (!_is_type_compatible(value_type, pattern_type) && !_is_type_compatible(pattern_type, value_type)) {
                _set_error("The pattern type (" + pattern_type.to_string() + ") isn't compatible with the type of the value to match (" +
                               value_type.to_string() + ").",
                           p_pattern->line);
                return;
            }
            Node *value_check = make_op(ON::OP_EQUAL, p_pattern->constant, p_node_to_match);
            r_condition = type_check ? make_op(ON::OP_AND, type_check, value_check) : value_check;
        } break;
        case PatternNode::PATTERN_BIND:
            r_bindings[p_pattern->bind_name] = p_node_to_match;
            r_condition = _make_constant(true);
            break;
        case PatternNode::PATTERN_WILDCARD:
        case PatternNode::PATTERN_IGNORE_REST:
            r_condition = _make_constant(true);
            break;
        case PatternNode::PATTERN_ARRAY:
        case PatternNode::PATTERN_DICTIONARY: {
            bool is_array = p_pattern->pattern_type == PatternNode::PATTERN_ARRAY;
            bool open_ended = is_array ? (p_pattern->array.size() > 0 &&
                                          p_pattern->array[p_pattern->array.size() - 1]->pattern_type ==
                                              PatternNode::PATTERN_IGNORE_REST)
                                       : p_pattern->array.size() > 0;
            Node *type_check = nullptr;
            Variant::Type wanted = is_array ? Variant::ARRAY : Variant::DICTIONARY;
            if (!value_type.has_type) {
                type_check = type_test(is_array ? "TYPE_ARRAY" : "TYPE_DICTIONARY");
            } else if (value_type.kind != DataType::BUILTIN || value_type.builtin_type != wanted) {
                _set_error(is_array ? "Cannot match an array pattern with a non-array expression."
                                    : "Cannot match an dictionary pattern with a non-dictionary expression.",
                           p_pattern->line);
                return;
            }
            int64_t length = is_array ? p_pattern->array.size() - (open_ended ? 1 : 0) : p_pattern->dictionary.size();
            Node *length_check = make_op(open_ended ? ON::OP_GREATER_EQUAL : ON::OP_EQUAL,
                                         call_method(p_node_to_match, "size", nullptr), _make_constant(length));
            Node *result = type_check ? make_op(ON::OP_AND, type_check, length_check) : length_check;
            if (is_array) {
                for (int i = 0; i < p_pattern->array.size(); i++) {
                    OperatorNode *element = make_op(ON::OP_INDEX, p_node_to_match, _make_constant((int64_t)i));
                    Node *element_check = nullptr;
                    _build_pattern_condition(p_pattern->array[i], element, element_check, r_bindings);
                    if (!element_check) {
                        return;
                    }
                    result = make_op(ON::OP_AND, result, element_check);
                }
            } else {
                for (Map<ConstantNode *, PatternNode *>::Element *e = p_pattern->dictionary.front(); e; e = e->next()) {
                    Node *entry_check = call_method(p_node_to_match, "has", e->key());
                    if (e->get()) {
                        OperatorNode *element = make_op(ON::OP_INDEX, p_node_to_match, e->key());
                        Node *value_check = nullptr;
                        _build_pattern_condition(e->get(), element, value_check, r_bindings);
                        if (!value_check) {
                            return;
                        }
                        entry_check = make_op(ON::OP_AND, entry_check, value_check);
                    }
                    result = make_op(ON::OP_AND, result, entry_check);
                }
            }
            r_condition = result;
        } break;
    }
}

void VXScriptParser::_transform_match_statement(MatchNode *p_match) {
    IdentifierNode *id = alloc_node<IdentifierNode>();
    id->name = "#match_value";
    id->line = p_match->line;
    id->datatype = _reduce_node_type(p_match->subject);
    if (has_error) {
        return;
    }

    for (int b = 0; b < p_match->branches.size(); b++) {
        PatternBranchNode *branch = p_match->branches[b];
        Map<StringName, Node *> bindings;
        Node *condition = nullptr;
        for (int p = 0; p < branch->patterns.size(); p++) {
            Map<StringName, Node *> pattern_bindings;
            Node *test = nullptr;
            _build_pattern_condition(branch->patterns[p], id, test, pattern_bindings);
            if (!test) {
                return;
            }
            if (branch->patterns.size() > 1 && !pattern_bindings.empty()) {
                _set_error("Multipatterns can't contain bindings");
                return;
            }
            bindings = pattern_bindings;
            DataType bool_type = builtin_type_of(Variant::BOOL);
            bool_type.is_constant = true;
            test->set_datatype(bool_type);
            if (!condition) {
                condition = test;
            } else {
                OperatorNode *either = alloc_node<OperatorNode>();
                either->op = ON::OP_OR;
                either->arguments.push_back(condition);
                either->arguments.push_back(test);
                condition = either;
            }
        }

        for (Map<StringName, Node *>::Element *e = bindings.front(); e; e = e->next()) {
            Map<StringName, LocalVarNode *>::Element *v = branch->body->variables.find(e->key());
            if (!v) {
                _set_error("Parser bug: missing pattern bind variable.", branch->line);
                ERR_FAIL();
            }
            LocalVarNode *lv = v->get();
            lv->initializer = e->get();
            lv->datatype = e->get()->get_datatype();
            lv->assignment_count++;
            IdentifierNode *target = alloc_node<IdentifierNode>();
            target->name = lv->name;
            target->datatype = lv->datatype;
            target->declaring_block = branch->body;
            OperatorNode *assign = alloc_node<OperatorNode>();
            assign->op = ON::OP_ASSIGN;
            assign->arguments.push_back(target);
            assign->arguments.push_back(e->get());
            lv->assignment = assign;
            if (branch->body->statements.insert(0, assign) != OK || branch->body->statements.insert(0, lv) != OK) {
                _set_error("Out of memory."); // reported by the list as well
                return;
            }
        }

        MatchNode::CompiledBranch compiled;
        compiled.condition = condition;
        compiled.body = branch->body;
        p_match->compiled_branches.push_back(compiled);
    }
}
