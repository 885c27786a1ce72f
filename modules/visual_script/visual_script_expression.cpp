/*
 * Turns the text of an expression node into a value in three stages. The tokenizer reads from
 * str_ofs, the recursive parser builds a tree of nodes, and a tree made only of operators, inputs
 * and plain number or bool constants is also flattened into a short program. Changing the text, an
 * input or the output type marks the node dirty, and create_instance parses again only then. Each
 * runtime tries the program first and walks the tree when the program declines. Runtimes point
 * back at the node, so they share its current tree, program and parse error.
 */
#include "modules/visual_script/visual_script_expression.h"

#include <cmath>
#include <limits>

#include "core/string/translation.h"
#include "modules/visual_script/visual_script_nodes.h"

// -- Settings ------------------------------------------------------------------------------------

bool VisualScriptExpression::_set(const StringName &p_name, const Variant &p_value) {
    // Settings that the parse result may depend on set expression_dirty, so the next
    // create_instance parses again. Each accepted change also notifies about ports, because names,
    // types and counts show up there. An unknown name returns false and changes nothing.
    const String name = p_name;
    if (name == "expression") {
        expression = p_value;
        expression_dirty = true;
        ports_changed_notify();
        return true;
    }
    if (name == "out_type") {
        const int type = p_value;
        // A type from a file outside the Variant types is refused, not stored.
        ERR_FAIL_INDEX_V(type, int(Variant::VARIANT_MAX), false);
        output_type = Variant::Type(type);
        expression_dirty = true;
        ports_changed_notify();
        return true;
    }
    if (name == "sequenced") {
        // The dirty flag stays as it is here: sequencing changes the ports of the node but not the
        // tree, so a parsed expression remains usable.
        sequenced = p_value.booleanize();
        ports_changed_notify();
        return true;
    }
    if (name == "input_count") {
        // Kept in 64 bits until the range check has passed. Narrowed to int first, a stored
        // 4294967297 would wrap to 1 and be accepted.
        const int64_t count = p_value;
        // Each input is a value port: no more than a data connection can address.
        ERR_FAIL_COND_V(count < 0 || count > VISUAL_SCRIPT_MAX_VALUE_PORTS, false);
        // The old size marks where the new inputs start. When the list shrinks, the loop below
        // does not run and the inputs cut off lose their names and types.
        const int from = inputs.size();
        if (inputs.resize(int(count)) != OK) {
            return false;
        }
        for (int i = from; i < inputs.size(); i++) {
            // 97 is 'a', so the input at index 2 is first called "c". New inputs take the type of
            // the last old one: growing from 2 to 4 copies the type of input 1 to inputs 2 and 3.
            // With no old input they take the output type.
            inputs.write[i].name = String::chr(CharType(97 + i));
            inputs.write[i].type = from > 0 ? inputs[from - 1].type : output_type;
        }
        expression_dirty = true;
        ports_changed_notify();
        return true;
    }
    if (name.begins_with("input_")) {
        // For "input_3/type" the slice after '_' is "3/type", the part of that before '/' is "3",
        // and so idx is 3. The part after '/' then selects the field. An index outside the current
        // inputs is refused, so input_count has to be set before the inputs it makes room for.
        const int idx = name.get_slicec('_', 1).get_slicec('/', 0).to_int();
        ERR_FAIL_INDEX_V(idx, inputs.size(), false);
        const String what = name.get_slicec('/', 1);
        if (what == "type") {
            const int type = p_value;
            ERR_FAIL_INDEX_V(type, int(Variant::VARIANT_MAX), false);
            inputs.write[idx].type = Variant::Type(type);
        } else if (what == "name") {
            inputs.write[idx].name = p_value;
        } else {
            return false;
        }
        expression_dirty = true;
        ports_changed_notify();
        return true;
    }
    return false;
}

bool VisualScriptExpression::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (name == "expression") {
        r_ret = expression;
        return true;
    }
    if (name == "out_type") {
        r_ret = int64_t(output_type);
        return true;
    }
    if (name == "sequenced") {
        r_ret = sequenced;
        return true;
    }
    if (name == "input_count") {
        r_ret = int64_t(inputs.size());
        return true;
    }
    // Takes the name apart in the same way as _set, so the two must change together. A field other
    // than type or name falls through to the false at the end.
    if (name.begins_with("input_")) {
        const int idx = name.get_slicec('_', 1).get_slicec('/', 0).to_int();
        ERR_FAIL_INDEX_V(idx, inputs.size(), false);
        const String what = name.get_slicec('/', 1);
        if (what == "type") {
            r_ret = int64_t(inputs[idx].type);
            return true;
        }
        if (what == "name") {
            r_ret = inputs[idx].name;
            return true;
        }
    }
    return false;
}

void VisualScriptExpression::_get_property_list(List<PropertyInfo> *p_list) const {
    const String types = visual_script_type_list_hint();
    p_list->push_back(PropertyInfo(Variant::STRING, "expression", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
    p_list->push_back(PropertyInfo(Variant::INT, "out_type", PROPERTY_HINT_ENUM, types));
    // Listed ahead of the entries for each input. Applied in this order, the count has already
    // made the slots by the time _set meets "input_0/type", which it would otherwise refuse.
    p_list->push_back(PropertyInfo(Variant::INT, "input_count", PROPERTY_HINT_RANGE, "0,64,1"));
    p_list->push_back(PropertyInfo(Variant::BOOL, "sequenced"));
    // The list follows the current inputs, so its length changes with input_count: two entries for
    // each input, with names that _set and _get can take apart.
    for (int i = 0; i < inputs.size(); i++) {
        p_list->push_back(PropertyInfo(Variant::INT, "input_" + itos(i) + "/type", PROPERTY_HINT_ENUM, types));
        p_list->push_back(PropertyInfo(Variant::STRING, "input_" + itos(i) + "/name"));
    }
}

PropertyInfo VisualScriptExpression::get_input_value_port_info(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, inputs.size(), PropertyInfo());
    return PropertyInfo(inputs[p_idx].type, inputs[p_idx].name);
}

PropertyInfo VisualScriptExpression::get_output_value_port_info(int p_idx) const {
    (void)p_idx;
    // output_type only describes the port. The evaluation below stores whatever type the
    // expression yields and does not convert it to this one.
    return PropertyInfo(output_type, "result");
}

String VisualScriptExpression::get_caption() const {
    return RTR("Expression");
}

// -- Tokenizer -----------------------------------------------------------------------------------

void VisualScriptExpression::_set_error(const String &p_err) {
    // The first error wins. A failure travels up through callers that may report their own, vaguer
    // message: for "a.$" the tokenizer says "Unexpected character." and the parser's "Expected
    // identifier after '.'" is then ignored. Only tokenize and _compile clear the flag.
    if (error_set) {
        return;
    }
    error_str = p_err;
    error_set = true;
}

// Reads one token at str_ofs and leaves str_ofs just behind it. The parser looks ahead by saving
// str_ofs, reading, and putting the old value back, so the same text may be read more than once
// and must give the same token each time. An error met while looking ahead still stands after the
// offset is restored.
void VisualScriptExpression::_get_token(Token &r_token) {
    const int len = expression.length();
// At the end of the text both macros give 0 and GET_CHAR does not advance. TK_EOF can therefore be
// read any number of times, and restoring an earlier offset stays simple.
#define GET_CHAR() (str_ofs >= len ? CharType(0) : expression[str_ofs++])
#define PEEK_CHAR() (str_ofs >= len ? CharType(0) : expression[str_ofs])

    // Comes round again only for blanks, where the break leaves the switch; the other cases return
    // a token.
    while (true) {
        const CharType cchar = GET_CHAR();
        switch (cchar) {
            case 0: r_token.type = TK_EOF; return;
            case '{': r_token.type = TK_CURLY_BRACKET_OPEN; return;
            case '}': r_token.type = TK_CURLY_BRACKET_CLOSE; return;
            case '[': r_token.type = TK_BRACKET_OPEN; return;
            case ']': r_token.type = TK_BRACKET_CLOSE; return;
            case '(': r_token.type = TK_PARENTHESIS_OPEN; return;
            case ')': r_token.type = TK_PARENTHESIS_CLOSE; return;
            case ',': r_token.type = TK_COMMA; return;
            case ':': r_token.type = TK_COLON; return;
            case '.': r_token.type = TK_PERIOD; return;
            case '+': r_token.type = TK_OP_ADD; return;
            case '-': r_token.type = TK_OP_SUB; return;
            case '*': r_token.type = TK_OP_MUL; return;
            case '/': r_token.type = TK_OP_DIV; return;
            case '%': r_token.type = TK_OP_MOD; return;
            case '^': r_token.type = TK_OP_BIT_XOR; return;
            case '~': r_token.type = TK_OP_BIT_INVERT; return;
            case '=': {
                // There is no token for a single '=', so the second character is consumed without
                // a look ahead. The operators below do peek, because their first character is a
                // token on its own.
                if (GET_CHAR() == '=') {
                    r_token.type = TK_OP_EQUAL;
                    return;
                }
                _set_error("Expected '='");
                r_token.type = TK_ERROR;
                return;
            }
            case '!': {
                if (PEEK_CHAR() == '=') {
                    str_ofs++;
                    r_token.type = TK_OP_NOT_EQUAL;
                } else {
                    r_token.type = TK_OP_NOT;
                }
                return;
            }
            case '<': {
                // The two-character forms are tried before the single one, so "a<<b" gives one
                // shift token and not two "less" tokens. The other character is consumed only when
                // it belongs to the operator.
                if (PEEK_CHAR() == '=') {
                    str_ofs++;
                    r_token.type = TK_OP_LESS_EQUAL;
                } else if (PEEK_CHAR() == '<') {
                    str_ofs++;
                    r_token.type = TK_OP_SHIFT_LEFT;
                } else {
                    r_token.type = TK_OP_LESS;
                }
                return;
            }
            case '>': {
                if (PEEK_CHAR() == '=') {
                    str_ofs++;
                    r_token.type = TK_OP_GREATER_EQUAL;
                } else if (PEEK_CHAR() == '>') {
                    str_ofs++;
                    r_token.type = TK_OP_SHIFT_RIGHT;
                } else {
                    r_token.type = TK_OP_GREATER;
                }
                return;
            }
            case '&': {
                if (PEEK_CHAR() == '&') {
                    str_ofs++;
                    r_token.type = TK_OP_AND;
                } else {
                    r_token.type = TK_OP_BIT_AND;
                }
                return;
            }
            case '|': {
                if (PEEK_CHAR() == '|') {
                    str_ofs++;
                    r_token.type = TK_OP_OR;
                } else {
                    r_token.type = TK_OP_BIT_OR;
                }
                return;
            }
            case '"': {
                // Collects the text between the quotes with escapes already replaced. A line break
                // inside the quotes is taken as it stands; only the end of the text, also right
                // after a backslash, makes the string unterminated.
                String str;
                while (true) {
                    CharType ch = GET_CHAR();
                    if (ch == 0) {
                        _set_error("Unterminated String");
                        r_token.type = TK_ERROR;
                        return;
                    }
                    if (ch == '"') {
                        break;
                    }
                    if (ch == '\\') {
                        const CharType next = GET_CHAR();
                        if (next == 0) {
                            _set_error("Unterminated String");
                            r_token.type = TK_ERROR;
                            return;
                        }
                        CharType res = 0;
                        switch (next) {
                            case 'b': res = 8; break;
                            case 't': res = 9; break;
                            case 'n': res = 10; break;
                            case 'f': res = 12; break;
                            case 'r': res = 13; break;
                            case 'u': {
                                for (int j = 0; j < 4; j++) {
                                    const CharType c = GET_CHAR();
                                    if (c == 0) {
                                        _set_error("Unterminated String");
                                        r_token.type = TK_ERROR;
                                        return;
                                    }
                                    CharType v;
                                    if (c >= '0' && c <= '9') {
                                        v = c - '0';
                                    } else if (c >= 'a' && c <= 'f') {
                                        v = c - 'a' + 10;
                                    } else if (c >= 'A' && c <= 'F') {
                                        v = c - 'A' + 10;
                                    } else {
                                        _set_error("Malformed hex constant in string");
                                        r_token.type = TK_ERROR;
                                        return;
                                    }
                                    res = (res << 4) | v;
                                }
                            } break;
                            // An escaped character without a meaning of its own stands for itself.
                            // This is how a quote or a backslash gets into a string.
                            default: res = next; break;
                        }
                        str += res;
                    } else {
                        str += ch;
                    }
                }
                r_token.type = TK_CONSTANT;
                r_token.value = str;
                return;
            }
            default: {
                if (cchar <= 32) {
                    break; // blanks and control characters separate tokens
                }
                if (cchar >= '0' && cchar <= '9') {
                    // A small state machine: digits, then an optional fraction, then an optional
                    // exponent. A leading sign is not part of the number, so "-5" becomes the
                    // constant 5 under a negate operator. The empty branches below mean that the
                    // character is accepted and the state stays.
                    enum { READING_INT, READING_DEC, READING_EXP, READING_DONE };
                    int reading = READING_INT;
                    bool is_float = false;
                    bool exp_sign = false;
                    bool exp_beg = false;
                    String num;
                    CharType c = cchar;
                    bool read_one = false;
                    while (true) {
                        switch (reading) {
                            case READING_INT:
                                if (c >= '0' && c <= '9') {
                                } else if (c == '.') {
                                    reading = READING_DEC;
                                    is_float = true;
                                } else if (c == 'e') {
                                    reading = READING_EXP;
                                } else {
                                    reading = READING_DONE;
                                }
                                break;
                            case READING_DEC:
                                if (c >= '0' && c <= '9') {
                                } else if (c == 'e') {
                                    reading = READING_EXP;
                                } else {
                                    reading = READING_DONE;
                                }
                                break;
                            case READING_EXP:
                                if (c >= '0' && c <= '9') {
                                    exp_beg = true;
                                } else if ((c == '-' || c == '+') && !exp_sign && !exp_beg) {
                                    if (c == '-') {
                                        is_float = true;
                                    }
                                    exp_sign = true;
                                } else {
                                    reading = READING_DONE;
                                }
                                break;
                        }
                        // This stands outside the switch, so the break leaves the reading loop,
                        // and it does so before c, which does not belong to the number, is
                        // appended.
                        if (reading == READING_DONE) {
                            break;
                        }
                        num += c;
                        // The number runs up to the end of the text. read_one is cleared because
                        // no further character was fetched, so there is nothing to give back
                        // below.
                        if (str_ofs >= len) {
                            read_one = false;
                            c = 0;
                            reading = READING_DONE;
                            break;
                        }
                        c = GET_CHAR();
                        read_one = true;
                    }
                    // For "12+3" the loop has already fetched the '+' when it stops. Stepping back
                    // one place lets the next call read it as an operator; without this the sum
                    // would lose its sign.
                    if (read_one) {
                        str_ofs--; // give back the character that ended the number
                    }
                    r_token.type = TK_CONSTANT;
                    if (is_float || num.find("e") >= 0) {
                        // An exponent always makes a float: "1e5" is 100000.0, not the digits 1.
                        r_token.value = num.to_double();
                    } else {
                        r_token.value = int64_t(num.to_int());
                    }
                    return;
                }
                // Names are made of ASCII letters, digits and '_', and do not start with a digit.
                // The character that ends the name is only peeked at, so unlike the number case
                // nothing has to be given back.
                if ((cchar >= 'A' && cchar <= 'Z') || (cchar >= 'a' && cchar <= 'z') || cchar == '_') {
                    String id;
                    id += cchar;
                    while (true) {
                        const CharType c = PEEK_CHAR();
                        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9')) {
                            id += c;
                            str_ofs++;
                        } else {
                            break;
                        }
                    }
                    // Fixed words are tested before type names, function names and inputs, in that
                    // order. An input that shares its name with one of them is therefore not
                    // reached by that name. The words "and", "or" and "not" give the same tokens
                    // as "&&", "||" and "!".
                    if (id == "in") {
                        r_token.type = TK_OP_IN;
                    } else if (id == "null") {
                        r_token.type = TK_CONSTANT;
                        r_token.value = Variant();
                    } else if (id == "true") {
                        r_token.type = TK_CONSTANT;
                        r_token.value = true;
                    } else if (id == "false") {
                        r_token.type = TK_CONSTANT;
                        r_token.value = false;
                    } else if (id == "PI") {
                        r_token.type = TK_CONSTANT;
                        r_token.value = 3.141592653589793;
                    } else if (id == "TAU") {
                        r_token.type = TK_CONSTANT;
                        r_token.value = 6.283185307179586;
                    } else if (id == "INF") {
                        r_token.type = TK_CONSTANT;
                        r_token.value = std::numeric_limits<double>::infinity();
                    } else if (id == "NAN") {
                        r_token.type = TK_CONSTANT;
                        r_token.value = std::numeric_limits<double>::quiet_NaN();
                    } else if (id == "not") {
                        r_token.type = TK_OP_NOT;
                    } else if (id == "or") {
                        r_token.type = TK_OP_OR;
                    } else if (id == "and") {
                        r_token.type = TK_OP_AND;
                    } else if (id == "self") {
                        r_token.type = TK_SELF;
                    } else {
                        for (int i = 0; i < Variant::VARIANT_MAX; i++) {
                            if (id == Variant::get_type_name(Variant::Type(i))) {
                                r_token.type = TK_BUILT_IN_TYPE;
                                // The token carries the index of the type, not its name; the
                                // parser casts it back to Variant::Type. Built-in functions below
                                // travel in the same way.
                                r_token.value = int64_t(i);
                                return;
                            }
                        }
                        for (int i = 0; i < VisualScriptBuiltinFunc::FUNC_MAX; i++) {
                            if (id == VisualScriptBuiltinFunc::get_func_name(VisualScriptBuiltinFunc::BuiltinFunc(i))) {
                                r_token.type = TK_BUILT_IN_FUNC;
                                r_token.value = int64_t(i);
                                return;
                            }
                        }
                        // Whether the name means an input, a member or a method is not known here.
                        // The parser decides from the position: at the start of an operand it must
                        // be an input, after a '.' it is a member or a method.
                        r_token.type = TK_IDENTIFIER;
                        r_token.value = id;
                    }
                    return;
                }
                _set_error("Unexpected character.");
                r_token.type = TK_ERROR;
                return;
            }
        }
    }
#undef GET_CHAR
#undef PEEK_CHAR
}

// Runs only the tokenizer, over p_text. It replaces the text of the node and marks it dirty, so a
// tree parsed earlier no longer counts as current. The last token returned is TK_EOF or TK_ERROR;
// in the second case error_str tells the reason.
Vector<VisualScriptExpression::Token> VisualScriptExpression::tokenize(const String &p_text) {
    expression = p_text;
    expression_dirty = true;
    str_ofs = 0;
    error_set = false;
    error_str = String();
    Vector<Token> tokens;
    while (true) {
        Token tk;
        _get_token(tk);
        (void)tokens.push_back(tk);
        if (tk.type == TK_EOF || tk.type == TK_ERROR) {
            break;
        }
    }
    return tokens;
}

// -- Parser --------------------------------------------------------------------------------------

bool VisualScriptExpression::_check_depth(ENode *p_node, const ENode *p_child) {
    // Makes p_node at least one level deeper than p_child: children of depth 2 and 4 bring it to
    // 5. Chains such as a.b.c or 1+1+1 grow the tree in a loop, where parse_depth does not see
    // them, so this check is what bounds the recursion of the later tree walk. A null child is
    // accepted.
    if (p_child && p_child->depth + 1 > p_node->depth) {
        p_node->depth = p_child->depth + 1;
    }
    if (p_node->depth > MAX_DEPTH) {
        _set_error("Expression is nested too deeply.");
        return false;
    }
    return true;
}

// Called with the '(' already consumed, and consumes the matching ')'. An empty list and a comma
// before the ')' are both accepted, because the ')' is looked for at the start of each round. It
// returns false with the error set. The depth of the arguments is left to the caller, who owns the
// node they hang from.
bool VisualScriptExpression::_parse_arguments(Vector<ENode *> &r_arguments) {
    while (true) {
        int cofs = str_ofs;
        Token tk;
        _get_token(tk);
        if (tk.type == TK_PARENTHESIS_CLOSE) {
            return true;
        }
        str_ofs = cofs;
        ENode *arg = _parse_expression();
        if (!arg) {
            return false;
        }
        (void)r_arguments.push_back(arg);
        cofs = str_ofs;
        _get_token(tk);
        if (tk.type == TK_COMMA) {
            // another argument follows
        } else if (tk.type == TK_PARENTHESIS_CLOSE) {
            // The ')' is put back so that the test at the top of the loop finds it, leaving one
            // place where the list ends.
            str_ofs = cofs;
        } else {
            _set_error("Expected ',' or ')'");
            if (error_set) {
                // Nothing can follow once an error stands: end here instead of reading on.
                return false;
            }
        }
    }
}

VisualScriptExpression::ENode *VisualScriptExpression::_parse_expression() {
    // Each nested parse is one level of machine stack: bound it like the tree.
    if (parse_depth >= MAX_DEPTH) {
        _set_error("Expression is nested too deeply.");
        return nullptr;
    }
    // Counts the level down again on each of the many returns below. The early return above comes
    // before the guard exists, so it leaves parse_depth unchanged.
    struct DepthGuard {
        int &depth;
        explicit DepthGuard(int &p_depth) : depth(p_depth) { depth++; }
        ~DepthGuard() { depth--; }
    } guard(parse_depth);

    // Either an operator still waiting for its operands, with is_op set and op valid, or a
    // finished subtree in node. Reducing turns operators into subtrees until one item is left.
    struct Item {
        bool is_op = false;
        Variant::Operator op = Variant::OP_ADD;
        ENode *node = nullptr;
    };
    Vector<Item> expression_items;

    while (true) {
        // Step 1: one operand, after any prefix operators.
        ENode *expr = nullptr;
        Token tk;
        _get_token(tk);
        if (error_set) {
            return nullptr;
        }
        switch (tk.type) {
            case TK_CURLY_BRACKET_OPEN: {
                // Keys and values are stored alternately in one list, so {1: a, 2: b} becomes 1,
                // a, 2, b. The evaluation relies on these pairs; a key whose value fails to parse
                // ends the whole parse, so no half pair reaches it. A comma before the '}' is
                // allowed.
                DictionaryNode *dn = _alloc_node<DictionaryNode>();
                while (true) {
                    int cofs = str_ofs;
                    _get_token(tk);
                    if (tk.type == TK_CURLY_BRACKET_CLOSE) {
                        break;
                    }
                    str_ofs = cofs;
                    ENode *key = _parse_expression();
                    if (!key) {
                        return nullptr;
                    }
                    (void)dn->dict.push_back(key);
                    if (!_check_depth(dn, key)) {
                        return nullptr;
                    }
                    _get_token(tk);
                    if (tk.type != TK_COLON) {
                        _set_error("Expected ':'");
                        return nullptr;
                    }
                    ENode *value = _parse_expression();
                    if (!value) {
                        return nullptr;
                    }
                    (void)dn->dict.push_back(value);
                    if (!_check_depth(dn, value)) {
                        return nullptr;
                    }
                    cofs = str_ofs;
                    _get_token(tk);
                    if (tk.type == TK_COMMA) {
                    } else if (tk.type == TK_CURLY_BRACKET_CLOSE) {
                        str_ofs = cofs;
                    } else {
                        _set_error("Expected ',' or '}'");
                        return nullptr;
                    }
                }
                expr = dn;
            } break;
            case TK_BRACKET_OPEN: {
                ArrayNode *an = _alloc_node<ArrayNode>();
                while (true) {
                    int cofs = str_ofs;
                    _get_token(tk);
                    if (tk.type == TK_BRACKET_CLOSE) {
                        break;
                    }
                    // The token was no closing bracket, so it is the start of an element and has
                    // to be read again by the nested parse.
                    str_ofs = cofs;
                    ENode *element = _parse_expression();
                    if (!element) {
                        return nullptr;
                    }
                    (void)an->array.push_back(element);
                    if (!_check_depth(an, element)) {
                        return nullptr;
                    }
                    cofs = str_ofs;
                    _get_token(tk);
                    if (tk.type == TK_COMMA) {
                    } else if (tk.type == TK_BRACKET_CLOSE) {
                        str_ofs = cofs;
                    } else {
                        _set_error("Expected ',' or ']'");
                        return nullptr;
                    }
                }
                expr = an;
            } break;
            case TK_PARENTHESIS_OPEN: {
                // Parentheses leave no node of their own. The inner text is already reduced to one
                // subtree when it enters the outer list, so in (1+2)*3 the multiplication receives
                // the finished sum as its left operand.
                expr = _parse_expression();
                if (!expr || error_set) {
                    return nullptr;
                }
                _get_token(tk);
                if (tk.type != TK_PARENTHESIS_CLOSE) {
                    _set_error("Expected ')'");
                    return nullptr;
                }
            } break;
            case TK_IDENTIFIER: {
                const String what = tk.value;
                // Names are resolved to an index while parsing, not while running. Renaming an
                // input therefore needs a new parse, which is why _set marks the node dirty for
                // it. Where two inputs share a name, the first one is taken.
                int index = -1;
                for (int i = 0; i < inputs.size(); i++) {
                    if (what == inputs[i].name) {
                        index = i;
                        break;
                    }
                }
                if (index < 0) {
                    _set_error("Invalid input identifier '" + what +
                               "'. For script variables, use self (locals are for inputs)." + what);
                    return nullptr;
                }
                InputNode *input = _alloc_node<InputNode>();
                input->index = index;
                expr = input;
            } break;
            case TK_SELF: {
                expr = _alloc_node<SelfNode>();
            } break;
            case TK_CONSTANT: {
                ConstantNode *constant = _alloc_node<ConstantNode>();
                constant->value = tk.value;
                expr = constant;
            } break;
            case TK_BUILT_IN_TYPE: {
                // Taken out before the next _get_token, which reuses tk for the parenthesis. The
                // number of arguments is not checked for a type; Variant::construct reports a
                // mismatch when the expression runs.
                const Variant::Type type = Variant::Type(int(tk.value));
                _get_token(tk);
                if (tk.type != TK_PARENTHESIS_OPEN) {
                    _set_error("Expected '('");
                    return nullptr;
                }
                ConstructorNode *constructor = _alloc_node<ConstructorNode>();
                constructor->data_type = type;
                if (!_parse_arguments(constructor->arguments)) {
                    return nullptr;
                }
                for (int i = 0; i < constructor->arguments.size(); i++) {
                    if (!_check_depth(constructor, constructor->arguments[i])) {
                        return nullptr;
                    }
                }
                expr = constructor;
            } break;
            case TK_BUILT_IN_FUNC: {
                // As with types, the index is taken out before tk is reused.
                const VisualScriptBuiltinFunc::BuiltinFunc func = VisualScriptBuiltinFunc::BuiltinFunc(int(tk.value));
                _get_token(tk);
                if (tk.type != TK_PARENTHESIS_OPEN) {
                    _set_error("Expected '('");
                    return nullptr;
                }
                BuiltinFuncNode *bifunc = _alloc_node<BuiltinFuncNode>();
                bifunc->func = func;
                if (!_parse_arguments(bifunc->arguments)) {
                    return nullptr;
                }
                for (int i = 0; i < bifunc->arguments.size(); i++) {
                    if (!_check_depth(bifunc, bifunc->arguments[i])) {
                        return nullptr;
                    }
                }
                // exec_func takes no argument count and expects exactly this many inputs, so a
                // wrong number has to be stopped here, before anything runs.
                const int expected = VisualScriptBuiltinFunc::get_func_argument_count(func);
                if (bifunc->arguments.size() != expected) {
                    _set_error("Builtin func '" + VisualScriptBuiltinFunc::get_func_name(func) + "' expects " +
                               itos(expected) + " arguments.");
                    return nullptr;
                }
                expr = bifunc;
            } break;
            case TK_OP_SUB: {
                // A prefix operator goes into the list without an operand, and the loop then looks
                // for one again, so "- - a" puts two operators before a. At this position '-'
                // means negate; after an operand the table further down makes it a subtraction.
                Item e;
                e.is_op = true;
                e.op = Variant::OP_NEGATE;
                (void)expression_items.push_back(e);
                continue;
            }
            case TK_OP_NOT: {
                Item e;
                e.is_op = true;
                e.op = Variant::OP_NOT;
                (void)expression_items.push_back(e);
                continue;
            }
            default: {
                _set_error("Expected expression.");
                return nullptr;
            }
        }

        // Step 3: the postfix chain of indexes, members and calls.
        while (true) {
            // Each round wraps expr in one more node, so a[1].b becomes the member b of the
            // element 1 of a. The chain belongs to the operand and is complete before any operator
            // is applied: "-a[0]" negates the element and does not index a negated a.
            int cofs2 = str_ofs;
            _get_token(tk);
            if (error_set) {
                return nullptr;
            }
            bool done = false;
            switch (tk.type) {
                case TK_BRACKET_OPEN: {
                    IndexNode *index = _alloc_node<IndexNode>();
                    ENode *what = _parse_expression();
                    if (!what) {
                        return nullptr;
                    }
                    index->base = expr;
                    index->index = what;
                    if (!_check_depth(index, expr) || !_check_depth(index, what)) {
                        return nullptr;
                    }
                    _get_token(tk);
                    if (tk.type != TK_BRACKET_CLOSE) {
                        _set_error("Expected ']' at end of index.");
                        return nullptr;
                    }
                    expr = index;
                } break;
                case TK_PERIOD: {
                    _get_token(tk);
                    if (tk.type != TK_IDENTIFIER) {
                        _set_error("Expected identifier after '.'");
                        return nullptr;
                    }
                    // Copied out of tk because the next read, which tells a call from a plain
                    // member, overwrites it.
                    const StringName identifier = String(tk.value);
                    int cofs = str_ofs;
                    _get_token(tk);
                    if (tk.type == TK_PARENTHESIS_OPEN) {
                        CallNode *call = _alloc_node<CallNode>();
                        call->method = identifier;
                        call->base = expr;
                        if (!_parse_arguments(call->arguments) || !_check_depth(call, expr)) {
                            return nullptr;
                        }
                        for (int i = 0; i < call->arguments.size(); i++) {
                            if (!_check_depth(call, call->arguments[i])) {
                                return nullptr;
                            }
                        }
                        expr = call;
                    } else {
                        // The token after the name is not a '(' and belongs to whatever follows,
                        // so it is put back before the member node is made.
                        str_ofs = cofs;
                        NamedIndexNode *named = _alloc_node<NamedIndexNode>();
                        named->base = expr;
                        named->name = identifier;
                        if (!_check_depth(named, expr)) {
                            return nullptr;
                        }
                        expr = named;
                    }
                } break;
                default: {
                    // Not a postfix token: give it back for the operator test below, or for the
                    // caller.
                    str_ofs = cofs2;
                    done = true;
                } break;
            }
            if (done) {
                break;
            }
        }

        // Step 4: the operand, then an operator or the end.
        {
            Item e;
            e.node = expr;
            (void)expression_items.push_back(e);
        }
        // From here the list holds a complete operand at its end. An operator sends the loop round
        // for the next operand; any other token ends the expression.
        int cofs = str_ofs;
        _get_token(tk);
        bool is_op = true;
        Variant::Operator op = Variant::OP_ADD;
        switch (tk.type) {
            case TK_OP_IN: op = Variant::OP_IN; break;
            case TK_OP_EQUAL: op = Variant::OP_EQUAL; break;
            case TK_OP_NOT_EQUAL: op = Variant::OP_NOT_EQUAL; break;
            case TK_OP_LESS: op = Variant::OP_LESS; break;
            case TK_OP_LESS_EQUAL: op = Variant::OP_LESS_EQUAL; break;
            case TK_OP_GREATER: op = Variant::OP_GREATER; break;
            case TK_OP_GREATER_EQUAL: op = Variant::OP_GREATER_EQUAL; break;
            case TK_OP_AND: op = Variant::OP_AND; break;
            case TK_OP_OR: op = Variant::OP_OR; break;
            case TK_OP_NOT: op = Variant::OP_NOT; break;
            case TK_OP_ADD: op = Variant::OP_ADD; break;
            case TK_OP_SUB: op = Variant::OP_SUBTRACT; break;
            case TK_OP_MUL: op = Variant::OP_MULTIPLY; break;
            case TK_OP_DIV: op = Variant::OP_DIVIDE; break;
            case TK_OP_MOD: op = Variant::OP_MODULE; break;
            case TK_OP_SHIFT_LEFT: op = Variant::OP_SHIFT_LEFT; break;
            case TK_OP_SHIFT_RIGHT: op = Variant::OP_SHIFT_RIGHT; break;
            case TK_OP_BIT_AND: op = Variant::OP_BIT_AND; break;
            case TK_OP_BIT_OR: op = Variant::OP_BIT_OR; break;
            case TK_OP_BIT_XOR: op = Variant::OP_BIT_XOR; break;
            case TK_OP_BIT_INVERT: op = Variant::OP_BIT_NEGATE; break;
            default: is_op = false; break;
        }
        if (!is_op) {
            // The token belongs to the caller, for instance the ')' of a group, the ':' of a
            // dictionary or the ',' of an argument list. Each of them reads it again.
            str_ofs = cofs;
            break;
        }
        Item o;
        o.is_op = true;
        o.op = op;
        (void)expression_items.push_back(o);
    }

    // Step 5: reduce the flat list by priority, the tightest-binding operator first.
    while (expression_items.size() > 1) {
        // Each round replaces one operator, or one run of prefix operators, by a subtree and
        // shortens the list. For 1 + 2 * 3 the five items become three when 2 * 3 is folded, then
        // one.
        int next_op = -1;
        int min_priority = 0xFFFFF;
        bool is_unary = false;
        for (int i = 0; i < expression_items.size(); i++) {
            if (!expression_items[i].is_op) {
                continue;
            }
            int priority;
            bool unary = false;
            // A smaller number binds tighter. Negate comes before multiplication, so -a * b is
            // (-a) * b, while "not" comes after the comparisons, so not a == b is not (a == b).
            // Comparisons bind tighter than "in", and "and" binds tighter than "or".
            switch (expression_items[i].op) {
                case Variant::OP_BIT_NEGATE: priority = 0; unary = true; break;
                case Variant::OP_NEGATE: priority = 1; unary = true; break;
                case Variant::OP_MULTIPLY:
                case Variant::OP_DIVIDE:
                case Variant::OP_MODULE: priority = 2; break;
                case Variant::OP_ADD:
                case Variant::OP_SUBTRACT: priority = 3; break;
                case Variant::OP_SHIFT_LEFT:
                case Variant::OP_SHIFT_RIGHT: priority = 4; break;
                case Variant::OP_BIT_AND: priority = 5; break;
                case Variant::OP_BIT_XOR: priority = 6; break;
                case Variant::OP_BIT_OR: priority = 7; break;
                case Variant::OP_LESS:
                case Variant::OP_LESS_EQUAL:
                case Variant::OP_GREATER:
                case Variant::OP_GREATER_EQUAL:
                case Variant::OP_EQUAL:
                case Variant::OP_NOT_EQUAL: priority = 8; break;
                case Variant::OP_IN: priority = 10; break;
                case Variant::OP_NOT: priority = 11; unary = true; break;
                case Variant::OP_AND: priority = 12; break;
                case Variant::OP_OR: priority = 13; break;
                default: {
                    _set_error("Parser bug, invalid operator in expression: " + itos(expression_items[i].op));
                    return nullptr;
                }
            }
            // Strictly less, so the leftmost of several equal operators is taken first. That makes
            // them group to the left: 8 - 2 - 3 folds 8 - 2 first and gives 3, where "<=" would
            // give 8 - (2 - 3) = 9.
            if (priority < min_priority) {
                next_op = i;
                is_unary = unary;
                min_priority = priority;
            }
        }

        if (next_op == -1) {
            _set_error("Yet another parser bug....");
            ERR_FAIL_V(nullptr);
        }

        if (is_unary) {
            // Looks for the operand behind the whole run of prefix operators, since another prefix
            // may stand between this one and its operand.
            int expr_pos = next_op;
            while (expression_items[expr_pos].is_op) {
                expr_pos++;
                if (expr_pos == expression_items.size()) {
                    _set_error("Unexpected end of expression...");
                    return nullptr;
                }
            }
            // Folds from the operand outwards, whatever the priorities inside the run. For "- not
            // a" the "not" at index 1 takes a first, then the negate at index 0 takes that result.
            // Each step turns item i into a subtree and drops item i + 1, so the next step again
            // finds its operand right behind it.
            for (int i = expr_pos - 1; i >= next_op; i--) {
                OperatorNode *op = _alloc_node<OperatorNode>();
                op->op = expression_items[i].op;
                op->nodes[0] = expression_items[i + 1].node;
                op->nodes[1] = nullptr;
                if (!_check_depth(op, op->nodes[0])) {
                    return nullptr;
                }
                expression_items.write[i].is_op = false;
                expression_items.write[i].node = op;
                expression_items.remove(i + 1);
            }
        } else {
            // A binary operator needs a neighbour on both sides, and the reads of next_op - 1 and
            // next_op + 1 below depend on this test.
            if (next_op < 1 || next_op >= expression_items.size() - 1) {
                _set_error("Parser bug...");
                ERR_FAIL_V(nullptr);
            }
            if (expression_items[next_op - 1].is_op) {
                _set_error("Parser bug...");
                ERR_FAIL_V(nullptr);
            }
            if (expression_items[next_op + 1].is_op) {
                // An operator right after this one (a prefix that binds looser) cannot stand there.
                _set_error("Unexpected two consecutive operators.");
                return nullptr;
            }
            OperatorNode *op = _alloc_node<OperatorNode>();
            op->op = expression_items[next_op].op;
            op->nodes[0] = expression_items[next_op - 1].node;
            op->nodes[1] = expression_items[next_op + 1].node;
            if (!_check_depth(op, op->nodes[0]) || !_check_depth(op, op->nodes[1])) {
                return nullptr;
            }
            // The new subtree takes the place of the left operand. The first remove drops the
            // operator, which moves the right operand down to the same index, so the second remove
            // drops that one.
            expression_items.write[next_op - 1].node = op;
            expression_items.remove(next_op);
            expression_items.remove(next_op);
        }
    }
    return expression_items.size() ? expression_items[0].node : nullptr;
}

void VisualScriptExpression::_free_nodes() {
    // The program was made from this tree, so it is dropped along with it. Otherwise step could
    // still get an answer from an expression that has since been replaced.
    program.clear();
    // Freed one by one: a chain as long as the text must not recurse through the destructors.
    while (nodes) {
        // Read before the delete, since the link lies in the node being deleted. This list owns
        // the nodes; the pointers between parents and children do not.
        ENode *next = nodes->next;
        memdelete(nodes);
        nodes = next;
    }
    // Would otherwise point into freed memory; step tests root before it walks the tree.
    root = nullptr;
}

void VisualScriptExpression::_compile() {
    // The old tree goes first, also when the new text then fails to parse. Runtimes made earlier
    // read root from this node at each step, so they follow the new tree, or report the new error.
    _free_nodes();
    error_str = String();
    error_set = false;
    str_ofs = 0;
    parse_depth = 0;
    root = _parse_expression();
    // Both are tested because an error may have been set although a node came back. On failure the
    // partial tree is freed, the error stays for step to report, and expression_dirty remains
    // true, so the next create_instance tries again.
    if (error_set || !root) {
        if (!error_set) {
            _set_error("Expected expression.");
        }
        _free_nodes();
    } else {
        expression_dirty = false;
        _build_program();
    }
}

bool VisualScriptExpressionProgram::_evaluate(Variant::Operator p_op, const Value &p_a, const Value *p_b,
                                              Value &r_result) {
    // The general route for an operator of the flat program: wrap the operands as Variants, let
    // Variant::evaluate apply its usual rules, and unpack the result. A Value holds an int, a real
    // or a bool, so whatever is not one of the first two is read as a bool.
    auto to_variant = [](const Value &p_value) {
        switch (p_value.type) {
            case Variant::INT:
                return Variant(p_value.i);
            case Variant::REAL:
                return Variant(p_value.r);
            default:
                return Variant(p_value.b);
        }
    };
    const Variant a = to_variant(p_a);
    // A unary operator has no second operand and passes a nil Variant, as the tree walk does for
    // the same case.
    const Variant b = p_b ? to_variant(*p_b) : Variant();
    Variant result;
    bool valid = true;
    Variant::evaluate(p_op, a, b, result, valid);
    // False when the operator does not take these operands or when _load does not accept the
    // result. The result is only unpacked if it is valid.
    return valid && _load(result, r_result);
}

// Postfix order of the tree, the right operand folded into its operator where it is an input or a
// constant; r_height counts the values held (the accumulator and the stack below it). Gives up (false) on any other kind of node, a constant that is no number or bool, or a
// program past the limits; the depth bound keeps the walk's own recursion short.
static bool _append_program(const VisualScriptExpression::ENode *p_node, Vector<VisualScriptExpressionProgram::Op> &r_ops,
                            int p_depth, int &r_height, int &r_max_input) {
    // For a + b * 2 this gives LOAD_INPUT a, PUSH_INPUT b, BINARY_CONSTANT * 2, BINARY +. The
    // height goes to 1, then 2, stays at 2 for the folded constant, and returns to 1 at the final
    // BINARY.
    typedef VisualScriptExpression E;
    typedef VisualScriptExpressionProgram P;
    // Fills the operand part of an op from an input or a constant, and leaves the choice of the
    // code to the caller. It also keeps the highest input index met, which is handed on with the
    // finished program. Strings, nil and other constants make it return false, and the whole
    // expression then stays with the tree walk.
    auto leaf = [&](const E::ENode *p_leaf, P::Op &r_op) -> bool {
        if (p_leaf->type == E::ENode::TYPE_INPUT) {
            r_op.index = static_cast<const E::InputNode *>(p_leaf)->index;
            if (r_op.index < 0) {
                return false;
            }
            r_max_input = MAX(r_max_input, r_op.index);
            return true;
        }
        const Variant &value = static_cast<const E::ConstantNode *>(p_leaf)->value;
        switch (value.get_type()) {
            case Variant::INT:
                r_op.constant.type = Variant::INT;
                r_op.constant.i = value.get_int_unchecked();
                return true;
            case Variant::REAL:
                r_op.constant.type = Variant::REAL;
                r_op.constant.r = value.get_real_unchecked();
                return true;
            case Variant::BOOL:
                r_op.constant.type = Variant::BOOL;
                r_op.constant.b = value.get_bool_unchecked();
                return true;
            default:
                return false;
        }
    };
    auto is_leaf = [](const E::ENode *p_leaf) {
        return p_leaf && (p_leaf->type == E::ENode::TYPE_INPUT || p_leaf->type == E::ENode::TYPE_CONSTANT);
    };
    if (!p_node || p_depth > P::MAX_DEPTH || r_ops.size() >= P::MAX_OPS) {
        return false;
    }
    P::Op op;
    if (is_leaf(p_node)) {
        // A leaf met with a value in the accumulator puts that value on the stack first.
        const bool input = p_node->type == E::ENode::TYPE_INPUT;
        // Only the first leaf of the program meets a height of 0 and can be loaded straight into
        // the accumulator.
        op.code = r_height == 0 ? (input ? P::LOAD_INPUT : P::LOAD_CONSTANT) : (input ? P::PUSH_INPUT : P::PUSH_CONSTANT);
        if (!leaf(p_node, op)) {
            return false;
        }
        // The extra one is the accumulator, which counts towards the height but takes no place on
        // the stack. Only a leaf raises the height, so this is the one place that has to check it.
        if (++r_height > P::MAX_STACK + 1) {
            return false;
        }
        // push_back answers true when it fails, so the negation turns that into this function's
        // "false means give up".
        return !r_ops.push_back(op);
    }
    if (p_node->type != E::ENode::TYPE_OPERATOR) {
        return false;
    }
    const E::OperatorNode *operator_node = static_cast<const E::OperatorNode *>(p_node);
    op.op = operator_node->op;
    // The left side is emitted first, so its value is the one waiting when the right side has been
    // worked out. Operators such as minus and divide depend on this order.
    if (!_append_program(operator_node->nodes[0], r_ops, p_depth + 1, r_height, r_max_input)) {
        return false;
    }
    const E::ENode *right = operator_node->nodes[1];
    // The parser leaves the second node null for unary operators. A leaf on the right is folded
    // into the operator and does not change the height; any other right side leaves a value of its
    // own, which BINARY then joins with the left one.
    if (!right) {
        op.code = P::UNARY;
    } else if (is_leaf(right)) {
        op.code = right->type == E::ENode::TYPE_INPUT ? P::BINARY_INPUT : P::BINARY_CONSTANT;
        if (!leaf(right, op)) {
            return false;
        }
    } else {
        if (!_append_program(right, r_ops, p_depth + 1, r_height, r_max_input)) {
            return false;
        }
        op.code = P::BINARY;
        r_height--;
    }
    return !r_ops.push_back(op);
}

void VisualScriptExpression::_build_program() {
    // Cleared first, so an expression that cannot be flattened ends with an empty program and not
    // with a stale one. Such a failure is no error: the tree remains and gives the result.
    program.clear();
    Vector<VisualScriptExpressionProgram::Op> ops;
    int height = 0;
    int max_input = -1;
    // A height of 1 means that exactly one value, the result, is left at the end. max_input stays
    // -1 for an expression that uses no input.
    if (_append_program(root, ops, 0, height, max_input) && height == 1) {
        program.set(ops, max_input);
    }
}

VisualScriptExpression::~VisualScriptExpression() {
    // Runtimes hold plain pointers to this node and to its program, so they must not be used after
    // this.
    _free_nodes();
}

// -- Evaluation ----------------------------------------------------------------------------------

class VisualScriptNodeInstanceExpression : public VisualScriptNodeInstance {
public:
    VisualScriptInstance *instance = nullptr;
    VisualScriptExpression *expression = nullptr;
    // Inputs the interpreter gives this runtime: the count when it was made. A later re-parse for
    // another runtime of an edited node may refer to inputs past it.
    int input_count = 0;

    // The value of an operand: an input or a constant is read where it lies, anything else is
    // evaluated into r_value. Null on failure, with r_error_str set.
    const Variant *_operand(const Variant **p_inputs, VisualScriptExpression::ENode *p_node, Variant &r_value,
                            String &r_error_str, Variant::CallError &ce) {
        // Saves copying a Variant for the common operands. The returned pointer may lead into the
        // inputs, into the tree or to r_value, so the caller must keep r_value alive while using
        // it. An input out of range falls through to _evaluate, which writes the error message.
        typedef VisualScriptExpression E;
        if (p_node->type == E::ENode::TYPE_INPUT) {
            const int index = static_cast<const E::InputNode *>(p_node)->index;
            if (index >= 0 && index < input_count) {
                return p_inputs[index];
            }
        } else if (p_node->type == E::ENode::TYPE_CONSTANT) {
            return &static_cast<const E::ConstantNode *>(p_node)->value;
        }
        return _evaluate(p_inputs, p_node, r_value, r_error_str, ce) ? nullptr : &r_value;
    }

    // True on failure, with r_error_str set.
    bool _evaluate(const Variant **p_inputs, VisualScriptExpression::ENode *p_node, Variant &r_ret,
                   String &r_error_str, Variant::CallError &ce) {
        // Walks the tree recursively; the depth limit of the parser bounds the recursion. Results
        // of child nodes go into local variables, and r_ret is written only after the operands
        // have been read. This matters because r_ret may be the same Variant as one of the inputs.
        typedef VisualScriptExpression E;
        switch (p_node->type) {
            case E::ENode::TYPE_INPUT: {
                const E::InputNode *in = static_cast<const E::InputNode *>(p_node);
                // p_inputs holds input_count entries, fixed when this runtime was made. The tree
                // may be newer and name an input beyond them, so the index is checked on each
                // read.
                if (in->index < 0 || in->index >= input_count) {
                    r_error_str = "Expression refers to input " + itos(in->index) + " of a runtime made with " +
                                  itos(input_count) + " inputs.";
                    return true;
                }
                r_ret = *p_inputs[in->index];
            } break;
            case E::ENode::TYPE_CONSTANT: {
                r_ret = static_cast<const E::ConstantNode *>(p_node)->value;
            } break;
            case E::ENode::TYPE_SELF: {
                r_ret = instance ? instance->get_owner_ptr() : nullptr;
            } break;
            case E::ENode::TYPE_OPERATOR: {
                const E::OperatorNode *op = static_cast<const E::OperatorNode *>(p_node);
                // Both operands are evaluated before the operator is applied, also for "and" and
                // "or". The right side therefore runs, and can fail, even when the left side
                // already settles the result.
                Variant a_value;
                const Variant *a = _operand(p_inputs, op->nodes[0], a_value, r_error_str, ce);
                if (!a) {
                    return true;
                }
                Variant b_value;
                // For a unary operator b stays on the empty b_value, so both calls below get a nil
                // second operand and not a null pointer.
                const Variant *b = &b_value;
                if (op->nodes[1]) {
                    b = _operand(p_inputs, op->nodes[1], b_value, r_error_str, ce);
                    if (!b) {
                        return true;
                    }
                }
                // An input wired to this node's own output is the very value the result goes to.
                if (a == &r_ret) {
                    a_value = *a;
                    a = &a_value;
                }
                if (b == &r_ret) {
                    b_value = *b;
                    b = &b_value;
                }
                // A true return means that the result is already in r_ret and the general
                // Variant::evaluate is not needed.
                if (VisualScriptNodeInstance::int_operator_step(op->op, *a, *b, r_ret)) {
                    break;
                }
                bool valid = true;
                Variant::evaluate(op->op, *a, *b, r_ret, valid);
                // Only the text is set here. ce still says CALL_OK, and step turns that into an
                // error code when it sees the failure.
                if (!valid) {
                    r_error_str = "Invalid operands to operator " + Variant::get_operator_name(op->op) + ": " +
                                  Variant::get_type_name(a->get_type()) + " and " +
                                  Variant::get_type_name(b->get_type()) + ".";
                    return true;
                }
            } break;
            case E::ENode::TYPE_INDEX: {
                const E::IndexNode *index = static_cast<const E::IndexNode *>(p_node);
                // The base is evaluated before the index, so when both would fail, the message of
                // the base is the one reported.
                Variant base;
                if (_evaluate(p_inputs, index->base, base, r_error_str, ce)) {
                    return true;
                }
                Variant idx;
                if (_evaluate(p_inputs, index->index, idx, r_error_str, ce)) {
                    return true;
                }
                bool valid = false;
                r_ret = base.get(idx, &valid);
                if (!valid) {
                    r_error_str = "Invalid index of type " + Variant::get_type_name(idx.get_type()) +
                                  " for base of type " + Variant::get_type_name(base.get_type()) + ".";
                    return true;
                }
            } break;
            case E::ENode::TYPE_NAMED_INDEX: {
                const E::NamedIndexNode *index = static_cast<const E::NamedIndexNode *>(p_node);
                Variant base;
                if (_evaluate(p_inputs, index->base, base, r_error_str, ce)) {
                    return true;
                }
                bool valid = false;
                r_ret = base.get_named(index->name, &valid);
                if (!valid) {
                    r_error_str = "Invalid index '" + String(index->name) + "' for base of type " +
                                  Variant::get_type_name(base.get_type()) + ".";
                    return true;
                }
            } break;
            case E::ENode::TYPE_ARRAY: {
                const E::ArrayNode *an = static_cast<const E::ArrayNode *>(p_node);
                // A new array is built on each evaluation, so a result handed out by one step is
                // not changed by the next.
                Array arr;
                (void)arr.resize(an->array.size());
                for (int i = 0; i < an->array.size(); i++) {
                    Variant value;
                    if (_evaluate(p_inputs, an->array[i], value, r_error_str, ce)) {
                        return true;
                    }
                    arr[i] = value;
                }
                r_ret = arr;
            } break;
            case E::ENode::TYPE_DICTIONARY: {
                const E::DictionaryNode *dn = static_cast<const E::DictionaryNode *>(p_node);
                Dictionary d;
                // Takes the key and value pairs the parser stored alternately. With a repeated key
                // the later value replaces the earlier one: {1: 2, 1: 3} gives one entry with the
                // value 3.
                for (int i = 0; i + 1 < dn->dict.size(); i += 2) {
                    Variant key;
                    if (_evaluate(p_inputs, dn->dict[i], key, r_error_str, ce)) {
                        return true;
                    }
                    Variant value;
                    if (_evaluate(p_inputs, dn->dict[i + 1], value, r_error_str, ce)) {
                        return true;
                    }
                    d[key] = value;
                }
                r_ret = d;
            } break;
            case E::ENode::TYPE_CONSTRUCTOR:
            case E::ENode::TYPE_BUILTIN_FUNC:
            case E::ENode::TYPE_CALL: {
                const Vector<E::ENode *> *arguments = nullptr;
                // The three kinds share the evaluation of their arguments and differ only in the
                // last step. Only a method call uses base, and it is evaluated before the
                // arguments.
                Variant base;
                if (p_node->type == E::ENode::TYPE_CONSTRUCTOR) {
                    arguments = &static_cast<const E::ConstructorNode *>(p_node)->arguments;
                } else if (p_node->type == E::ENode::TYPE_BUILTIN_FUNC) {
                    arguments = &static_cast<const E::BuiltinFuncNode *>(p_node)->arguments;
                } else {
                    const E::CallNode *call = static_cast<const E::CallNode *>(p_node);
                    if (_evaluate(p_inputs, call->base, base, r_error_str, ce)) {
                        return true;
                    }
                    arguments = &call->arguments;
                }
                const int argc = arguments->size();
                Vector<Variant> values;
                Vector<const Variant *> argp;
                (void)values.resize(argc);
                (void)argp.resize(argc);
                for (int i = 0; i < argc; i++) {
                    if (_evaluate(p_inputs, (*arguments)[i], values.write[i], r_error_str, ce)) {
                        return true;
                    }
                }
                // The pointers are collected after the last write to values, which is not resized
                // or written again, so they stay valid through the call below.
                for (int i = 0; i < argc; i++) {
                    argp.write[i] = &values[i];
                }
                const Variant **args = argc ? argp.ptrw() : nullptr;
                if (p_node->type == E::ENode::TYPE_CONSTRUCTOR) {
                    const E::ConstructorNode *constructor = static_cast<const E::ConstructorNode *>(p_node);
                    r_ret = Variant::construct(constructor->data_type, args, argc, ce);
                    if (ce.error != Variant::CallError::CALL_OK) {
                        r_error_str = "Invalid arguments to construct '" +
                                      Variant::get_type_name(constructor->data_type) + "'.";
                        return true;
                    }
                } else if (p_node->type == E::ENode::TYPE_BUILTIN_FUNC) {
                    const E::BuiltinFuncNode *bifunc = static_cast<const E::BuiltinFuncNode *>(p_node);
                    // exec_func writes ce only when it fails, so the test below depends on ce
                    // being CALL_OK when the evaluation starts. Its own message, if there is one,
                    // is kept behind the prefix.
                    VisualScriptBuiltinFunc::exec_func(bifunc->func, args, &r_ret, ce, r_error_str);
                    if (ce.error != Variant::CallError::CALL_OK) {
                        r_error_str = "Builtin Call Failed. " + r_error_str;
                        return true;
                    }
                } else {
                    const E::CallNode *call = static_cast<const E::CallNode *>(p_node);
                    // A failed call sets r_error_str only to the name of the method. The reason
                    // lies in ce, which the caller receives along with the text.
                    r_ret = base.call(call->method, args, argc, ce);
                    if (ce.error != Variant::CallError::CALL_OK) {
                        r_error_str = "On call to '" + String(call->method) + "':";
                        return true;
                    }
                }
            } break;
        }
        return false;
    }

    int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
             Variant::CallError &r_error, String &r_error_str) override {
        (void)p_start_mode, (void)p_working_mem;
        // A text that did not parse still gets a runtime; its error is reported here, at each
        // step, and not when the runtime is made. The return value is 0 on all paths, so failure
        // is told only through r_error.
        if (!expression->root || expression->error_set) {
            r_error_str = expression->error_str;
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
            return 0;
        }
        // The flat program goes first. When run returns true the output has been written; when it
        // returns false, the tree below computes the value from the start.
        if (expression->program.run(p_inputs, input_count, *p_outputs[0])) {
            return 0;
        }
        const bool failed = _evaluate(p_inputs, expression->root, *p_outputs[0], r_error_str, r_error);
        // Constructors, built-in functions and method calls set a code themselves. A bad operator,
        // index or input sets only the text, so a general code is filled in to make the failure
        // visible to the caller.
        if (failed && r_error.error == Variant::CallError::CALL_OK) {
            r_error.error = Variant::CallError::CALL_ERROR_INVALID_METHOD;
        }
        return 0;
    }
};

VisualScriptNodeInstance *VisualScriptExpression::create_instance(VisualScriptInstance *p_instance) {
    // Parsing is put off until a runtime is needed, so several edits in a row cost one parse. The
    // program and the tree are then shared by the runtimes of this node.
    if (expression_dirty) {
        _compile();
    }
    // Made even if the parse failed, since step reports that error. The caller receives the only
    // pointer to it; nothing here keeps one.
    VisualScriptNodeInstanceExpression *instance = memnew(VisualScriptNodeInstanceExpression);
    instance->instance = p_instance;
    instance->expression = this;
    // Frozen here together with the inputs this runtime will be given. Adding inputs later does
    // not change it, and that is what the range check in _evaluate relies on.
    instance->input_count = inputs.size();
    instance->quick_step = VisualScriptNodeInstance::QUICK_STEP_EXPRESSION;
    // Points at the member of the node, not at a copy. A later parse changes what it points to
    // while the pointer itself stays good for as long as the node lives. The quick_ fields repeat
    // what step uses, the same program and the same input count, so the two must be kept in
    // agreement.
    instance->quick_program = &program;
    instance->quick_input_count = instance->input_count;
    return instance;
}
