/*
 * Turns one script's tokens into a tree of arena-held nodes by recursive descent. parse and
 * parse_bytecode install a tokenizer; _parse then reads the main class and starts the later
 * passes, one after another while no error is set. _parse_expression gathers operands and
 * operators on a shared stack, _reduce_expression_list groups them by priority, and
 * _reduce_expression folds constants. The methods share the token position, indent_stack,
 * parenthesis_depth and the current class, function and block; rpc_mode and current_export carry a
 * modifier to the declaration after it. Failure shows as null or false, usually with has_error
 * set.
 */
#include "modules/vxscript/vxscript_parser.h"

#include "modules/vxscript/vxscript.h"
#include "modules/vxscript/vxscript_parser_internal.h"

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
//
// The passes after the class parse (inheritance, types, checks, match lowering) are in
// vxscript_analyzer.cpp.

typedef VXScriptTokenizer VT;

// -- DataType -------------------------------------------------------------------------------------

String VXScriptParser::DataType::to_string() const {
    // The other fields mean nothing without has_type, so this test comes before the switch on
    // kind. The result is text for people, such as error messages: several different types can
    // give the same text, so it must not serve as a key.
    if (!has_type) {
        return "var";
    }
    switch (kind) {
        case BUILTIN: {
            // A built-in type of NIL is how _parse_type stores "void", and also how
            // _type_from_variant describes a null value. Both therefore print as "null".
            if (builtin_type == Variant::NIL) {
                return "null";
            }
            return Variant::get_type_name(builtin_type);
        }
        case NATIVE: {
            // With is_meta_type set the value is the class itself and not an instance of it, so
            // the name of the wrapper type is given instead of the engine class's name.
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
                // The declared name is tried before is_meta_type is looked at. A script with a
                // declared name therefore prints that name for the class value as well as for its
                // instances.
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
            // A CLASS type without its node is an internal mistake: it is reported and an empty
            // text is returned rather than reading through a null pointer.
            ERR_FAIL_COND_V(!class_type, String());
            if (is_meta_type) {
                return "VXScript";
            }
            // The main class has a name only when the source used "class_name"; inner classes get
            // theirs from _parse_inner_class. An empty name thus stands for the script being
            // parsed, which prints as "self".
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

// Compares what a type check needs: the kind and the one field that belongs to that kind. Because
// an untyped side matches everything, the relation is not transitive: int equals var and var
// equals String, yet int does not equal String. Do not use it to sort, to search or to remove
// duplicates. The flags is_meta_type and is_constant take no part.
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
        // Two UNRESOLVED types compare as different even when they carry the same written name,
        // since the name says nothing yet about what it refers to. Resolve them before comparing.
        case UNRESOLVED:
            break;
    }
    return false;
}

// Describes a value that is known while parsing. Built-in values need only their Variant type; for
// objects the script decides first and the engine class second. _make_constant uses this for each
// constant, and _fold_operator uses it to test arguments against a function's signature.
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
    // A Variant of type OBJECT that holds no object says nothing about its class, so the answer is
    // the untyped DataType, which matches everything in comparisons. The fields filled in above
    // are thrown away here.
    if (!obj) {
        return DataType();
    }
    result.native_type = obj->get_class_name();
    Script *scr_ptr = Object::cast_to<Script>(obj);
    // Two cases meet here. If the value is itself a script, it stands for a class, which makes
    // this a meta type with that script. Otherwise the value is an instance, and the script
    // attached to it, if there is one, gives the type.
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
        // Replaces the class name read above: for a script value that was the class of the script
        // resource itself, while the type must name the engine class that the script's instances
        // are built on.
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
    // The flag is set before the settings are read, so a run without a ProjectSettings object
    // leaves an empty table and is not tried again in this parse. clear() drops both the flag and
    // the table, which lets the next parse see changed settings.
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
            // Takes the second part of the setting's key: "autoload/Game" gives "Game". A name
            // already in the table is skipped below, which is what makes the first setting win.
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

// -- Entry, state, errors and node ownership ------------------------------------------------------

void *VXScriptParser::_arena_allocate(size_t p_size) {
    // Sizes are rounded up to a multiple of 16 so that the next block starts aligned: a request
    // for 40 bytes takes (40 + 15) with the low four bits cleared, which is 48. Blocks are not
    // given back one by one; clear() frees whole chunks.
    p_size = (p_size + 15) & ~size_t(15);
    // clear() leaves arena_used at ARENA_CHUNK_SIZE with no chunk present, so the first request
    // fails this test and gets a chunk without a case of its own. When a chunk cannot hold the
    // request, its remaining bytes stay unused and a new chunk becomes the current one.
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

// Records one error, replacing an earlier one. Callers therefore test has_error first wherever a
// called method may already have left a more precise message. A negative line or column means the
// current token's, so a call that leaves either out needs a tokenizer to be installed.
void VXScriptParser::_set_error(const String &p_error, int p_line, int p_column) {
    error = p_error;
    error_line = p_line >= 0 ? p_line : tokenizer->get_token_line();
    error_column = p_column >= 0 ? p_column : tokenizer->get_token_column();
    has_error = true;
}

// Lets parsing go on after an expression that broke off at the completion cursor. The rest of the
// line is skipped up to, but not including, the line break, because the block loop needs that
// token to compare indentation. cursor_found is dropped so that a later mistake is not excused by
// the same cursor. The result is true in every case, so callers look at has_error afterwards: a
// token error still counts.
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

// Returns the parser to the state a new parse starts from and ends the life of the whole tree;
// node pointers kept elsewhere dangle afterwards. The nodes go first and the chunks second,
// because the list links and the nodes' own members lie inside the chunks.
void VXScriptParser::clear() {
    while (node_list) {
        Node *node = node_list;
        // The link is read before the destructor runs, since it is part of the node being
        // destroyed. The destructor is called by hand because the arena gives out raw memory,
        // while nodes own values such as Variants and vectors that must be released.
        node_list = node->next;
        node->~Node();
    }
    for (uint32_t i = 0; i < arena_chunks.size(); i++) {
        Memory::free_static(arena_chunks[i]);
    }
    arena_chunks.clear();
    arena_used = ARENA_CHUNK_SIZE;
    expression_stack.clear();
    reduce_chain.clear();
    type_chain.clear();
    typed_link = nullptr;
    head = nullptr;
    validate_only = false;
    parenthesis_depth = 0;
    has_error = false;
    error_line = 0;
    error_column = 0;
    dependencies_only = false;
    pending_newline_line = -1;
    indent_stack.clear();
    // The bottom level stands for the left margin and stays on the stack for the whole parse. Code
    // that reads the top of indent_stack relies on there being at least this one entry.
    indent_stack.push_back(IndentLevel(0, 0));
    current_class = nullptr;
    current_function = nullptr;
    current_block = nullptr;
    cursor_found = false;
    completion = Completion();
    // A type of NIL means that no export hint is waiting. _parse_export sets the type, and
    // _parse_member and _parse_rpc_keyword test it.
    current_export.type = Variant::NIL;
    rpc_mode = MultiplayerAPI::RPC_MODE_DISABLED;
    nesting_depth = 0;
    autoloads_read = false;
    autoload_paths.clear();
    dependencies.clear();
    error = "";
}

// Parsing counts on values that clear() sets, such as the base indentation level and the mark that
// makes the first allocation take a chunk, so construction goes through it as well.
VXScriptParser::VXScriptParser() {
    clear();
}

// The nodes belong to the parser. Whoever walks the tree must be done with it before the parser is
// destroyed or starts another parse.
VXScriptParser::~VXScriptParser() {
    clear();
}

// Makes a class node with the two blocks that _parse_member fills: initializer takes the members'
// starting values, and ready_block takes those of members declared with "onready". The new class
// knows its outer class, but the caller has to enter it in the outer class's subclasses.
VXScriptParser::ClassNode *VXScriptParser::_make_class(ClassNode *p_outer) {
    ClassNode *cls = alloc_node<ClassNode>();
    cls->initializer = alloc_node<BlockNode>();
    cls->initializer->parent_class = cls;
    cls->ready_block = alloc_node<BlockNode>();
    cls->ready_block->parent_class = cls;
    cls->outer_class = p_outer;
    return cls;
}

// Parses source text. The tokenizer lives on this call's stack, so the pointer to it is set to
// null before returning; the tree and the error stay until the next parse or clear(). With
// p_dependencies_only the work stops after the class parse, preloaded files are not loaded, and
// the list of dependencies is the useful result.
Error VXScriptParser::parse(const String &p_code, const String &p_base_path, bool p_validate_only,
                            const String &p_self_path, bool p_dependencies_only) {
    // Has to come before the options are stored: clear() switches validate_only and
    // dependencies_only off, and would undo them if it ran later.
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

// The same as parse() for a compiled token buffer, without the two options. A buffer that cannot
// be read returns its own error code before a tokenizer is installed; in that case has_error stays
// false and the error text stays empty.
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

// Runs the stages in order: the class parse builds the raw tree, then come inheritance, the
// class-level types and the bodies of the blocks. A stage starts only when the ones before it left
// no error, so it may count on what they established.
Error VXScriptParser::_parse(const String &p_base_path) {
    base_path = p_base_path;

    ClassNode *main_class = _make_class(nullptr);
    current_class = main_class;
    _parse_class(main_class);

    // The class and block loops return on an error token without a message of their own; here the
    // tokenizer's text becomes the error. It also replaces a message that a parsing method may
    // have set when it stumbled over the same token.
    if (tokenizer->get_token() == VT::TK_ERROR) {
        has_error = false;
        _set_error("Parse error: " + tokenizer->get_token_error());
    }
    if (has_error) {
        return ERR_PARSE_ERROR;
    }
    // The paths were collected by _parse_extends and _parse_preload while the classes were read,
    // so nothing more is needed. The tree has had none of the later passes at this point and its
    // types are unresolved.
    if (dependencies_only) {
        return OK;
    }

    _determine_inheritance(main_class);
    if (has_error) {
        return ERR_PARSE_ERROR;
    }

    // The next pass starts from the main class with no function and no block, whatever the steps
    // before left in these fields.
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
    // A semicolon is consumed, but a line break is left in place: the block and class loops need
    // that token to compare the next line's indentation. On false no error has been set; callers
    // follow up with _set_end_statement_error.
    if (tokenizer->get_token() == VT::TK_SEMICOLON) {
        tokenizer->advance();
        return true;
    }
    return tokenizer->get_token() == VT::TK_NEWLINE || tokenizer->get_token() == VT::TK_EOF;
}

// Opens the body after a header's ":". On true, one entry has been pushed on indent_stack and the
// current token is the first of the body; the block or class that is read next ends when that
// entry is gone. False covers both real errors and a missing body, and for the latter the caller
// has to write the message. p_block, when given, records the blank lines before the first
// statement.
bool VXScriptParser::_enter_indent_block(BlockNode *p_block) {
    // The missing colon is reported at the token before the current one, because the current token
    // is often already the line break or the start of something else.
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
    // Pushing a second copy of the current level is the sign of a one-line body such as "if a: b".
    // _parse_block finds two equal levels on top after the first statement, removes the copy and
    // returns.
    if (tokenizer->get_token() != VT::TK_NEWLINE) {
        // The body stands on the header's line.
        indent_stack.push_back(indent_stack[indent_stack.size() - 1]);
        return true;
    }

    // The NEWLINE token carries the indentation of the line it leads to. Two of them in a row mean
    // an empty line, which has no say in the indentation, so the loop goes on until a line with
    // content or the end of the text.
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
        // The total width and the tab measure must agree on the direction. With a top level of
        // width 4 and tab value 1, a line of width 8 and tab value 0 is deeper by one measure and
        // shallower by the other, so it passes none of the three tests and is reported as mixed.
        // Equal or smaller indentation means that there is no body, and the caller words that
        // error.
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

// Leaves an error that is already set alone, since the cause usually lies in the expression
// before. For an identifier its text is added to the token's name.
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

// Reads arguments up to and including the ")", starting just after the "(". The nodes are appended
// to r_args behind whatever is there, so a call can pass its own argument list with the callee
// already in it. They are not reduced here. While parenthesis_depth is raised, _parse_expression
// ignores line breaks. After a failure the depth stays raised; the parse then either stops or goes
// through _recover_from_cursor, which sets it to zero.
bool VXScriptParser::_parse_call_arguments(Node *p_parent, Vector<Node *> &r_args, bool p_static,
                                           bool p_parsing_constant) {
    if (tokenizer->get_token() == VT::TK_RIGHT_PAREN) {
        tokenizer->advance();
        return true;
    }
    parenthesis_depth++;
    for (int argument = 0;; argument++) {
        // The cursor stands where an argument begins. _mark_completion_call steps over it, and the
        // argument is then parsed as if the cursor were not there.
        if (tokenizer->get_token() == VT::TK_CURSOR) {
            _mark_completion_call(argument);
        } else if (tokenizer->get_token() == VT::TK_CONSTANT &&
                   tokenizer->get_token_constant().get_type() == Variant::STRING &&
                   tokenizer->get_token(1) == VT::TK_CURSOR) {
            // Completing inside a string argument: the text written so far is what is completed.
            const StringName text = String(tokenizer->get_token_constant());
            // The order matters: this call steps over the string and empties completion.cursor, so
            // the written text is stored after it, and the second advance takes the cursor token.
            // The method then returns false without an error; with cursor_found set, the statement
            // is skipped and parsing goes on with the next line.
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
        // A comma directly before the ")" is refused, so "f(a,)" is an error, while array and
        // dictionary literals accept a closing comma.
        if (tokenizer->get_token(1) == VT::TK_RIGHT_PAREN) {
            if (!has_error) {
                _set_error("Expression expected");
            }
            return false;
        }
        tokenizer->advance();
    }
}

// Reads a name that the completion cursor may split. For "get_no", cursor, "de" the completion
// gets "get_no" and r_identifier becomes "get_node", so the tree looks as if the cursor were
// absent. The result tells whether a cursor was met, not whether a name was: without a name
// r_identifier is empty, no error is set, and the caller has to check.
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
    // Tells the completion that the name is already followed by "(". The parenthesis is left for
    // the caller.
    if (tokenizer->get_token() == VT::TK_LEFT_PAREN) {
        completion.identifier_is_call = true;
    }
    return true;
}

// Notes a completion inside a call's argument list, with the zero-based number of the argument and
// the scope the parser is in. It consumes the current token, whichever that is: mostly the cursor,
// but the string constant in the string case of _parse_call_arguments.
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

// Reads a type name. On entry the current token is the one in front of it, such as ":", "->" or
// "as", which the first advance takes. False may come without an error, so callers add their own
// message when has_error is not set. r_type is changed even on failure and must not be used then.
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
            // "void" is accepted only where the caller allows it, which _parse_function does for
            // return types. It is stored as the built-in type NIL.
            if (!p_can_be_void) {
                return false;
            }
            r_type.kind = DataType::BUILTIN;
            r_type.builtin_type = Variant::NIL;
        } break;
        case VT::TK_BUILT_IN_TYPE: {
            r_type.builtin_type = tokenizer->get_token_type();
            // Object has a Variant type of its own, but here it is the root of the engine classes.
            // As a NATIVE type it is compared by class name like other engine classes.
            if (r_type.builtin_type == Variant::OBJECT) {
                r_type.kind = DataType::NATIVE;
                r_type.native_type = "Object";
            } else {
                r_type.kind = DataType::BUILTIN;
            }
        } break;
        case VT::TK_IDENTIFIER: {
            r_type.native_type = tokenizer->get_token_identifier();
            // Some engine classes are registered with a leading underscore that scripts do not
            // write. The type keeps the name as written. Names unknown to ClassDB stay UNRESOLVED,
            // with the text in native_type, for a later pass to look up.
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
    // Built-in and engine types have no inner classes to name, so the type ends here and a
    // following "." is left to the caller.
    if (!can_index) {
        return true;
    }

    // Names and dots have to alternate. For "A.B.C" the first name is already in full_name, and
    // the loop adds ".B" and ".C"; last_was_name catches two dots or two names in a row. The first
    // token that is neither ends the type, unless the token before it was a dot.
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

// Gives a variable without an initial value a node for its type's default, such as 0 for int.
// Arrays and dictionaries become literal nodes rather than constants, so a new container is built
// when the code runs instead of one value being shared. Untyped variables, objects and types that
// are not built-in start as null.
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

// Wraps a value together with the type it implies. Callers that want the line of a particular
// token set it on the returned node.
VXScriptParser::ConstantNode *VXScriptParser::_make_constant(const Variant &p_value) {
    ConstantNode *c = alloc_node<ConstantNode>();
    c->value = p_value;
    c->datatype = _type_from_variant(p_value);
    return c;
}

// -- Expressions ----------------------------------------------------------------------------------

// The operator of a token that may follow an operand; false for every other token.
static bool operator_of_token(VT::TokenCode p_token, ON::Operator &r_op) {
    // Looks only at tokens in operator position, so "+" and "-" are the binary operators here;
    // their prefix forms, like "not" and "~", are handled where _parse_expression expects an
    // operand. "if" and "else" appear because a conditional is written after its first value.
    // OP_IS may still turn into OP_IS_BUILTIN once the operand after it is known.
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

// Rewrites the "$" shorthand as a method call: $A/B becomes self.get_node("A/B") with the path as
// a NodePath constant. Parts may be names or string constants, and need_name makes them alternate
// with slashes, so a second name without a slash ends the path and stays for the caller. The call
// node has the usual layout of object, method name, arguments, which _parse_member relies on to
// recognize it.
VXScriptParser::Node *VXScriptParser::_parse_node_path() {
    tokenizer->advance(); // "$"
    int line = tokenizer->get_token_line();
    String path;
    bool need_name = true;
    while (true) {
        VT::TokenCode token = tokenizer->get_token();
        if (token == VT::TK_SLASH) {
            // A slash where a name is due ends the path. At the very start this leaves the path
            // empty, and the check after the loop reports it.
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

// Reads "preload(path)" and yields the loaded resource as a constant. The path has to be known
// while parsing: a string, an expression that folds to one, or a constant of the current class.
// The path is added to the dependencies before anything is loaded, so it is listed even when
// loading fails or is not wanted.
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
        // A name that is still an identifier after reduction may be a constant of the class being
        // read. Only constants declared earlier in the source are in the table by now, and outer
        // or base classes are not searched here.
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
    // When only dependencies are collected, or when validating, resource stays null and the
    // constant gets the type of null rather than that of the file.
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
                // A script that loads but cannot be instanced has not been compiled completely,
                // which in a preload points to a cycle or to an error in that script. The message
                // waits until the ")" has been checked.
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

// Accepts two forms, "yield()" and "yield(object, signal)"; one argument or three are errors. The
// enclosing function is marked as having a yield as soon as the keyword is seen, before the syntax
// is checked. The node holds either no arguments or exactly these two.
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
    // parenthesis_depth is not raised yet, so line breaks after the "(" are skipped by hand before
    // the test for an empty argument list.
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

// Handles a built-in type followed by a dot. A constant of the type becomes a constant node at
// once. A method called on the type is turned into a call on a default value of it, so T.f(x) is
// built as T().f(x). Anything else is an error, except for Object's integer constants, which come
// from ClassDB.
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
    // Only methods that do not change their object and that return the same type qualify. For
    // these the default object is no more than a starting point, and the result is a new value of
    // the type.
    if (tokenizer->get_token() == VT::TK_LEFT_PAREN && Variant::is_method_const(bi_type, identifier) &&
        Variant::get_method_return_type(bi_type, identifier) == bi_type) {
        tokenizer->advance();
        // The receiver: a call whose callee is the type and which has no arguments, that is, a
        // constructor giving the default value. Reduction can fold this inner call into a
        // constant.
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

// Parses a call written as name and "(". The first entries of the argument list say what is
// called: a TypeNode for a constructor, a BuiltInFunctionNode for a built-in function, or self and
// a method name for anything else. The written arguments start at index 1 in the first two forms
// and at index 2 in the third; _fold_operator depends on this layout.
VXScriptParser::Node *VXScriptParser::_parse_call(bool p_static, bool p_parsing_constant) {
    OperatorNode *op = alloc_node<OperatorNode>();
    op->op = ON::OP_CALL;

    if (tokenizer->get_token() == VT::TK_BUILT_IN_TYPE) {
        Variant::Type bt = tokenizer->get_token_type();
        // "Array()" and "Dictionary()" become empty literals so that a new container is made when
        // the code runs; as a constructor call without arguments, _fold_operator would turn it
        // into one constant. In constant expressions that folding is just what is wanted, so the
        // call is kept there. The offset of 2 looks past the type and the "(".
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
        // Takes the "(". _get_completable_identifier has already consumed the name, together with
        // a cursor in or behind it.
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

// Resolves a bare name as far as is possible at this point. Local variables of the enclosing
// blocks come first. In a constant expression the name must have a value now, so class constants,
// the language's globals, global script classes and constants of base scripts are tried in that
// order. If nothing fits, the result is a plain identifier, and the caller or a later pass decides
// what it means.
VXScriptParser::Node *VXScriptParser::_parse_name(bool p_parsing_constant) {
    int line = tokenizer->get_token_line();
    StringName identifier;
    _get_completable_identifier(identifier);

    // Goes from the innermost block outward and records the block that declares the name. Only
    // variables declared so far are found, because _parse_var enters a variable after its initial
    // value has been read.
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
        if (language) {
            const Map<StringName, Variant>::Element *N = language->get_named_globals_map().find(identifier);
            if (N) {
                ConstantNode *c = alloc_node<ConstantNode>(); // its data type is left unset
                c->value = N->get();
                c->line = line;
                return c;
            }
        }
        int64_t value = 0;
        // Named engine constants are looked up directly only when no script language is
        // registered; otherwise the lookups in the language's tables above have covered the
        // globals.
        if (!language && find_global_constant(identifier, value)) {
            ConstantNode *c = alloc_node<ConstantNode>();
            c->value = value;
            c->line = line;
            return c;
        }
        // Everything below may load other scripts, which a run that only collects dependencies
        // must not do. A name that needs such a lookup stays an identifier in that mode.
        if (!dependencies_only) {
            // A global script class stands for its script when that compiled.
            if (ScriptRegistry::is_global_class(identifier) &&
                ScriptRegistry::get_global_class_path(identifier) != self_path) {
                // The class being parsed was excluded above by its path, since its own script is
                // not finished yet. If the other script cannot be loaded or instanced, the search
                // goes on instead of reporting an error here.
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
                // Resolves the base of the current class ahead of the regular inheritance pass,
                // because a constant expression needs the value now. The test on
                // base_type.has_type above keeps this from being repeated once the base is known.
                _determine_inheritance(current_class, false);
                if (has_error) {
                    return nullptr;
                }
            }
            const DataType &base = current_class->base_type;
            if (base.has_type && base.kind == DataType::VXSCRIPT && base.script_type.is_valid() &&
                base.script_type->can_instance()) {
                // Starts at the direct base and moves up, so a constant in a nearer class is found
                // before one of the same name further up.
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

// Reads "[...]" with the current token on the bracket. One flag is enough: a comma must follow an
// element, and an element must follow a comma. So [1, 2,] is accepted, while [1,,2] and [,] are
// refused. Line breaks between elements are skipped here, but parenthesis_depth is not raised, so
// an element's own expression ends at a line break unless parentheses are open around it.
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

// Reads "{...}" as a small state machine. For {"a": 1} the states go from key to colon to value to
// comma, and the closing brace is accepted in the last one. It is also accepted where a key may
// stand, which allows {} and a comma after the last pair. The form name = value is a shorthand
// whose key is the name as a string.
VXScriptParser::Node *VXScriptParser::_parse_dictionary_literal(Node * /*p_parent*/, bool p_static, bool p_allow_assign,
                                                                bool p_parsing_constant) {
    enum DictExpect { DICT_EXPECT_KEY, DICT_EXPECT_COLON, DICT_EXPECT_VALUE, DICT_EXPECT_COMMA };
    // What each state waits for, as the error says when another token comes.
    static const char *const expected[] = { "key or '}' expected", "':' expected", "value expected",
                                            "',' or '}' expected" };

    tokenizer->advance();
    DictionaryNode *dict = alloc_node<DictionaryNode>();
    DictExpect expecting = DICT_EXPECT_KEY;
    Node *key = nullptr;
    // Holds the keys that were plain constants when read. Keys are not reduced at this point, so a
    // key written as an expression, such as 1 + 1, is not compared with the others.
    Set<Variant> keys;

    while (true) {
        VT::TokenCode token = tokenizer->get_token();
        if (token == VT::TK_EOF) {
            _set_error("Unterminated dictionary");
            return nullptr;
        }
        if (token == VT::TK_NEWLINE) {
            tokenizer->advance();
            continue;
        }
        // A closing brace may come where a key or a comma may; a comma only after a value, a colon only
        // after a key; anything else starts a key or a value.
        bool refused = false;
        if (token == VT::TK_RIGHT_BRACE) {
            refused = expecting == DICT_EXPECT_COLON || expecting == DICT_EXPECT_VALUE;
        } else if (token == VT::TK_COMMA) {
            refused = expecting != DICT_EXPECT_COMMA;
        } else if (token == VT::TK_COLON) {
            refused = expecting != DICT_EXPECT_COLON;
        } else {
            refused = expecting == DICT_EXPECT_COMMA || expecting == DICT_EXPECT_COLON;
        }
        if (refused) {
            _set_error(expected[expecting]);
            return nullptr;
        }
        if (token == VT::TK_RIGHT_BRACE) {
            tokenizer->advance();
            return dict;
        }
        if (token == VT::TK_COMMA || token == VT::TK_COLON) {
            expecting = token == VT::TK_COMMA ? DICT_EXPECT_KEY : DICT_EXPECT_VALUE;
            tokenizer->advance();
            continue;
        }
        if (expecting == DICT_EXPECT_KEY) {
            if (tokenizer->can_token_be_name(0, false) && tokenizer->get_token(1) == VT::TK_EQUAL) {
                // name = value
                key = _make_constant(String(tokenizer->get_token_literal()));
                // Steps over the name and the "=", then falls through to the value below in the
                // same turn. The form with a colon instead goes round the loop again.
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

// Reads ".name(arguments)", a call to the parent class's version of a method. The node lists the
// method name first and then the arguments, without an object in front, unlike OP_CALL. A dot and
// a name without "(" is refused, so a parent's variable cannot be reached this way.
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

// Reads one expression as a flat list of operands and operators and hands the list to
// _reduce_expression_list for grouping. Each turn of the loop takes prefix operators or one
// operand with its postfix chain and cast, then the operator behind it; -a + b gives the entries
// negate, a, add, b. The expression ends at the first token that is no operator, and that token is
// left for the caller. Parentheses, subscripts and literals recurse, which NestingScope limits.
VXScriptParser::Node *VXScriptParser::_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign,
                                                        bool p_parsing_constant) {
    NestingScope nesting(this);
    if (!nesting.ok) {
        return nullptr;
    }

    // This expression's entries are the tail of the shared stack from `base` on.
    const uint32_t base = expression_stack.size();
    // Cuts the shared stack back to where this expression began, on whichever return is taken,
    // including those on errors. It works with an index and not a pointer because nested
    // expressions can make the stack grow and move.
    struct StackTail {
        LocalVector<ExpressionEntry> &stack;
        uint32_t base;
        ~StackTail() { stack.resize(base); }
    } tail{expression_stack, base};
    int expression_line = tokenizer->get_token_line();

    while (true) {
        // Inside parentheses a line break is only white space. The same is done after the operand
        // below, so an operator may start the next line there.
        if (parenthesis_depth > 0) {
            while (tokenizer->get_token() == VT::TK_NEWLINE) {
                tokenizer->advance();
            }
        }

        // Finds where the "(" of a call would stand when the cursor splits or follows the name.
        // For the tokens name, cursor, name, "(" the offset goes from 1 to 2 to 3, and the call
        // test below then looks at the right token.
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
            // Whatever was written inside comes back as a single node, so it takes part in the
            // outer grouping as one operand. No node records the parentheses themselves.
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
            // p_static is also set for constants and export hints, where no instance exists
            // either.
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
            // This branch stands before the one for plain names because both accept the same
            // tokens; only the "(" tells a call from a name. Constructors and built-in functions
            // come through here too.
            expr = _parse_call(p_static, p_parsing_constant);
            if (!expr) {
                return nullptr;
            }
        } else if (tokenizer->can_token_be_name(0, true)) {
            expr = _parse_name(p_parsing_constant);
        } else if (token == VT::TK_PLUS || token == VT::TK_MINUS || token == VT::TK_NOT || token == VT::TK_TILDE) {
            // An operand is due, so these tokens can only be prefix operators. Each goes on the
            // stack as an entry and the loop starts again to look for the operand; several in a
            // row are sorted out during the reduction.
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
            // "not" binds more loosely than the other prefix operators, so "- not a" has no
            // sensible grouping and is refused at once. "not -a" and "not not a" pass.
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
            // A dot where an operand is due has no object to its left, so it means a call to the
            // parent class.
            expr = _parse_parent_call(p_static, p_parsing_constant);
            if (!expr) {
                return nullptr;
            }
        } else if (token == VT::TK_BUILT_IN_TYPE && expression_stack.size() > base &&
                   expression_stack[expression_stack.size() - 1].is_op &&
                   expression_stack[expression_stack.size() - 1].op == ON::OP_IS) {
            // The right side of "is" is a built-in type, which is a token and not a value, so the
            // operator is changed to the variant that takes a TypeNode. The test against base
            // above makes sure that the operator belongs to this expression and not to an
            // enclosing one.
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
            // Postfix parts are attached before an operator is looked at, so they bind more
            // tightly than every operator: -a.b[0] negates the element. Each round wraps the
            // expression so far as the first argument of a new node, which gives a.b.c a chain
            // nested on the left; _reduce_operator walks such chains in a loop.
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
                    // The cursor stands right behind the dot and no name was typed yet. The
                    // placeholder lets the rest of the line parse, so that the completion gets a
                    // tree around the cursor.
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
                // Line breaks are ignored between the brackets, just as they are in parentheses.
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
        // A cast applies to the operand just read with its postfix chain, not to the expression so
        // far: "a + b as int" casts b only. Prefix operators are still waiting on the stack, so in
        // "-a as int" the cast comes first and the minus is applied to its result.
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
        // An assignment is accepted only where the caller allows one, which ordinary statements
        // do, and only once: the flag is cleared here, so "a = b = c" is refused at the second
        // sign. The result of a cast is no place to store a value and is refused as a target too.
        if (is_assignment(op)) {
            if (!p_allow_assign || is_cast) {
                _set_error("Unexpected assign.");
                return nullptr;
            }
            p_allow_assign = false;
            // Completion right after "=": this advance moves to the cursor and the one below moves
            // past it, so the right side starts with the next token.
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

// Gives each operator its place in the grouping: the smaller the number, the tighter it binds. So
// -a * b is (-a) * b, since 1 comes before 2, and "not a in b" is not (a in b), since 10 comes
// before 11. _reduce_expression_list has the range -1 to 15 and the 14 of conditionals written
// into it, so a changed number here needs a change there.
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
            // "else" is no choice of its own; the "if" it belongs to consumes it. The special
            // value keeps it out of the sorted order and lets the reduction find an "else" that
            // has no "if".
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

// Reduces the expression's list to one tree by operator priority. The operators are taken in the
// order of a repeated scan for the tightest one (leftmost among equals, rightmost among
// conditionals), which fixes the grouping and which malformed part is reported first. Priorities
// never change, so that order is known before the first step: a counting sort by priority gives
// it, and a linked list gives each step its neighbours, so the whole reduction is linear in the
// length of the list instead of a scan per step.
VXScriptParser::Node *VXScriptParser::_reduce_expression_list(uint32_t p_base, int p_line) {
    // The entries of this expression are the tail of the shared stack. The pointer taken on the
    // next line stays valid because nothing is pushed on that stack until the tree is complete.
    const int count = (int)(expression_stack.size() - p_base);
    ExpressionEntry *entries = expression_stack.ptr() + p_base;
    if (count == 1) {
        if (entries[0].is_op) {
            _set_error("Unexpected end of expression...");
            return nullptr;
        }
        return entries[0].node;
    }

    // Priorities -1 (is) to 15 (assignments) sort into one bucket each.
    enum { PRIORITY_FIRST = -1, PRIORITY_LAST = 15, BUCKETS = PRIORITY_LAST - PRIORITY_FIRST + 1 };
    // Working storage kept between calls to avoid allocating for each expression. Old contents may
    // still be there, which is why the loop below sets every field of every link.
    reduce_links.resize(count);
    ReduceLink *links = reduce_links.ptr();
    int bucket_size[BUCKETS + 1] = {};
    bool has_invalid = false;
    for (int i = 0; i < count; i++) {
        links[i].prev = i - 1;
        links[i].next = i + 1 < count ? i + 1 : -1;
        links[i].alive = true;
        links[i].priority = -3;
        if (!entries[i].is_op) {
            continue;
        }
        bool unary;
        bool ternary;
        links[i].priority = operator_priority(entries[i].op, unary, ternary);
        if (links[i].priority >= PRIORITY_FIRST) {
            // Each count is stored one place above its bucket, so that the running sum further
            // down turns the counts into starting positions without a second array. An operator of
            // priority 2 belongs to bucket 3 and is counted in slot 4.
            bucket_size[links[i].priority - PRIORITY_FIRST + 1]++;
        } else if (links[i].priority == -3) {
            has_invalid = true;
        }
    }

    // The scan's checks that stop before any choice: an operator code the list cannot hold, and
    // the else of a conditional with no tighter operator before it.
    if (has_invalid) {
        int min_priority = 0xFFFFF;
        for (int i = 0; i < count; i++) {
            if (!entries[i].is_op) {
                continue;
            }
            if (links[i].priority == -3) {
                _set_error("VXScriptParser bug, invalid operator in expression: " + itos(entries[i].op));
                return nullptr;
            }
            if (links[i].priority == -2) {
                if (min_priority > 14) {
                    _set_error("Unexpected operator");
                    return nullptr;
                }
                continue;
            }
            min_priority = MIN(min_priority, links[i].priority);
        }
    }

    for (int b = 1; b <= BUCKETS; b++) {
        bucket_size[b] += bucket_size[b - 1]; // now the start of bucket b
    }
    const int choices = bucket_size[BUCKETS];
    reduce_order.resize(choices);
    // Filling from left to right keeps operators of equal priority in source order, so the
    // leftmost is taken first and a - b - c becomes (a - b) - c. For a + b * c the multiplication,
    // at index 3 with priority 2, comes first in the order and the addition, at index 1 with
    // priority 3, second.
    for (int i = 0; i < count; i++) {
        if (entries[i].is_op && links[i].priority >= PRIORITY_FIRST) {
            reduce_order[bucket_size[links[i].priority - PRIORITY_FIRST]++] = i;
        }
    }
    // Conditionals group from the right: their bucket is taken last to first.
    {
        // Placing the entries moved each bucket's start up to its end, so the slot below now holds
        // where this bucket begins and its own slot where it ends. Reversing the range makes "a if
        // x else b if y else c" take the second "if" first, which gives a if x else (b if y else
        // c).
        const int b = 14 - PRIORITY_FIRST;
        int from = b ? bucket_size[b - 1] : 0;
        int to = bucket_size[b] - 1;
        while (from < to) {
            SWAP(reduce_order[from], reduce_order[to]);
            from++;
            to--;
        }
    }

    int remaining = count;
    int next_choice = 0;
    // Both positions move only forward over the whole reduction. That is enough because an entry
    // that was removed or turned into an operand does not become an operator again, and it keeps
    // the total work linear.
    int first_else = 0;  // no else of a conditional alive before this entry
    int first_tight = 0; // no alive operator of priority 14 or tighter before this entry
    // Takes an entry out of the linked list. Indexes do not change, so the choices in reduce_order
    // stay valid. The operand that remains holds the new node and stands for everything merged
    // into it.
    auto remove = [&](int p_index) {
        ReduceLink &link = links[p_index];
        link.alive = false;
        if (link.prev >= 0) {
            links[link.prev].next = link.next;
        }
        if (link.next >= 0) {
            links[link.next].prev = link.prev;
        }
        remaining--;
    };
    auto is_op_at = [&](int p_index) { return entries[p_index].is_op; };

    while (remaining > 1) {
        while (first_else < count &&
               !(links[first_else].alive && entries[first_else].is_op && links[first_else].priority == -2)) {
            first_else++;
        }
        while (first_tight < count && !(links[first_tight].alive && entries[first_tight].is_op &&
                                        links[first_tight].priority >= PRIORITY_FIRST && links[first_tight].priority <= 14)) {
            first_tight++;
        }
        // An "else" with nothing in front of it that could lead to an "if": in "a else b" no such
        // operator exists, so first_tight runs to the end and lies beyond the "else". In "a if c
        // else b" the "if" stands before it and the test passes.
        if (first_else < count && first_tight > first_else) {
            _set_error("Unexpected operator");
            return nullptr;
        }

        // An operator can be used up before its turn, since a run of prefix operators is folded as
        // a whole. Such an entry has either been removed or is still in the list but now holds an
        // operand, so both marks are tested.
        while (next_choice < choices &&
               !(links[reduce_order[next_choice]].alive && entries[reduce_order[next_choice]].is_op)) {
            next_choice++;
        }
        if (next_choice == choices) {
            _set_error("Yet another parser bug....");
            ERR_FAIL_V(nullptr);
        }
        const int chosen = reduce_order[next_choice];
        bool is_unary;
        bool is_ternary;
        operator_priority(entries[chosen].op, is_unary, is_ternary);

        // The operand may lie behind further prefix operators. In - - a the left minus is chosen,
        // the search runs to a, and the loop folds the inner minus first and the chosen one last.
        // In ~-a the minus is folded along with the "~", although its own priority is looser,
        // because it stands between the "~" and its operand.
        if (is_unary) {
            int operand = chosen;
            while (is_op_at(operand)) {
                operand = links[operand].next;
                if (operand < 0) {
                    _set_error("Unexpected end of expression...");
                    return nullptr;
                }
            }
            // Fold the run of prefix operators from the innermost outward.
            for (int i = links[operand].prev; true; i = links[i].prev) {
                const int inner = links[i].next;
                OperatorNode *op = alloc_node<OperatorNode>();
                op->op = entries[i].op;
                op->arguments.push_back(entries[inner].node);
                op->line = p_line;
                // The operator's entry becomes an operand in place. Its left neighbour then sees a
                // value, which lets a binary operator in front of it, as in a * -b, be taken
                // later.
                entries[i].is_op = false;
                entries[i].node = op;
                remove(inner);
                if (i == chosen) {
                    break;
                }
            }
        } else if (is_ternary) {
            // The source order is value, "if", condition, "else", other value. Tighter operators
            // have been merged by now, so each of the three parts should be a single operand, and
            // whatever still is an operator here is a mistake in the source.
            const int before = links[chosen].prev;
            const int condition = links[chosen].next;
            if (before < 0 || condition < 0) {
                _set_error("Parser bug...");
                ERR_FAIL_V(nullptr);
            }
            // The entry right after the condition must be the "else". In "a if c" there is none,
            // which is the usual way to this error.
            const int else_at = links[condition].next;
            if (else_at < 0 || !entries[else_at].is_op || entries[else_at].op != ON::OP_TERNARY_ELSE) {
                _set_error("Expected else after ternary if.");
                return nullptr;
            }
            const int after = links[else_at].next;
            if (after < 0) {
                _set_error("Expected value after ternary else.");
                return nullptr;
            }
            if (is_op_at(before)) {
                _set_error("Parser bug...");
                ERR_FAIL_V(nullptr);
            }
            if (is_op_at(condition)) {
                _set_error("Unexpected two consecutive operators after ternary if.");
                return nullptr;
            }
            if (is_op_at(after)) {
                _set_error("Unexpected two consecutive operators after ternary else.");
                return nullptr;
            }
            OperatorNode *op = alloc_node<OperatorNode>();
            op->op = ON::OP_TERNARY_IF;
            op->line = p_line;
            op->arguments.push_back(entries[condition].node); // condition
            op->arguments.push_back(entries[before].node);    // value if true
            op->arguments.push_back(entries[after].node);     // value if false
            // The result takes the place of the first value, and the other four entries go. An
            // enclosing conditional or an assignment then finds one operand at that position.
            entries[before].node = op;
            remove(chosen);
            remove(condition);
            remove(else_at);
            remove(after);
        } else {
            const int left = links[chosen].prev;
            const int right = links[chosen].next;
            if (left < 0 || right < 0) {
                _set_error("Parser bug...");
                ERR_FAIL_V(nullptr);
            }
            if (is_op_at(left)) {
                _set_error("Parser bug...");
                ERR_FAIL_V(nullptr);
            }
            // Reached when a looser prefix operator follows: in "a * not b" the multiplication is
            // chosen first and finds "not" on its right. With a minus this does not happen, since
            // the minus is tighter and has been folded before.
            if (is_op_at(right)) {
                _set_error("Unexpected two consecutive operators.");
                return nullptr;
            }
            OperatorNode *op = alloc_node<OperatorNode>();
            op->op = entries[chosen].op;
            op->line = p_line;
            op->arguments.push_back(entries[left].node);
            op->arguments.push_back(entries[right].node);
            // The left operand's entry receives the new node, so the next operator of the same
            // priority to the right finds it as its left operand. That makes binary operators
            // group from the left.
            entries[left].node = op;
            remove(chosen);
            remove(right);
        }
    }

    int last = 0;
    while (!links[last].alive) {
        last++;
    }
    if (entries[last].is_op) {
        // A lone prefix operator at the end of the list.
        _set_error("Unexpected end of expression...");
        return nullptr;
    }
    return entries[last].node;
}

// -- Reduction and constant folding ---------------------------------------------------------------

VXScriptParser::Node *VXScriptParser::_parse_and_reduce_expression(Node *p_parent, bool p_static,
                                                                   bool p_reduce_constants, bool p_allow_assign) {
    // Does both steps that callers usually want together. p_reduce_constants serves twice: the
    // parse resolves names to values, and the reduction may turn array and dictionary literals
    // into constants. A problem found while folding also yields null, although the reduction
    // itself returned a node. Null without has_error is possible when the completion cursor
    // stopped the parse.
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

// Replaces a node by a simpler one where its value is known while parsing; callers must store the
// returned pointer in place of the old one. Literals have their parts reduced in place. With
// p_to_const a literal made of constants becomes one constant; without it the literal stays a
// node, so each run of the code gets a container of its own. Kinds of nodes not listed come back
// unchanged.
VXScriptParser::Node *VXScriptParser::_reduce_expression(Node *p_node, bool p_to_const) {
    // Operator chains are walked in a loop (_reduce_operator); what still recurses is real nesting
    // and the few turns of precedence inside one flat expression, bounded like the parse.
    NestingScope nesting(this);
    // Too deep: the node is returned as it is, so callers need not expect null.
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
                // Keys are equal here after folding, not only as written, so if two expressions
                // give the same key, the later pair overwrites the earlier one.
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

static bool is_string_constant(const VXScriptParser::Node *p_node) {
    return p_node->type == VXScriptParser::Node::TYPE_CONSTANT &&
           static_cast<const VXScriptParser::ConstantNode *>(p_node)->value.get_type() == Variant::STRING;
}

// Folds an operator and the chain of operators in its first operand. For a + b + c the outer
// addition is put on reduce_chain and a + b is folded first; then the outer one is folded with
// that result as its first argument. Nested calls share reduce_chain, and each works only on the
// part from its own base upward.
VXScriptParser::Node *VXScriptParser::_reduce_operator(OperatorNode *p_op, bool p_to_const) {
    // A chain whose first operands are operators again (a + b + c ..., - - a, a.b.c ...) is walked
    // down and then reduced from its deepest link upward in a loop: a flat expression of 100,000
    // terms is no nesting and must not take a native frame per term. Only the other operands
    // recurse; the order of the work is that of the recursive walk.
    const uint32_t base = reduce_chain.size();
    OperatorNode *link = p_op;
    while (!link->arguments.empty() && link->arguments[0]->type == Node::TYPE_OPERATOR) {
        reduce_chain.push_back(link);
        link = static_cast<OperatorNode *>(link->arguments[0]);
    }
    // The deepest link has no operator as its first argument, but that argument can still be a
    // literal with parts to reduce, so nothing is counted as done yet.
    Node *reduced = _fold_operator(link, 0, p_to_const);

    // A run of string constants joined by "+" grows one buffer instead of making a longer constant
    // at every step, which would be quadratic in the length of the run.
    String text;
    bool in_text = false;
    while (reduce_chain.size() > base) {
        OperatorNode *outer = reduce_chain[reduce_chain.size() - 1];
        reduce_chain.resize(reduce_chain.size() - 1);
        int reduced_count = 1;
        // Follow "a" + "b" + "c" + x: the deepest pair folds to the constant "ab", "c" is appended
        // to text to make "abc", and x is no string constant, so the text is turned into a
        // constant again and the last addition is folded in the normal way. While in_text is set,
        // text holds the current value and reduced is out of date.
        if (outer->op == ON::OP_ADD && outer->arguments.size() == 2 && (in_text || is_string_constant(reduced))) {
            Node *right = _reduce_expression(outer->arguments[1], p_to_const);
            outer->arguments.write[1] = right;
            // The right operand has been reduced above, and this count keeps _fold_operator from
            // reducing it a second time.
            reduced_count = 2;
            if (is_string_constant(right)) {
                if (!in_text) {
                    text = static_cast<ConstantNode *>(reduced)->value;
                    in_text = true;
                }
                text += String(static_cast<ConstantNode *>(right)->value);
                continue;
            }
        }
        if (in_text) {
            reduced = _make_constant(text);
            text = String();
            in_text = false;
        }
        outer->arguments.write[0] = reduced;
        reduced = _fold_operator(outer, reduced_count, p_to_const);
    }
    if (in_text) {
        reduced = _make_constant(text);
    }
    return reduced;
}

// Folds one operator when its operands allow it. The first p_reduced arguments have been reduced
// already; the rest are done here. The result is the node to use from now on: a constant, one
// branch of a conditional, or p_op itself when nothing could be folded. On an error p_op is
// returned as well, with has_error set, so the pointer is not null.
VXScriptParser::Node *VXScriptParser::_fold_operator(OperatorNode *p_op, int p_reduced, bool p_to_const) {
    bool all_constants = true;
    for (int i = 0; i < p_op->arguments.size(); i++) {
        if (i >= p_reduced) {
            p_op->arguments.write[i] = _reduce_expression(p_op->arguments[i], p_to_const);
        }
        if (p_op->arguments[i]->type != Node::TYPE_CONSTANT) {
            all_constants = false;
        }
    }

    switch (p_op->op) {
        // What these give depends on the running object or on the state of the function, so they
        // are left for run time even when their operands are constant.
        case ON::OP_PARENT_CALL:
        case ON::OP_IS:
        case ON::OP_YIELD:
            return p_op;
        case ON::OP_CALL: {
            if (p_op->arguments.size() < 1) {
                return p_op;
            }
            Node *callee = p_op->arguments[0];
            // Only constructors and the built-in functions that is_foldable names can be computed
            // now. Method calls, and functions whose result may differ at run time, keep their
            // node.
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
                // Trailing parameters may have defaults: with three parameters and one default, a
                // call may pass two or three values. Functions with a variable argument list are
                // exempt from both limits.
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
                    // The function runs only after the count and the types have passed, because
                    // functions with a fixed list read their arguments without checking how many
                    // there are.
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
                        // ce.argument counts from zero while the message counts from one, so the
                        // first argument is shown as #1.
                        message = "Invalid argument (#" + itos(ce.argument + 1) + ") for " + subject + ".";
                        break;
                    default:
                        message = "Invalid arguments for " + subject + ".";
                        break;
                }
                if (!has_error) {
                    // The operator's own line is given, since the tokenizer has already moved to
                    // the end of the expression. An earlier error is kept.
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
            // The second argument is an identifier, the member's name, so all_constants is false
            // for this operator. The object is therefore tested on its own here.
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
            // The left side has been reduced by now, so a name that stands for a constant shows up
            // as one and is refused. Plain names and the two index forms may be assigned to. Other
            // operators, such as a call or a sum, yield a value without a place to store into.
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
            // Picks the branch while parsing, but only when both branches are constant as well as
            // the condition. The arguments are in the order condition, value if true, value if
            // false.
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
    // Operators without a counterpart in Variant cannot be evaluated here. With operands that are
    // not all constant that is an ordinary case for run time; with constants it is reported as an
    // internal error.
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
    // Constant operands that do not fit the operator are reported while parsing instead of waiting
    // for the line to run. The operator's line is used, as the token position is already past it.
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
    // Handles a line break inside a block or a class. True means that the same level goes on.
    // False without an error means that the level ended: one or more entries have been popped from
    // indent_stack, and enclosing loops compare the top with their own level to see whether they
    // end too. False with has_error means bad indentation. Blank lines and a break before the end
    // of the text are passed over without looking at indentation.
    if (tokenizer->get_token(1) == VT::TK_EOF || tokenizer->get_token(1) == VT::TK_NEWLINE) {
        tokenizer->advance();
        return true;
    }

    IndentLevel next(tokenizer->get_token_line_indent(), tokenizer->get_token_line_tab_indent());
    // A copy, not a reference, unlike in _enter_indent_block, because the stack is shortened
    // further down.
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
        // Deeper lines are opened only by _enter_indent_block after a header, so more indentation
        // in the middle of a block is an error. The message names the tabs when they went down
        // while the width went up.
        _set_error(next.tab_indent < top.tab_indent ? "Mixed tabs and spaces in indentation." : "Unexpected indentation.");
        return false;
    }
    if (next.tab_indent > top.tab_indent) {
        _set_error("Mixed tabs and spaces in indentation.");
        return false;
    }
    // Pops until the new line's width is found. With levels 0, 4 and 8, a line at 4 pops once, and
    // a line at 0 pops twice while this method returns false a single time. A line at 2 pops the 8
    // and the 4, then finds 0, which is smaller than 2, so it matches no outer level and is
    // refused.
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

// Makes a block inside p_parent and enters it in the parent's list. Flags such as can_break are
// not copied down: the check for "break" and "continue" walks up through parent_block instead, and
// name lookups do the same.
VXScriptParser::BlockNode *VXScriptParser::_make_nested_block(BlockNode *p_parent) {
    BlockNode *block = alloc_node<BlockNode>();
    block->parent_class = p_parent->parent_class;
    block->parent_block = p_parent;
    p_parent->nested_blocks.push_back(block);
    return block;
}

// Parses the indented body after a header; false when the body did not open (nothing recorded).
bool VXScriptParser::_open_body(BlockNode *p_body, bool p_static) {
    // The level pushed here is removed again while the body is parsed, either by the dedent that
    // ends it or by the end of a one-line body. Note that true only says that the body was opened;
    // errors inside it are seen through has_error.
    if (!_enter_indent_block(p_body)) {
        return false;
    }
    // current_block is what name lookups and completion start from, so it has to be the body
    // during the parse and the enclosing block again afterwards.
    BlockNode *outer = current_block;
    current_block = p_body;
    _parse_block(p_body, p_static);
    current_block = outer;
    return true;
}

// Reads statements until the block's level ends and appends them to p_block. It returns when the
// top of indent_stack drops below the level found on entry, at the end of the text, on an error,
// or after one statement when the body stands on the header's line. The block's level must be on
// indent_stack before the call, as _enter_indent_block leaves it.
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
        // A nested statement may have consumed a line break that closed several levels at once.
        // This block then finds the stack already below its own level and ends without reading
        // another token.
        if (indent_stack[indent_stack.size() - 1].indent < level.indent) {
            p_block->end_line = tokenizer->get_token_line();
            return;
        }
        // The line break that ended an inner block was consumed there, but it belongs between the
        // statements of this block. The inner block left its line in pending_newline_line, with -1
        // for none, and the marker is added here in its proper place.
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
                // Looks ahead so that something else on the line is refused before "pass" is
                // consumed. A line break is left for the next turn, which compares the
                // indentation. No node is made.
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
                // _parse_if reads on past line breaks to look for "elif" and "else", so it may
                // find that this block has ended too. In that case the end line has been set there
                // and the loop stops.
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
                // Both flags are set before the body is parsed, because "break" and "continue" are
                // checked at the moment they are read.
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
                // Searches outward from this block. A loop's body allows both words; the block
                // around the branches of a "match" allows "continue" alone, so "break" inside a
                // match needs a loop further out.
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
                // The keyword has been passed, and for a bare "return" the current token may
                // already be the line break, so the line is taken from the token before.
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
                // Marks this block only. _parse_if and _parse_match combine the marks of their
                // branches to decide whether the enclosing block returns on every path.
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
                // The last argument allows an assignment, which is how a statement such as "a = 1"
                // is read: as an expression whose loosest operator is the assignment.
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
            // Only a failure at the completion cursor is forgiven. The rest of that line is
            // dropped and the block goes on, so that the code after the cursor still ends up in
            // the tree. Any other error ends the block, and the callers see has_error.
            if (cursor_found && _recover_from_cursor() && !has_error) {
                // the rest of the line is skipped; go on with the single-line test
            } else {
                return;
            }
        }

        // A block on its header's line holds exactly one statement.
        if (indent_stack.size() >= 2 && indent_stack[indent_stack.size() - 2].indent == level.indent) {
            // Two equal widths on top of the stack come from _enter_indent_block, which pushed a
            // copy of the header's level for a body on the same line. The copy is removed and the
            // line break stays for the enclosing block. For an ordinary body the level below is
            // narrower and this test does not apply.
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

// Reads an "if" with its "elif" and "else" parts. Each "elif" becomes a new "if" as the single
// statement of the previous one's else_body, so "if a, elif b, else" is built as if a, else { if
// b, else }. cf_if moves down to the innermost one, which is where the next part is attached.
// p_level is the level of the block the "if" stands in.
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
        // Passes line breaks to reach a possible "elif" or "else". _parse_newline returns false
        // once a level has ended, and the tests below then tell whether the whole block is over.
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
            // This block has no header or indentation of its own; it only wraps the nested "if".
            // The body made below has p_block as its parent and not this wrapper, so name lookups
            // go straight from the branch to the enclosing block.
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

    // With an "else", one of the branches must run, so the enclosing block returns when all of
    // them do. Without one, control can pass by every branch, and the enclosing block cannot count
    // on a return.
    if (have_else) {
        cf_if->body->has_return = all_have_return;
        p_block->has_return = all_have_return;
    } else {
        cf_if->body->has_return = all_have_return;
        p_block->has_return = false;
    }
}

// Reads a local variable and adds two statements: the declaration, and an assignment of its first
// value. The second is there even without a written value, in which case the type's default is
// assigned, so the variable starts afresh each time the statement runs, for example in a loop.
void VXScriptParser::_parse_var(BlockNode *p_block, bool p_static) {
    tokenizer->advance();
    int var_line = tokenizer->get_token_line();
    if (!tokenizer->can_token_be_name(0, true)) {
        _set_error("Expected an identifier for the local variable name.");
        return;
    }
    StringName name = tokenizer->get_token_literal();
    // Arguments are kept in the function and not in a block's table, so the search through the
    // blocks below would miss them.
    if (current_function) {
        for (int i = 0; i < current_function->arguments.size(); i++) {
            if (name == current_function->arguments[i]) {
                _set_error("Variable \"" + String(name) + "\" already defined in the scope (at line " +
                           itos(current_function->line) + ").");
                return;
            }
        }
    }
    // A name may not hide one from an enclosing block: the search covers the whole chain of
    // parents. Blocks beside this one are not on that chain and may use the same name.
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
        // For ":=" only the ":" is taken. The "=" stays as the current token, so the value is read
        // by the same code as for an ordinary "=".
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
        // Counts values given in the source. A default filled in below does not count.
        lv->assignment_count++;
    } else {
        assigned = _get_default_value_for_type(lv->datatype, var_line);
    }

    // The name becomes visible only after its initial value has been parsed, so the value cannot
    // refer to the variable itself.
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
    // The first argument is the function, so the bounds start at index 1. range(5) becomes the
    // integer 5, range(2, 10) a vector of 2 and 10, and range(0, 10, 2) a vector of three. Any
    // other number of bounds leaves the call as it is.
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
            // Single precision holds every whole number up to 2 to the power 24, which is
            // 16777216, without a gap. range(0, 16777217) is therefore kept as a call, although
            // some larger numbers would happen to be exact.
            exact_in_float = exact_in_float && n >= -(int64_t(1) << 24) && n <= (int64_t(1) << 24);
        } else if (v.get_type() == Variant::REAL) {
            double d = v;
            // A fraction qualifies when it survives the way to single precision and back: 0.5
            // does, 0.1 does not.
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
            // A single integer bound does not pass through a vector, so it keeps its full 64 bits
            // and the test for exactness is not needed.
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
    // One bound that is known only at run time: range(n) becomes int(n), a constructor call around
    // the written expression, which gives the loop an integer to count to.
    OperatorNode *construct = alloc_node<OperatorNode>();
    construct->op = ON::OP_CALL;
    TypeNode *tn = alloc_node<TypeNode>();
    tn->value_type = Variant::INT;
    construct->arguments.push_back(tn);
    construct->arguments.push_back(p_call->arguments[1]);
    return construct;
}

// Reads "for name in container". The loop variable belongs to the body's block, not to the
// enclosing one, so its name is free again after the loop. It is entered only after the container
// has been parsed, so the container cannot refer to it, and before the body, which can.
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

    // Only a range has a known element type at this point: its elements are integers, also when
    // _rewrite_range keeps the call. For other containers the variable stays untyped here.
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
    // The loop itself gives the variable a value, which counts as one assignment.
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

// Reads "assert(condition)" or "assert(condition, message)". The arguments come from the reader
// used for calls, which does not reduce them, so each is reduced here. An error found by that
// reduction is noticed by _parse_block through has_error.
void VXScriptParser::_parse_assert(BlockNode *p_block, bool p_static) {
    tokenizer->advance();
    if (tokenizer->get_token() != VT::TK_LEFT_PAREN) {
        _set_error("Expected '(' after assert");
        return;
    }
    // Remembered because the arguments may run over several lines, and the node and the error
    // message should point to the start.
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
    // Both dots are separate tokens. The marker goes into p_pattern's array for dictionary
    // patterns as well, whose keys and values are otherwise kept in a map. In "[a, ..]" the reader
    // comes here after the comma, so the marker is the last entry.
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

// Reads one pattern, with nested ones for arrays and dictionaries. Null without an error means
// that the text ended where a pattern was due; _parse_match treats that as the end of the
// statement. Names bound by "var" are entered in current_block, so the caller must make the
// branch's body the current block first.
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
            // Enters the bound name in the branch's body, where _parse_match has pointed
            // current_block. The statements of the branch then find it like a local variable, and
            // a second binding of the same name in this pattern is refused by the search above.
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
                // A comma leads back to the top of the loop, where a closing bracket is accepted,
                // so a comma after the last element is allowed.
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
                // Keys have to be known while parsing: they are stored as constant nodes, and a
                // variable as key is refused.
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
                    // A key without ":" gets a null pattern, which means that no test for its
                    // value was written. Code that walks the map has to expect the null.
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
                // Walks from the outermost index down to the start of a chain such as A.B.C. Every
                // step must be a named index and the start must be a name. Calls, arithmetic that
                // did not fold and subscripts in brackets are refused.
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

// Reads a "match" with its branches. The statement added to p_block has a container block as its
// body; the branches' bodies are nested in that container, while the patterns and the subject are
// kept in the MatchNode. current_block changes with each branch and is set back to p_block at the
// end.
void VXScriptParser::_parse_match(BlockNode *p_block, bool p_static) {
    tokenizer->advance();
    MatchNode *match = alloc_node<MatchNode>();
    Node *subject = _parse_and_reduce_expression(p_block, p_static);
    if (!subject) {
        return;
    }
    match->subject = subject;

    // No block is passed here, so blank lines before the first branch leave no markers in the
    // tree.
    if (!_enter_indent_block()) {
        if (!has_error) {
            _set_error("Expected indented pattern matching block after \"match\".");
        }
        return;
    }

    BlockNode *container = _make_nested_block(p_block);
    container->can_continue = true;
    // Starts as true and is cleared by the first branch that does not return, or after the loop
    // when no branch catches every value. The statement as a whole returns only if some branch is
    // sure to run and each of them returns.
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

        // A branch's body may have left a line break to be recorded. There is no statement list
        // between the branches to put it in, and without this reset it would show up inside the
        // next branch.
        pending_newline_line = -1;
        PatternBranchNode *branch = alloc_node<PatternBranchNode>();
        branch->body = _make_nested_block(container);
        // Set before the patterns are read, because _parse_pattern declares bound names in the
        // current block and they must belong to this branch.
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
        // A binding or a "_" at the top of a pattern accepts any value. Inside an array or
        // dictionary pattern they do not count, because the container still has to match.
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
            // A name bound by one of several alternatives would have no value when another one
            // matched, so bindings are refused after a comma.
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
    // A return earlier in the block keeps its effect; the match can only add to it.
    p_block->has_return = p_block->has_return || container->has_return;
    p_block->statements.push_back(cf);
    // Only takes a semicolon if one follows. The branches normally end with a line break that is
    // already consumed, so the result is of no interest here.
    _end_statement();
}

// -- Classes --------------------------------------------------------------------------------------

void VXScriptParser::_parse_class(ClassNode *p_class) {
    NestingScope nesting(this);
    if (!nesting.ok) {
        return;
    }
    // The body's own level, for the main class the left margin. The loop below goes by the
    // keyword. Modifiers such as "export", "remote", "onready" and "static" leave the parser on
    // the word after them; what they mean travels on in current_export and rpc_mode or is read
    // back from the previous token.
    int indent_level = indent_stack[indent_stack.size() - 1].indent;

    while (true) {
        VT::TokenCode token = tokenizer->get_token();
        if (has_error) {
            return;
        }
        // The last function of an inner class may have consumed the line break that also ended the
        // class. The top of the stack is then below this class's level.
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
                // A string standing alone between declarations is skipped and leaves nothing in
                // the tree. Constants of other types are refused.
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
                // Leaves "var" as the current token for the next turn of the loop. _parse_member
                // sees that the token before it was "onready" and puts the initial value in
                // ready_block.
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
                // Called with "func" as the current token; _parse_function looks back at the token
                // before it to find "static".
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

// Accepts an engine class, a script path, or a chain of names, and a path may itself be followed
// by a chain: extends "base.ext".Inner gives the path and the name Inner. Nothing is looked up
// here, only the written parts are kept for the inheritance pass. The rule that it comes first is
// tested by whether the class already has constants, inner classes, functions or members.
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

    // "Object" arrives as a built-in type token and not as an identifier, so the loop for names
    // below would not accept it.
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
    // Collects the names and steps over the dots, so A.B.C gives three entries in order. The first
    // token that is neither ends the chain and is left to the caller, which checks for the end of
    // the statement.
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

// Registers the global name of the script. The checks look ahead at the name without consuming
// anything; the two tokens are taken once the name has been accepted. An icon path may follow
// after a comma.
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

    // The registry may already know this very script, since a file is parsed more than once in its
    // life. Only an entry with a different path is a conflict, and without a path of its own the
    // script cannot be compared.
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
        p_class->icon_path = tokenizer->get_token_constant();
        tokenizer->advance();
    } else if (tokenizer->get_token() == VT::TK_CONSTANT) {
        _set_error("The class icon must be separated by a comma.");
        return false;
    }
    return true;
}

// Reads "class Name", an optional "extends" and the indented body. The name must be new in this
// class and in every class around it, which is why the search climbs through outer_class and looks
// at inner classes, constants and members on each level.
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
            // The line comes from the constant's expression node, which _parse_constant gives the
            // line of the declaration.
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
    // Entered in the outer class before the body is read, so a class nested further in finds this
    // name when it checks for conflicts.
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
    // Constant lookups, preload and completion work on current_class, so it has to be the inner
    // class during its body and the outer one again afterwards, also when the body failed.
    current_class = inner;
    _parse_class(inner);
    current_class = p_class;
    return !has_error;
}

// Reads a signal's name and its argument names; types and default values are not accepted. A name
// may be used once per class among the signals.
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
            // Takes the "(" on the first turn and a "," on later ones. Since ")" is tested before
            // a name is asked for, both "signal a()" and a comma after the last argument are
            // accepted.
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

// Translates the keyword into rpc_mode, which waits for the next declaration: _parse_member and
// _parse_function copy it and set it back to disabled. "slave" means the same as "puppet", and
// "sync" the same as "remotesync".
bool VXScriptParser::_parse_rpc_keyword() {
    VT::TokenCode token = tokenizer->get_token();
    tokenizer->advance();
    // After an export with a hint only a variable makes sense, so "func" is accepted only when no
    // export type is waiting.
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

// Reads a whole function: name, arguments with types and defaults, the parent constructor call of
// "_init", the return type and the body. The current token is "func". Anything that goes wrong
// before the body is opened leaves the function out of the class's lists.
bool VXScriptParser::_parse_function(ClassNode *p_class) {
    // A line break left over from the body before belongs to that surrounding, and would otherwise
    // appear as the first statement of this function.
    pending_newline_line = -1;
    bool is_static = tokenizer->get_token(-1) == VT::TK_STATIC;
    tokenizer->advance();

    StringName name;
    _get_completable_identifier(name);
    if (name == StringName()) {
        _set_error("Expected an identifier after \"func\" (syntax: \"func <identifier>([arguments]):\").");
        return false;
    }

    // Static and ordinary functions are kept in two lists but share one set of names, so both are
    // searched.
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
            // The word "var" before an argument is accepted and has no effect.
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
                // As in _parse_var, only the ":" of ":=" is taken, and the "=" is left for the
                // default value below.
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

            // Once one argument has a default, those after it need one too. This is what allows
            // default_values to be matched with the arguments from the end.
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
                // A default is kept as an assignment to its argument. default_values holds entries
                // only for the last arguments: with three arguments and two defaults, its first
                // entry belongs to the second argument.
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
    // The mode has been copied into the function. Without this reset the next declaration would
    // inherit it.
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
            // A class that extends another calls the parent's constructor as the first statement
            // of its own, whether or not the call was written. "func _init(a).(a, 1):" gives that
            // call the arguments a and 1; without the ".(...)" it has none.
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
                        // The arguments are evaluated inside the constructor, so current_function
                        // is set around each one. It is cleared again at once, since the body has
                        // not started.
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
    // The function is in its list before the body is read. If the body has an error, the class
    // still knows the function.
    if (is_static) {
        p_class->static_functions.push_back(function);
    } else {
        p_class->functions.push_back(function);
    }
    // These two tell the expression code where it is: _parse_yield needs a function, local names
    // need a block. Both are null again after the body, so class-level expressions do not see
    // them.
    current_function = function;
    current_block = body;
    _parse_block(body, is_static);
    current_block = nullptr;
    current_function = nullptr;
    return !has_error;
}

// -- Members, export hints, constants and enumerations --------------------------------------------

namespace {
// Selects only the wording of the error for a duplicate name; the rule checked is the same for all
// three.
enum DeclarationKind { DECLARE_CONSTANT, DECLARE_VARIABLE, DECLARE_ENUM };
}

// Refuses a class-level name already held by a constant, a member or an inner class of p_class.
static bool check_class_level_name(VXScriptParser::ClassNode *p_class, const StringName &p_name, int p_kind,
                                   String &r_error) {
    // Searches constants, then members, then inner classes, and reports the first hit. Inner
    // classes give the same message for every kind of declaration. r_error is written only when
    // the result is false.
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

// True for Resource itself and for engine classes derived from it, which are the only engine
// classes that may be exported.
static bool is_resource_class(const StringName &p_class) {
    return p_class == StringName("Resource") || ClassDB::is_parent_class(p_class, "Resource");
}

// Reads a member variable: name, type, initial value and "setget". The current token is "var", and
// the token before it tells whether a bare "export" or "onready" led here. Each member gets an
// OP_INIT_ASSIGN statement, with the written value or a default, and the statements keep the order
// of the declarations.
bool VXScriptParser::_parse_member(ClassNode *p_class) {
    VT::TokenCode before = tokenizer->get_token(-1);
    bool after_export = before == VT::TK_EXPORT;
    bool onready = before == VT::TK_ONREADY;

    ClassNode::Member member;
    bool had_hint = current_export.type != Variant::NIL;
    // Takes over the hint that _parse_export prepared and empties the shared field, so that the
    // next member does not get it as well.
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

    // A bare "export" with a declared type: the editor's description is derived from that type.
    // Built-in types are used as they are; an engine resource class becomes an object restricted
    // to that class. Types whose name is not resolved yet are refused along with the rest.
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
        // For an exported member, names in the value are resolved at once and literals become
        // constants, because the value must be known without running the script. Other members
        // keep their expression.
        Node *subexpr = _parse_and_reduce_expression(p_class, false, after_export || had_hint);
        if (!subexpr) {
            if (cursor_found) {
                _recover_from_cursor();
                return !has_error;
            }
            return false;
        }
        // The initializer runs when the object is made, too early to look up nodes. The "$" form
        // is caught too, since _parse_node_path builds the same call; "onready" moves the
        // assignment to ready_block and is therefore exempt.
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

        // Without a declared type the value has to supply it. "export var speed = 5" is exported
        // as an integer, while a null value tells nothing and is refused.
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
                // A resource value exports the member as an object limited to the class of that
                // resource.
                member.export_info.hint = PROPERTY_HINT_RESOURCE_TYPE;
                member.export_info.hint_string = res->get_class();
            }
        }

        IdentifierNode *id = alloc_node<IdentifierNode>();
        id->name = member.identifier;
        id->datatype = member.data_type;
        // With "onready" the assignment goes to ready_block, otherwise to initializer.
        // member.init_assignment points to the same node, so a later change to it is seen in both
        // places.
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
            // The member has no declared type, but an export hint may have given one: "export(int)
            // var a" starts as 0. Without a hint the type is NIL and the default is null. This
            // assignment goes to initializer even for "onready", as there is nothing to wait for.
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
        // Either name may be left out: "setget set_a" has only a setter, and "setget , get_a" only
        // a getter. The names are just recorded here; whether such functions exist is not tested
        // at this point.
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

// Tests a value for a type-less export. Containers are searched through all levels, looking at the
// values of a dictionary and not at its keys, so one unsuitable object deep inside refuses the
// whole value. p_line is passed along because the error should point to the member.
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

// Export hints are read token by token rather than as expressions, so the skipping that
// _parse_expression does inside parentheses does not apply and is repeated here.
static void skip_newlines(VXScriptTokenizer *p_tokenizer) {
    while (p_tokenizer->get_token() == VT::TK_NEWLINE) {
        p_tokenizer->advance();
    }
}

// A range hint after the type's comma: max, or min and max, or min, max and step.
bool VXScriptParser::_parse_export_range(bool p_exponential, String &r_hint_string) {
    // Turns the numbers into the comma-separated hint text. One number n is the upper bound of a
    // range from 0 to n; two are the bounds; three add a step. The closing ")" stays as the
    // current token for _parse_export.
    String parts[3];
    int count = 0;
    static const char *const missing[3] = {"Expected a range in the numeric hint.",
                                           "Expected a number as upper bound in the numeric range hint.",
                                           "Expected a number as step in the numeric range hint."};
    while (count < 3) {
        // A minus is a token of its own, so the sign is read by hand. Only literal numbers are
        // taken here, with at most one minus and no constants or arithmetic.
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
        // After the third number only ")" is left as an answer, so a further comma gives an error
        // as well.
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
    // Joins the strings with commas in r_list and stops on the ")" without consuming it. After a
    // comma another string is required, so a comma before the ")" is an error, unlike in an array
    // literal. Line breaks between the entries are ignored.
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

// The words used in hints, such as "FILE" or "RGB", are ordinary identifiers and not keywords.
// They are compared exactly, including upper and lower case.
static bool is_identifier(VXScriptTokenizer *p_tokenizer, const char *p_text) {
    return p_tokenizer->get_token() == VT::TK_IDENTIFIER && p_tokenizer->get_token_identifier() == StringName(p_text);
}

// Reads what follows the type and its comma in "export(type, ...)", and writes the result into
// current_export. On success the current token should be the ")", which _parse_export checks and
// takes; so the helper expect_close tests for it without consuming it.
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
                // A list of strings offers them as the choices for the value.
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
                // A hint for the whole file system reaches outside the project, so it is limited
                // to scripts marked "tool". The keyword must stand before the export in the
                // source, as is_tool is set while reading.
                if (!p_class->is_tool) {
                    _set_error("Global filesystem hints may only be used in tool scripts.");
                    return false;
                }
                info.hint = PROPERTY_HINT_GLOBAL_DIR;
                tokenizer->advance();
                return expect_close("Expected \")\" in the hint.");
            }
            if (is_identifier(tokenizer, "FILE")) {
                // Four forms are accepted: FILE alone, FILE with a filter string, FILE with
                // GLOBAL, and FILE with GLOBAL and a filter. The hint is set first and changed to
                // the global one when that word is found.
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
            // "RGBA" is accepted but changes nothing, since a colour with alpha is the normal
            // case; only "RGB" sets a hint.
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
            // The hints in this block are for integers only. If none of them fits, the code goes
            // on to those that integers and real numbers share.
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
                // These words are complete hints: each must be followed directly by the ")".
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
            // "EXP" may stand alone, which leaves the hint without bounds, or be followed by a
            // comma and a range. Without the word, the numbers form an ordinary range, and both
            // kinds are read by _parse_export_range.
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

// Prepares current_export for the variable that follows. The parentheses may hold a built-in type
// with hints, an engine resource class, or a constant dictionary such as a named enum. A bare
// "export" stores nothing here; _parse_member recognizes it by the previous token and takes the
// type from the declaration or the value.
bool VXScriptParser::_parse_export(ClassNode *p_class) {
    tokenizer->advance();
    if (tokenizer->get_token() == VT::TK_LEFT_PAREN) {
        tokenizer->advance();
        skip_newlines(tokenizer);
        parenthesis_depth++;

        bool is_typed_array = false;
        String element_prefix;
        // Each "Array" followed by a comma wraps what comes after it. The first one only sets the
        // flag, and further ones add their type number to the prefix. An "Array" without a comma
        // is the innermost element type and is read below like any other type.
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
            // Parsed as a static constant expression: "self" is refused and names are resolved to
            // values at once. A named enum must therefore stand before the export that uses it.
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
                // A dictionary is taken as a list of named integers, the form that _parse_enum
                // gives to a named enum. The member itself is exported as an integer, with the
                // names as its choices or, after "FLAGS", as its bits.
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
                    // Entries that are not integers cannot be a value of the member and are left
                    // out of the list without an error.
                    if (entry.get_type() != Variant::INT) {
                        continue;
                    }
                    if (!hint.empty()) {
                        hint += ",";
                    }
                    hint += String(keys[i]).capitalize().xml_escape();
                    // An enumeration lists the value with each name, so the key "low" with value 2
                    // is written as "Low:2". For flags only the names are listed and their values
                    // are not used.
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
            // Packs the element's description into the hint text of an array. "export(Array,
            // Array, int)" gives the number of the array type, a colon, the number of the int
            // type, a colon, and then the inner hint text, here empty. If the element has a hint,
            // its number follows the type after a slash. The type and hint are replaced last, as
            // they are read just above.
            element_prefix += itos(current_export.type);
            if (current_export.hint) {
                element_prefix += "/" + itos(current_export.hint);
            }
            current_export.hint_string = element_prefix + ":" + current_export.hint_string;
            current_export.hint = PROPERTY_HINT_ELEMENT_TYPE;
            current_export.type = Variant::ARRAY;
        }
    }

    // Only checks that a variable can follow and leaves the token in place for _parse_class.
    // "func" is not in the list, since only variables can be exported.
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

// Reads "const NAME = value", optionally with a type. The value must reduce to a constant node
// right away, so it can use constants declared before it but not those after it. The name is
// entered last, which keeps a constant from referring to itself.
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
        // The line of the declaration is given because the tokens of the expression, which may
        // span several lines, have been passed.
        _set_error("Expected a constant expression.", line);
        return false;
    }
    // Messages about a second declaration of the name show the line of this node as the place of
    // the first one.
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

// Reads both kinds of enum. Without a name, each entry becomes an integer constant of the class.
// With a name, the entries are collected in a dictionary that becomes a single constant. Entries
// may carry a constant integer value, and others count on from the one before.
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

    // One less than the first value, because an entry without a value adds one first. For {A, B =
    // 5, C} the values are 0, 5 and 6.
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
                    // The cursor stood in an entry's value and the rest of the line was skipped.
                    // The entries read so far are still stored below, while the check for the end
                    // of the statement is left out because the closing brace may not have been
                    // seen.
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

        // The comma may be missing after the last entry. A name that follows without a comma is
        // reported here, and other stray tokens are reported at the top of the loop, where only a
        // name or "}" is accepted.
        if (tokenizer->get_token() == VT::TK_COMMA) {
            tokenizer->advance();
        } else if (tokenizer->can_token_be_name(0, true)) {
            _set_error("Unexpected identifier.");
            return false;
        }

        // Entered at once, so in an unnamed enum a later entry can use an earlier one: {A = 1, B =
        // A + 1} gives 1 and 2. The check for duplicates covers the class's other names and the
        // entries before.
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
            // The entries of a named enum are not names of the class; they are reached through the
            // dictionary, so they need no check against members and constants.
            enum_dict[entry] = current;
        }
    }

    if (enum_name != StringName()) {
        // The constant takes its type from the dictionary value, and its line is set to the line
        // of the "enum" keyword for messages about duplicates.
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
