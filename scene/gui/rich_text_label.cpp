/*
 * Builds, measures, draws and hit-tests formatted text kept as a tree of items. Builder calls
 * append at `current`, and each frame (the root or a table cell) lists its paragraphs by their
 * first item. _process_line walks one paragraph in one of three modes: caching measures its visual
 * lines, while drawing and pointing replay the same wrapping against those caches. A change lowers
 * first_invalid_line, and the next draw or get_content_height measures from there. The markup
 * parser goes through the same builder calls. While in_pass is raised the tree must not change,
 * since a walk holds raw pointers into it.
 */
#include "scene/gui/rich_text_label.h"

#include <algorithm>
#include <cmath>

#include "core/io/resource_loader.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/object/script_language.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/string/word_bounds.h"
#include "scene/gui/label.h"
#include "scene/gui/scroll_bar.h"
#include "servers/visual_server.h"

// Sections: item tree and builder, plain text and counts, the markup parser, bindings.

namespace {

// Vertical positions sum line heights that an image can make as tall as an int holds: the sum
// stops at the ends of the range instead of overflowing.
int add_clamped(int p_a, int64_t p_b) {
    // The sum is formed in 64 bits and cut afterwards: INT32_MAX plus 10 stays INT32_MAX instead
    // of wrapping to a negative position.
    return int(CLAMP(int64_t(p_a) + p_b, int64_t(INT32_MIN), int64_t(INT32_MAX)));
}

} // namespace

RichTextLabel::RichTextLabel() {
    main.reset(new Item);
    main->lines.resize(1);
    main->lines[0].from = main.get(); // a fresh label's first paragraph begins at the frame itself
    // `current` is the item that new children go under, and `active_frame` the frame whose
    // paragraph list records them. They start out equal and part when a style, table or other
    // nested item is entered.
    current = main.get();
    active_frame = main.get();
    set_clip_contents(true);

    vscroll = memnew(VScrollBar);
    add_child(vscroll);
    vscroll->attach_drag_node(NodePath(".."));
    vscroll->set_step(1);
    vscroll->set_anchor_and_margin(MARGIN_TOP, ANCHOR_BEGIN, 0);
    vscroll->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, 0);
    // A label's own changes to the bar arrive through the same signal as the user's, so
    // _refresh_line_caches raises updating_scroll around its own.
    vscroll->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, 0);
    (void)vscroll->connect("value_changed", this, "_scroll_changed");
    // The bar stays hidden until _update_scroll finds content taller than the control.
    vscroll->hide();
}

RichTextLabel::~RichTextLabel() = default;

// -- Item tree and builder -------------------------------------------------------------------------

RichTextLabel::Item::~Item() {
    // Each item taken off the stack has its children moved onto it first, so its own destruction
    // meets an empty list: the depth of the tree never reaches the call stack.
    std::vector<std::unique_ptr<Item>> pending;
    // Children go onto the stack in reverse, so the first one is popped first and the subtree is
    // freed in document order.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        pending.push_back(std::move(*child));
    }
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<Item> item = std::move(pending.back());
        pending.pop_back();
        for (auto child = item->children.rbegin(); child != item->children.rend(); ++child) {
            pending.push_back(std::move(*child));
        }
        // The moved-out pointers are null by now; clearing them leaves `item` childless, so its
        // destructor, run at the end of this round, has nothing to descend into.
        item->children.clear();
    }
}

RichTextLabel::Item *RichTextLabel::_new_item(ItemType p_type) {
    Item *item = new Item;
    item->type = p_type;
    return item;
}

void RichTextLabel::_mark_last_line_dirty(Item *p_frame) {
    // The mark only ever moves down here. A fully measured frame has it at lines.size(), so it
    // drops to the last paragraph; a mark already below that covers the last paragraph too, since
    // measuring runs from the mark to the end.
    const int last = int(p_frame->lines.size()) - 1;
    if (p_frame->first_invalid_line >= last) {
        p_frame->first_invalid_line = last;
        update();
    }
}

// Tells whether a paragraph starting at p_item already holds something besides empty style items,
// in which case a block item must open a new paragraph. p_new is left out because _append_item has
// already linked it into the tree when it asks. The style test relies on the font to strikethrough
// types being adjacent in ItemType.
bool RichTextLabel::_has_layout_subitem(const Item *p_item, const Item *p_new) {
    if (!p_item || p_item == p_new) {
        return false;
    }
    const bool style = p_item->type >= ITEM_FONT && p_item->type <= ITEM_STRIKETHROUGH;
    if (!style) {
        return true;
    }
    for (const std::unique_ptr<Item> &child : p_item->children) {
        if (_has_layout_subitem(child.get(), p_new)) {
            return true;
        }
    }
    return false;
}

bool RichTextLabel::_append_item(Item *p_item, bool p_enter, bool p_new_line) {
    // Takes ownership of p_item in both outcomes: it is linked into the tree or deleted here.
    // After a false answer the caller must not touch the pointer again.
    if (in_pass) {
        delete p_item;
        ERR_FAIL_V_MSG(false, "The content cannot change while it is laid out or drawn.");
    }
    // The limit bounds how deep the tree gets, and with it the recursion of the helpers that walk
    // it by calling themselves.
    if (p_enter && nesting_depth >= MAX_NESTING_DEPTH) {
        delete p_item;
        ERR_FAIL_V_MSG(false, "Items nested too deeply (more than " + itos(MAX_NESTING_DEPTH) + " levels).");
    }
    p_item->parent = current;
    current->children.emplace_back(p_item);
    // Items are appended at the end of the open branch, so indices rise in document order. The
    // selection code compares positions by this number.
    p_item->item_index = next_item_index++;
    if (p_enter) {
        current = p_item;
        nesting_depth++;
    }
    // For alignments, indents, lists and tables. The paragraph being left is marked before the new
    // one is added, because afterwards it is no longer the last and the mark below would miss it.
    if (p_new_line && _has_layout_subitem(active_frame->lines.back().from, p_item)) {
        _mark_last_line_dirty(active_frame);
        active_frame->lines.emplace_back();
    }
    // A paragraph's start is set by the first item that lands in it, so a paragraph just opened by
    // a line break has no start until something follows.
    if (!active_frame->lines.back().from) {
        active_frame->lines.back().from = p_item;
    }
    p_item->line_index = int(active_frame->lines.size()) - 1;
    _mark_last_line_dirty(active_frame);
    return true;
}

// The break item belongs to the paragraph it ends. The one opened after it stays without a start
// item until the next append, and is measured as an empty line until then.
void RichTextLabel::_add_newline_item() {
    (void)_append_item(_new_item(ITEM_NEWLINE), false, false);
    active_frame->lines.emplace_back();
    _mark_last_line_dirty(active_frame);
}

void RichTextLabel::add_text(const String &p_text) {
    ERR_FAIL_COND_MSG(in_pass, "The content cannot change while it is laid out or drawn.");
    // A table takes cells as its content; text given while the table itself is current is dropped
    // without an error.
    if (current->type == ITEM_TABLE) {
        return;
    }
    int pos = 0;
    while (pos < p_text.length()) {
        int end = p_text.find("\n", pos);
        const bool ends_line = end != -1;
        if (!ends_line) {
            end = p_text.length();
        }
        if (end > pos) {
            const String run = p_text.substr(pos, end - pos);
            // Text that directly follows text joins the existing item, so characters added in
            // several calls share one run of character positions, which selection and effects
            // count in.
            if (!current->children.empty() && current->children.back()->type == ITEM_TEXT) {
                current->children.back()->text += run;
                _mark_last_line_dirty(main.get());
            } else {
                Item *item = _new_item(ITEM_TEXT);
                item->text = run;
                (void)_append_item(item, false, false);
            }
        }
        if (ends_line) {
            _add_newline_item();
        }
        // Steps over the line break. "a\n\nb" gives a run, two break items and another run;
        // without a further break, `end` is the length and the loop stops.
        pos = end + 1;
    }
}

void RichTextLabel::newline() {
    if (current->type == ITEM_TABLE) {
        return;
    }
    _add_newline_item();
}

void RichTextLabel::add_image(const Ref<Texture> &p_image, int p_width, int p_height, InlineAlign p_align) {
    if (current->type == ITEM_TABLE) {
        return;
    }
    ERR_FAIL_COND(p_image.is_null());
    ERR_FAIL_COND(p_image->get_width() == 0);
    ERR_FAIL_COND(p_image->get_height() == 0);
    // Products in 64 bits: sizes come from markup ("img=WxH") and must not wrap.
    const int64_t texture_width = p_image->get_width();
    const int64_t texture_height = p_image->get_height();
    Size2 size;
    // A missing dimension follows from the texture's proportions in whole pixels: a 400 by 300
    // texture asked for at width 100 becomes 100*300/400 = 75 high. With neither given, the
    // texture's own size is used.
    if (p_width > 0 && p_height > 0) {
        size = Size2(p_width, p_height);
    } else if (p_width > 0) {
        size = Size2(p_width, float(int64_t(p_width) * texture_height / texture_width));
    } else if (p_height > 0) {
        size = Size2(float(int64_t(p_height) * texture_width / texture_height), p_height);
    } else {
        size = Size2(texture_width, texture_height);
    }
    Item *item = _new_item(ITEM_IMAGE);
    item->image = p_image;
    item->size = size;
    item->inline_align = p_align;
    (void)_append_item(item, false, false);
}

// Enters a font item, so what is added next takes this font until the matching pop. The push calls
// answer whether they entered anything; a caller must pop only after a true, or it would close an
// item opened by someone else.
bool RichTextLabel::push_font(const Ref<Font> &p_font) {
    ERR_FAIL_COND_V(current->type == ITEM_TABLE, false);
    ERR_FAIL_COND_V(p_font.is_null(), false);
    Item *item = _new_item(ITEM_FONT);
    item->font = p_font;
    return _append_item(item, true, false);
}

#define RICH_TEXT_THEME_FONT(m_method, m_name)                                                                         \
    bool RichTextLabel::m_method() {                                                                                   \
        const Ref<Font> m_name = get_font(#m_name);                                                                    \
        ERR_FAIL_COND_V(m_name.is_null(), false);                                                                      \
        return push_font(m_name);                                                                                      \
    }
// Each line defines a push that looks up the theme font named like its second argument, since the
// macro turns that name into the lookup string. A theme without the font reports an error and
// enters nothing.
RICH_TEXT_THEME_FONT(push_normal, normal_font)
RICH_TEXT_THEME_FONT(push_bold, bold_font)
RICH_TEXT_THEME_FONT(push_bold_italics, bold_italics_font)
RICH_TEXT_THEME_FONT(push_italics, italics_font)
RICH_TEXT_THEME_FONT(push_mono, mono_font)
#undef RICH_TEXT_THEME_FONT

bool RichTextLabel::push_color(const Color &p_color) {
    ERR_FAIL_COND_V(current->type == ITEM_TABLE, false);
    Item *item = _new_item(ITEM_COLOR);
    item->color = p_color;
    return _append_item(item, true, false);
}

bool RichTextLabel::push_underline() {
    ERR_FAIL_COND_V(current->type == ITEM_TABLE, false);
    return _append_item(_new_item(ITEM_UNDERLINE), true, false);
}

bool RichTextLabel::push_strikethrough() {
    ERR_FAIL_COND_V(current->type == ITEM_TABLE, false);
    return _append_item(_new_item(ITEM_STRIKETHROUGH), true, false);
}

bool RichTextLabel::push_align(Align p_align) {
    ERR_FAIL_COND_V(current->type == ITEM_TABLE, false);
    Item *item = _new_item(ITEM_ALIGN);
    item->align = p_align;
    // The last argument asks for a paragraph of its own, since alignment holds for a whole
    // paragraph.
    return _append_item(item, true, true);
}

bool RichTextLabel::push_indent(int p_level) {
    ERR_FAIL_COND_V(current->type == ITEM_TABLE, false);
    ERR_FAIL_COND_V(p_level < 0, false);
    Item *item = _new_item(ITEM_INDENT);
    item->level = p_level;
    return _append_item(item, true, true);
}

bool RichTextLabel::push_list(ListType p_list) {
    ERR_FAIL_COND_V(current->type == ITEM_TABLE, false);
    // The bound is the number of list types, so an integer from a script outside the enumeration
    // is refused.
    ERR_FAIL_INDEX_V(p_list, 3, false);
    Item *item = _new_item(ITEM_LIST);
    item->list_type = p_list;
    return _append_item(item, true, true);
}

bool RichTextLabel::push_meta(const Variant &p_meta) {
    ERR_FAIL_COND_V(current->type == ITEM_TABLE, false);
    Item *item = _new_item(ITEM_META);
    item->meta = p_meta;
    return _append_item(item, true, false);
}

int RichTextLabel::_table_depth() const {
    int depth = 0;
    // Starts at `current` itself, so an open table counts as one of its own levels: push_table
    // with a depth one below the limit still succeeds.
    for (const Item *up = current; up; up = up->parent) {
        depth += up->type == ITEM_TABLE ? 1 : 0;
    }
    return depth;
}

bool RichTextLabel::push_table(int p_columns) {
    ERR_FAIL_COND_V(p_columns < 1, false);
    ERR_FAIL_COND_V_MSG(p_columns > MAX_TABLE_COLUMNS, false,
                        "Tables have at most " + itos(MAX_TABLE_COLUMNS) + " columns.");
    ERR_FAIL_COND_V_MSG(_table_depth() >= MAX_TABLE_NESTING, false,
                        "Tables nested too deeply (more than " + itos(MAX_TABLE_NESTING) + " levels).");
    Item *item = _new_item(ITEM_TABLE);
    // The column records exist before the first cell, because get_current_table_column divides by
    // their number; the check above keeps that number at 1 or more.
    item->columns.resize(p_columns);
    return _append_item(item, true, true);
}

bool RichTextLabel::push_cell() {
    // A cell can be entered only while the table is current, so the previous cell has to be popped
    // first.
    ERR_FAIL_COND_V(current->type != ITEM_TABLE, false);
    Item *cell = _new_item(ITEM_FRAME);
    // The outer frame is remembered before the append, and active_frame changes after it: the cell
    // must be recorded in a paragraph of the surrounding frame, while its content goes into
    // paragraphs of its own. pop puts the outer frame back.
    cell->outer_frame = active_frame;
    if (!_append_item(cell, true, false)) {
        return false;
    }
    active_frame = cell;
    cell->is_cell = true;
    cell->outer_line = int(cell->outer_frame->lines.size()) - 1;
    cell->lines.resize(1);
    cell->first_invalid_line = 0;
    return true;
}

// Turns the words of a tag such as "wave amp=50 freq=2" into an effect item. The first word names
// the effect, so the list must not be empty; parameters that are not given take the defaults
// below, and with a repeated key the last one wins.
bool RichTextLabel::push_builtin_effect(const Vector<String> &p_words) {
    ERR_FAIL_COND_V(current->type == ITEM_TABLE, false);
    const String name = p_words[0];
    // The value of the last part that starts with the key, else the default.
    auto value = [&p_words](const char *p_key, const char *p_default) {
        String found = p_default;
        for (int i = 1; i < p_words.size(); i++) {
            if (p_words[i].begins_with(p_key)) {
                found = p_words[i].substr(String(p_key).length());
            }
        }
        return found;
    };
    Item *item = nullptr;
    if (name == "fade") {
        item = _new_item(ITEM_FADE);
        item->start = value("start=", "0").to_int();
        item->length = value("length=", "10").to_int();
    } else if (name == "shake") {
        item = _new_item(ITEM_SHAKE);
        item->level = value("level=", "5").to_int();
        item->rate = float(value("rate=", "20").to_double());
    } else if (name == "wave") {
        item = _new_item(ITEM_WAVE);
        item->amplitude = float(value("amp=", "20").to_double());
        item->frequency = float(value("freq=", "5").to_double());
    } else if (name == "tornado") {
        item = _new_item(ITEM_TORNADO);
        item->radius = float(value("radius=", "10").to_double());
        item->frequency = float(value("freq=", "1").to_double());
    } else if (name == "rainbow") {
        item = _new_item(ITEM_RAINBOW);
        item->saturation = float(value("sat=", "0.8").to_double());
        item->value = float(value("val=", "0.8").to_double());
        item->frequency = float(value("freq=", "1").to_double());
    }
    ERR_FAIL_NULL_V(item, false);
    // Read before the append, which deletes the item when it refuses it.
    const bool fade = item->type == ITEM_FADE;
    if (!_append_item(item, true, false)) {
        return false;
    }
    // A fade depends on character positions alone, whereas the other effects move with time and
    // need the per-frame notification that advances their clocks.
    if (!fade) {
        set_process_internal(true);
    }
    return true;
}

bool RichTextLabel::push_custom_effect(const Ref<RichTextEffect> &p_effect, const Dictionary &p_environment) {
    ERR_FAIL_COND_V(current->type == ITEM_TABLE, false);
    Item *item = _new_item(ITEM_CUSTOMFX);
    item->effect = p_effect;
    // One transform record serves all glyphs under this item: apply_effect refills it before each
    // script call, so a script cannot use it to keep per-glyph state.
    item->fx_transform.instance();
    item->fx_transform->set_environment(p_environment);
    if (!_append_item(item, true, false)) {
        return false;
    }
    set_process_internal(true);
    return true;
}

namespace {

bool is_hex_colour(const String &p_value) {
    // Accepts "#" with three or six digits, so lengths 4 and 7; an eight-digit form falls through
    // and stays a string.
    if (!p_value.begins_with("#") || (p_value.length() != 4 && p_value.length() != 7)) {
        return false;
    }
    for (int i = 1; i < p_value.length(); i++) {
        const char32_t c = p_value[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

bool is_digit(char32_t p_char) {
    return p_char >= '0' && p_char <= '9';
}

// Any one leading character, a run of digits, then optionally "." and more digits.
bool is_number(const String &p_value) {
    auto digits_from = [&p_value](int p_from) {
        int i = p_from;
        while (i < p_value.length() && is_digit(p_value[i])) {
            i++;
        }
        return i;
    };
    auto rest_matches = [&](int p_from) {
        const int end = digits_from(p_from);
        if (end == p_from) {
            return false;
        }
        if (end == p_value.length()) {
            return true;
        }
        if (p_value[end] != '.') {
            return false;
        }
        const int fraction_end = digits_from(end + 1);
        // At least one digit must follow the point and nothing may come after: "1.5" passes, "1."
        // and "1.5x" do not.
        return fraction_end > end + 1 && fraction_end == p_value.length();
    };
    return rest_matches(0) || (p_value.length() > 1 && rest_matches(1));
}

// Gives a tag parameter its type by its look, tried in this order: colour, "$" node path, boolean,
// number, and the plain string when nothing fits. A "$" path loses its first character.
Variant expression_value(const String &p_value) {
    if (is_hex_colour(p_value)) {
        return Color::html(p_value);
    }
    if (p_value.begins_with("$")) {
        return NodePath(p_value.substr(1));
    }
    if (p_value == "true" || p_value == "false") {
        return p_value == "true";
    }
    if (is_number(p_value)) {
        return p_value.to_double();
    }
    return p_value;
}

} // namespace

Dictionary RichTextLabel::parse_expressions_for_values(const PoolStringArray &p_expressions) {
    Dictionary values;
    for (int i = 0; i < p_expressions.size(); i++) {
        const Vector<String> parts = p_expressions[i].split("=", true);
        // An expression without exactly one "=" ends the parse, and what was read before it is
        // still returned.
        if (parts.size() != 2) {
            return values;
        }
        const Vector<String> items = parts[1].split(",", false);
        // "k=1,2" stores an array of two numbers and "k=1" the bare number; a value with no items
        // left stores no key, so a script must be ready to find it absent.
        if (items.size() == 1) {
            values[parts[0]] = expression_value(items[0]);
        } else if (items.size() > 1) {
            Array list;
            for (int j = 0; j < items.size(); j++) {
                (void)list.push_back(expression_value(items[j]));
            }
            values[parts[0]] = list;
        }
    }
    return values;
}

// Valid while the table itself is current, that is, before its next cell is entered. Columns
// marked here share the spare width in proportion to p_ratio when _process_table measures them.
void RichTextLabel::set_table_column_expand(int p_column, bool p_expand, int p_ratio) {
    ERR_FAIL_COND(current->type != ITEM_TABLE);
    ERR_FAIL_INDEX(p_column, (int)current->columns.size());
    current->columns[p_column].expand = p_expand;
    current->columns[p_column].expand_ratio = p_ratio;
}

int RichTextLabel::get_current_table_column() const {
    ERR_FAIL_COND_V(current->type != ITEM_TABLE, -1);
    // The column the next cell will fall into: with 3 columns and 4 cells added, 4 % 3 = 1, the
    // second column.
    return int(current->children.size() % current->columns.size());
}

void RichTextLabel::pop() {
    // The root frame has no parent and cannot be closed, so one pop too many reports an error and
    // changes nothing.
    ERR_FAIL_COND(!current->parent);
    if (current->type == ITEM_FRAME) {
        active_frame = current->outer_frame;
    }
    current = current->parent;
    nesting_depth--;
}

void RichTextLabel::clear() {
    ERR_FAIL_COND_MSG(in_pass, "The content cannot change while it is laid out or drawn.");
    // _gui_input compares this count around a signal to learn whether a handler replaced the
    // content while it still held item pointers.
    content_version++;
    main->children.clear();
    current = main.get();
    active_frame = main.get();
    nesting_depth = 0;
    main->lines.clear();
    // At least one paragraph must remain, because the append code reads lines.back() without a
    // test. This one has no start item, so the next item added becomes it.
    main->lines.resize(1);
    main->first_invalid_line = 0;
    _drop_item_references();
    update();
    // Numbering starts over with the new content; selection pointers, whose indices would be mixed
    // with the new ones, were dropped above.
    next_item_index = 1;
}

// Removes the children of `current` that lie in paragraph p_line of the active frame, together
// with the paragraph records they ended. Three things have to agree afterwards: the paragraph
// list, the line_index of the children that remain, and each pointer into the freed items. An
// index outside the list answers false.
bool RichTextLabel::remove_line(int p_line) {
    ERR_FAIL_COND_V_MSG(in_pass, false, "The content cannot change while it is laid out or drawn.");
    content_version++;
    std::vector<Line> &lines = active_frame->lines;
    if (p_line < 0 || p_line >= int(lines.size())) {
        return false;
    }
    auto erase_line = [&lines](int p_index) {
        ERR_FAIL_INDEX(p_index, int(lines.size()));
        lines.erase(lines.begin() + p_index);
    };
    std::vector<std::unique_ptr<Item>> &children = current->children;
    // Kept until the lines are checked against them, then freed together.
    std::vector<std::unique_ptr<Item>> removed;
    std::vector<const Item *> removed_items;
    bool removed_newline = false;
    // Runs backwards so that erasing a child leaves the indices still to be visited unchanged.
    for (int i = int(children.size()) - 1; i >= 0; i--) {
        if (children[i]->line_index != p_line) {
            continue;
        }
        removed.push_back(std::move(children[i]));
        children.erase(children.begin() + i);
        const Item *top = removed.back().get();
        if (top->type == ITEM_NEWLINE) {
            removed_newline = true;
        }
        // Every line break of the subtree ended a line of this frame (a style item can hold
        // several, and with them the start of the lines that follow): that line goes too, and the
        // later children move up. Breaks inside a cell end the cell's own lines, freed with it.
        std::vector<std::pair<const Item *, bool>> stack{{top, false}}; // item, inside a cell
        while (!stack.empty()) {
            const auto [item, in_cell] = stack.back();
            stack.pop_back();
            removed_items.push_back(item);
            if (item->type == ITEM_NEWLINE && !in_cell) {
                erase_line(top->line_index);
                // Later children lose one paragraph number for each break removed. With two breaks
                // inside one style item of paragraph 3, a child of paragraph 5 moves to 4 and then
                // to 3.
                for (const std::unique_ptr<Item> &other : children) {
                    if (other->line_index > p_line) {
                        other->line_index--;
                    }
                }
            }
            for (auto child = item->children.rbegin(); child != item->children.rend(); ++child) {
                stack.emplace_back(child->get(), in_cell || item->type == ITEM_FRAME);
            }
        }
    }
    // When the break itself was one of the removed children, its record has already gone in the
    // loop; otherwise the paragraph's own record is still there and goes here.
    if (!removed_newline) {
        erase_line(p_line);
    }
    if (lines.empty()) {
        lines.resize(1);
    }
    if (p_line == 0 && !current->children.empty()) {
        main->lines[0].from = main.get();
    }
    // No line may keep a removed item as its start: layout would read it after the free.
    std::sort(removed_items.begin(), removed_items.end(), std::less<const Item *>());
    for (Line &line : lines) {
        if (std::binary_search(removed_items.begin(), removed_items.end(), line.from, std::less<const Item *>())) {
            line.from = nullptr;
        }
    }
    auto was_removed = [&removed_items](const Item *p_item) {
        return std::binary_search(removed_items.begin(), removed_items.end(), p_item, std::less<const Item *>());
    };
    // The freed items are still alive in `removed` at this point, so their addresses cannot have
    // been reused and the comparison is exact.
    if (was_removed(selection.from) || was_removed(selection.to) || was_removed(selection.click) ||
        was_removed(meta_hovering)) {
        _drop_item_references(); // they would point at freed items
    }
    // The measured heights add up from the top, so they are rebuilt from the first paragraph on.
    main->first_invalid_line = 0;
    update();
    return true;
}

// -- Plain text and counts -------------------------------------------------------------------------

namespace {

// Visits an item and then its children, which is document order with table cells included. It
// calls itself once per level, and the nesting limit in _append_item keeps that bounded.
template <class F> void walk_items(const RichTextLabel::Item *p_item, const F &p_visit) {
    p_visit(p_item);
    for (const std::unique_ptr<RichTextLabel::Item> &child : p_item->children) {
        walk_items(child.get(), p_visit);
    }
}

} // namespace

void RichTextLabel::set_text(const String &p_text) {
    // clear also resets `current`, so the text lands at the root even when a tag or cell was still
    // open. The stored markup is left as it was.
    clear();
    add_text(p_text);
}

String RichTextLabel::get_text() const {
    String text;
    // Images, tables and styles add nothing of their own, and the texts of table cells follow one
    // another without a separator. An indent becomes a tab, so setting the result as text does not
    // bring the indent item back.
    walk_items(main.get(), [&text](const Item *p_item) {
        if (p_item->type == ITEM_TEXT) {
            text += p_item->text;
        } else if (p_item->type == ITEM_NEWLINE) {
            text += "\n";
        } else if (p_item->type == ITEM_INDENT) {
            text += "\t";
        }
    });
    return text;
}

int RichTextLabel::get_line_count() const {
    // Counts paragraphs, not wrapped lines, and those of the open cell while one is being built.
    return int(active_frame->lines.size());
}

// As last measured: a change shows after the next layout (a draw, or get_content_height).
int RichTextLabel::get_total_character_count() const {
    return _total_cached_characters();
}

// -- Line caches -----------------------------------------------------------------------------------

namespace {

bool is_wide_character(char32_t p_char) {
    return (p_char >= 0x2E08 && p_char <= 0x9FFF) || (p_char >= 0xAC00 && p_char <= 0xD7FF) ||
           (p_char >= 0xF900 && p_char <= 0xFAFF) || (p_char >= 0xFE30 && p_char <= 0xFE4F) ||
           (p_char >= 0xFF65 && p_char <= 0xFFDC) || (p_char >= 0x20000 && p_char <= 0x2FA1F) ||
           (p_char >= 0x30000 && p_char <= 0x3134F);
}

// Returns the nearest item of a type, starting with p_item itself, or null. Styles are found this
// way: a text item stores none and takes them from its ancestors, the innermost first.
const RichTextLabel::Item *enclosing(const RichTextLabel::Item *p_item, RichTextLabel::ItemType p_type) {
    for (const RichTextLabel::Item *up = p_item; up; up = up->parent) {
        if (up->type == p_type) {
            return up;
        }
    }
    return nullptr;
}

Ref<Font> effective_font(const RichTextLabel::Item *p_item, const Ref<Font> &p_base) {
    for (const RichTextLabel::Item *up = p_item; up; up = up->parent) {
        // A font item whose reference is empty is passed over, so the search goes on outwards and
        // ends at the base font.
        if (up->type == RichTextLabel::ITEM_FONT && up->font.is_valid()) {
            return up->font;
        }
    }
    return p_base;
}

float space_width(const Ref<Font> &p_font) {
    return p_font.is_valid() ? p_font->get_char_size(' ').width : 0;
}

Color effective_color(const RichTextLabel::Item *p_item, const Color &p_base) {
    const RichTextLabel::Item *item = enclosing(p_item, RichTextLabel::ITEM_COLOR);
    return item ? item->color : p_base;
}

bool is_effect_item(RichTextLabel::ItemType p_type) {
    return p_type == RichTextLabel::ITEM_SHAKE || p_type == RichTextLabel::ITEM_WAVE ||
           p_type == RichTextLabel::ITEM_TORNADO || p_type == RichTextLabel::ITEM_RAINBOW ||
           p_type == RichTextLabel::ITEM_CUSTOMFX;
}

// The effects at or above an item, innermost first.
std::vector<const RichTextLabel::Item *> collect_effect_items(const RichTextLabel::Item *p_item) {
    std::vector<const RichTextLabel::Item *> effects;
    for (const RichTextLabel::Item *up = p_item; up; up = up->parent) {
        if (is_effect_item(up->type)) {
            effects.push_back(up);
        }
    }
    return effects;
}

uint64_t rotate_right(uint64_t p_value, int p_bits) {
    // Zero is handled apart because shifting a 64-bit number by 64 is undefined in C++.
    return p_bits == 0 ? p_value : (p_value >> p_bits) | (p_value << (64 - p_bits));
}

// A random value as an angle in [0, 2π).
float random_angle(uint64_t p_value) {
    return float(p_value % 2147483647ULL) * float(Math_TAU) / 2147483648.0f;
}

// One effect's change of a glyph at x (alignment not included), its index in its text item and
// in the drawing pass.
void apply_effect(const RichTextLabel::Item *p_fx, float p_x, int p_relative, int p_absolute, bool &r_custom_ok,
                  bool &r_visible, Point2 &r_offset, Color &r_color, char32_t &r_char) {
    const float t = p_fx->elapsed_time;
    switch (p_fx->type) {
        case RichTextLabel::ITEM_SHAKE: {
            // Each glyph gets its own angle from one shared random number by rotating it as many
            // bits as its index in the text; glyphs 64 apart move alike.
            const int k = p_relative % 64;
            const double cur = random_angle(rotate_right(p_fx->current_random, k));
            const double prev = random_angle(rotate_right(p_fx->previous_random, k));
            // The glyph travels from the previous direction to the current one in the first half
            // of a period and rests in the second. At a rate of 20 the period is 0.05 s, so n is
            // 0.5 at 0.0125 s and 1 from 0.025 s on. At level 5 the offset is at most half a pixel
            // long.
            const float n = MIN(1.0f, t / (0.5f / p_fx->rate));
            r_offset += Point2(float((std::sin(cur) - std::sin(prev)) * n + std::sin(prev)),
                               float((std::cos(cur) - std::cos(prev)) * n + std::cos(prev))) *
                        (float(p_fx->level) / 10.0f);
        } break;
        case RichTextLabel::ITEM_WAVE: {
            // The x term gives neighbouring glyphs a phase lag, which makes the wave run along the
            // line. An amplitude of 20 moves a glyph 2 pixels up or down at most.
            r_offset.y += std::sin(p_fx->frequency * t + p_x / 50) * p_fx->amplitude / 10;
        } break;
        case RichTextLabel::ITEM_TORNADO: {
            const float phase = p_fx->frequency * t + p_x / 50;
            r_offset += Point2(std::sin(phase) * p_fx->radius, std::cos(phase) * p_fx->radius);
        } break;
        case RichTextLabel::ITEM_RAINBOW: {
            // The hue follows time and position, while the alpha worked out earlier is kept, so a
            // fade still shows through the rainbow.
            r_color = Color::from_hsv(p_fx->frequency * (t + p_x / 50), p_fx->saturation, p_fx->value, r_color.a);
        } break;
        case RichTextLabel::ITEM_CUSTOMFX: {
            if (!r_custom_ok || p_fx->effect.is_null() || p_fx->fx_transform.is_null()) {
                break;
            }
            CharFXTransform *fx = p_fx->fx_transform.ptr();
            // The script sees what the effects applied before this one made of the glyph,
            // innermost first, and not the bare glyph.
            fx->set_elapsed_time(t);
            fx->set_relative_index(uint64_t(p_relative));
            fx->set_absolute_index(uint64_t(p_absolute));
            fx->set_visibility(r_visible);
            fx->set_offset(r_offset);
            fx->set_color(r_color);
            fx->set_character(int(r_char));
            ScriptInstance *script = p_fx->effect->get_script_instance();
            if (script) {
                const Variant argument(static_cast<const Object *>(fx));
                const Variant *arguments[1] = {&argument};
                Variant::CallError error;
                const Variant result = script->call("_process_custom_fx", arguments, 1, error);
                // Only a plain true keeps the effect on for the rest of the text item.
                r_custom_ok = result.get_type() == Variant::BOOL && bool(result);
            } else {
                // The flag belongs to one text item: after a failed call or a missing script,
                // custom effects are skipped for the glyphs that follow, while this glyph still
                // takes what the record holds.
                r_custom_ok = false;
            }
            r_offset += fx->get_offset();
            r_color = fx->get_color();
            r_char = char32_t(fx->get_character());
            // A script can hide a glyph but cannot bring back one that was hidden before the call.
            r_visible = r_visible && fx->is_visible();
        } break;
        default: break;
    }
}

// The frame's items in document order; a table's contents are its own business.
void collect_frame_items(const RichTextLabel::Item *p_item, std::vector<const RichTextLabel::Item *> &r_items) {
    for (const std::unique_ptr<RichTextLabel::Item> &child : p_item->children) {
        r_items.push_back(child.get());
        // A table stands as a single item in this list, and _process_table lays out its cells
        // through runs of their own.
        if (child->type != RichTextLabel::ITEM_TABLE) {
            collect_frame_items(child.get(), r_items);
        }
    }
}

} // namespace

// Flattens a frame into one item list and gives each paragraph a half-open range in it. With
// starts at items 0 and 3, a third paragraph without a start and 5 items in total, the ranges are
// 0-3, 3-5 and 5-5. The ranges hold raw pointers and are good only until the tree changes.
RichTextLabel::ParagraphRuns RichTextLabel::_paragraph_runs(const Item *p_frame) {
    ParagraphRuns runs;
    collect_frame_items(p_frame, runs.items);
    const size_t count = p_frame->lines.size();
    runs.begin.assign(count, 0);
    runs.end.assign(count, 0);
    // Paragraphs start in document order, so one forward sweep finds every start.
    size_t at = 0;
    for (size_t i = 0; i < count; i++) {
        const Item *from = p_frame->lines[i].from;
        if (!from) {
            runs.begin[i] = runs.items.size(); // no item yet: an empty paragraph
            continue;
        }
        // A paragraph that starts at the frame itself would not be found in the list, which holds
        // the frame's descendants only.
        if (from == p_frame) {
            runs.begin[i] = 0;
            continue;
        }
        while (at < runs.items.size() && runs.items[at] != from) {
            at++;
        }
        runs.begin[i] = at;
    }
    for (size_t i = 0; i < count; i++) {
        const bool next_started = i + 1 < count && p_frame->lines[i + 1].from;
        runs.end[i] = next_started ? runs.begin[i + 1] : runs.items.size();
        // A start that was not found leaves its index at the end of the list; the range is then
        // made empty instead of running backwards.
        if (runs.end[i] < runs.begin[i]) {
            runs.end[i] = runs.begin[i];
        }
    }
    return runs;
}

// Raises a flag for its scope and puts back what it found.
struct PassGuard {
    bool &flag;
    const bool previous;
    // The earlier value is kept because passes nest: _draw_pass calls _refresh_line_caches, and
    // the end of the inner guard must not allow changes while drawing goes on.
    explicit PassGuard(bool &p_flag) : flag(p_flag), previous(p_flag) { flag = true; }
    ~PassGuard() { flag = previous; }
};

// Working values of one _process_line call that a table inside the paragraph reads and updates.
struct RichTextLabel::LineState {
    float wofs = 0;     // x of the next word from the origin, margin included
    int align_ofs = 0;  // extra x of fill alignment on the current visual line
    int lh = 0;         // cached height of the current visual line (0 while caching)
    int line_height = 0;
    bool line_is_blank = true;
    int nonblank_lines = 0;
    int last_char = 0; // character found under the point so far
    Ref<Font> cfont;   // the font in effect at the paragraph's start
};

// Sums the indents above a paragraph's start in pixels, with the start item included. With a tab
// size of 4 and a space 5 wide, a level 1 indent gives 20 and a level 2 one inside it adds 40, so
// 60. The space is measured in the font outside each indent.
int RichTextLabel::_effective_indent(const Item *p_from, const Ref<Font> &p_base_font) const {
    int margin = 0;
    for (const Item *up = p_from; up; up = up->parent) {
        if (up->type == ITEM_INDENT) {
            margin = truncate_to<int>(margin + up->level * tab_size * space_width(effective_font(up->parent, p_base_font)));
        }
    }
    return margin;
}

RichTextLabel::LineStyle RichTextLabel::_theme_line_style(const Color &p_color) const {
    LineStyle style;
    style.font = get_font("normal_font");
    style.color = p_color;
    style.shadow_color = get_color("font_color_shadow");
    style.shadow_as_outline = get_constant("shadow_as_outline") != 0;
    style.shadow_offset = Point2(get_constant("shadow_offset_x"), get_constant("shadow_offset_y"));
    return style;
}

// Lays out one paragraph from p_origin at height r_y and moves r_y below it. Caching stores an
// offset, height, ascent, descent and space count for each visual line and returns 0. Drawing and
// pointing redo the wrapping with the same width and fonts and look those values up by line, so a
// width that differs from the cached one would pair lines with the wrong entries. Outside caching,
// the result is the number of visual lines that showed something.
int RichTextLabel::_process_line(Item *p_frame, const ParagraphRuns &p_runs, const Point2 &p_origin, int &r_y,
                                 int p_width, int p_line, ProcessMode p_mode, const LineStyle &p_style,
                                 const PointQuery *p_query, int p_char_count) {
    ERR_FAIL_INDEX_V(p_line, int(p_frame->lines.size()), 0);
    const bool caching = p_mode == PROCESS_CACHE;
    const bool drawing = p_mode == PROCESS_DRAW;
    const bool pointing = p_mode == PROCESS_POINTER && p_query;
    // A missing query becomes an empty one, so the tests of its pointers below need no second
    // check.
    const PointQuery query = p_query ? *p_query : PointQuery();
    if (query.r_outside) {
        *query.r_outside = false;
    }
    RID ci;
    if (drawing) {
        ci = get_canvas_item();
        if (query.r_item) {
            *query.r_item = nullptr;
        }
    }
    Line &l = p_frame->lines[p_line];
    const Ref<Font> &base_font = p_style.font;
    int margin = _effective_indent(l.from, base_font);
    const Item *align_item = enclosing(l.from, ITEM_ALIGN);
    Align align = align_item ? align_item->align : ALIGN_LEFT;
    const int height = truncate_to<int>(get_size().height);

    // Drawing and pointing need the measured lines; a paragraph that was never cached reports an
    // error and takes no height.
    if (!caching && l.offset_caches.empty()) {
        _err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, 0, 0, "line", "l.offset_caches.size()");
        return 0;
    }
    if (caching) {
        l.offset_caches.clear();
        l.height_caches.clear();
        l.ascent_caches.clear();
        l.descent_caches.clear();
        l.space_caches.clear();
        l.char_count = 0;
        l.minimum_width = 0;
        l.maximum_width = 0;
    }

    LineState st;
    st.wofs = margin;
    // In fill alignment the cached offset is the space left over to spread between words, not a
    // shift of the line, so it must not move the start.
    if (!caching && align != ALIGN_FILL) {
        st.wofs += l.offset_caches[0];
    }
    float backtrack = 0; // room given back by glyphs that effects hid
    int spaces = 0;
    int line = 0; // visual line being placed
    int char_count = p_char_count;
    int accumulated_width = 0;

    st.cfont = effective_font(l.from, base_font);
    const Ref<Font> &cfont = st.cfont;
    int line_ascent = cfont.is_valid() ? truncate_to<int>(cfont->get_ascent()) : 0;
    int line_descent = cfont.is_valid() ? truncate_to<int>(cfont->get_descent()) : 0;
    st.line_height = cfont.is_valid() ? truncate_to<int>(cfont->get_height()) : 0;
    auto cached = [&l](const std::vector<int> &p_values, int p_index) {
        // Ending the last visual line makes the index one larger than the last entry, and the
        // reload that follows it lands here.
        return p_index < int(p_values.size()) ? p_values[p_index] : 1;
    };
    auto reload = [&]() {
        // The height of a visual line is known only once its tallest item has been measured, yet
        // its first glyph already needs it for the baseline. That is why it comes from the cache.
        st.lh = cached(l.height_caches, line);
        line_ascent = cached(l.ascent_caches, line);
        line_descent = cached(l.descent_caches, line);
    };
    if (!caching) {
        reload();
    }
    const int line_separation = get_constant("line_separation");
    Color selection_fg, selection_bg;
    if (drawing) {
        selection_fg = get_color("font_color_selected");
        selection_bg = get_color("selection_color");
    }
    auto point_in_band = [&]() {
        return query.point.y >= p_origin.y + r_y && query.point.y <= p_origin.y + r_y + st.lh;
    };
    // Sets the answer of a hit test; the call then ends.
    auto found = [&](const Item *p_item, bool p_outside) {
        if (query.r_outside) {
            *query.r_outside = p_outside;
        }
        if (query.r_item) {
            *query.r_item = p_item;
        }
        if (query.r_char) {
            *query.r_char = st.last_char;
        }
    };
    // Ends the visual line; answers true when a hit test found p_next_item left of the new line.
    auto break_line = [&](bool p_wrapped, const Item *p_next_item) {
        if (caching) {
            // With 200 pixels of width, a margin of 20 and 100 in use, a centred line starts 40
            // further in and a right-aligned one 80. Fill keeps all 80 as space to spread, but
            // only on a line that wrapped; a paragraph's last line stays ragged.
            const float used = st.wofs - margin;
            int offset = 0;
            if (align == ALIGN_CENTER) {
                offset = truncate_to<int>(((p_width - margin) - used) * 0.5f);
            } else if (align == ALIGN_RIGHT || (align == ALIGN_FILL && p_wrapped)) {
                offset = truncate_to<int>((p_width - margin) - used);
            }
            l.offset_caches.push_back(offset);
            l.height_caches.push_back(st.line_height);
            l.ascent_caches.push_back(line_ascent);
            l.descent_caches.push_back(line_descent);
            l.space_caches.push_back(spaces);
        } else {
            line++;
            if (!st.line_is_blank) {
                st.nonblank_lines++;
            }
            st.line_is_blank = true;
            backtrack = 0;
        }
        // The height goes down by what this line really held plus the theme's separation, and is
        // then reset for the next line.
        r_y = add_clamped(r_y, int64_t(line_separation) + st.line_height);
        st.line_height = 0;
        if (caching) {
            line_ascent = 0;
            line_descent = 0;
        }
        spaces = 0;
        st.align_ofs = 0;
        st.wofs = margin;
        if (caching) {
            return false;
        }
        reload();
        if (align != ALIGN_FILL && line < int(l.offset_caches.size())) {
            st.wofs = margin + l.offset_caches[line];
        }
        // A point in the new line's band but left of its text is answered with the item the line
        // starts with, marked as outside so that it does not count as hitting a link.
        if (pointing && query.r_item && point_in_band() && query.point.x < p_origin.x + st.wofs) {
            found(p_next_item, true);
            return true;
        }
        return false;
    };
    // The measuring and the wrap test of a word or an image p_word_width wide; true when a hit test
    // ended the call.
    auto fit = [&](float p_word_width, const Item *p_item) {
        if (caching) {
            // The running width is not reset at a wrap, so maximum_width grows towards the
            // paragraph's length without wrapping, while minimum_width is the widest single piece.
            // Table columns are sized from these two.
            accumulated_width = truncate_to<int>(accumulated_width + p_word_width);
            l.maximum_width = MAX(l.maximum_width, truncate_to<int>(std::ceil(accumulated_width + st.wofs)));
            l.minimum_width = MAX(l.minimum_width, truncate_to<int>(std::ceil(p_word_width)));
        }
        // Before the wrap test, so that a line closed by this piece keeps the height of what was
        // already placed on it.
        st.line_height = MAX(st.line_height, line_ascent + line_descent);
        if (st.wofs - backtrack + p_word_width <= p_width) {
            return false;
        }
        if (caching && spaces > 0) {
            spaces--; // the space at the line's end does not stretch
        }
        // The point lies right of the last piece on the line that is about to wrap. In a cell it
        // must also be within the cell's width, because beyond that it belongs to the next column.
        if (pointing && query.r_item && point_in_band() && query.point.x > p_origin.x + st.align_ofs + st.wofs &&
            (!p_frame->is_cell || query.point.x < p_origin.x + st.align_ofs + p_width)) {
            found(p_item, true);
            return true;
        }
        return break_line(true, p_item);
    };
    // Whether a band of p_band pixels whose top is p_top shows inside the control.
    auto band_shows = [height](int p_top, int p_band) {
        // Tests the top and the bottom pixel row, so a glyph cut by either edge of the control
        // still counts as showing.
        return (p_top >= 0 && p_top < height) || (p_top + p_band - 1 >= 0 && p_top + p_band - 1 < height);
    };

    const Item *last_item = nullptr;
    for (size_t index = p_runs.begin[p_line]; l.from && index < p_runs.end[p_line]; index++) {
        const Item *it = p_runs.items[index];
        const Item *next_item = index + 1 < p_runs.items.size() ? p_runs.items[index + 1] : nullptr;
        switch (it->type) {
            case ITEM_TEXT: {
                last_item = it;
                const Ref<Font> font = effective_font(it, base_font);
                if (font.is_null()) {
                    break;
                }
                const int ascent = truncate_to<int>(font->get_ascent());
                const int descent = truncate_to<int>(font->get_descent());
                const String &text = it->text;
                const int length = text.length();
                std::vector<const Item *> effects;
                Color color(0, 0, 0, 1);
                bool underline = false, strikethrough = false;
                const Item *fade = nullptr;
                if (drawing) {
                    // Collected once per text item and not per glyph; the caching and pointing
                    // modes have no use for them.
                    effects = collect_effect_items(it);
                    color = effective_color(it, p_style.color);
                    underline = enclosing(it, ITEM_UNDERLINE) || (meta_underlined && enclosing(it, ITEM_META));
                    strikethrough = enclosing(it, ITEM_STRIKETHROUGH);
                    fade = enclosing(it, ITEM_FADE);
                }
                if (caching) {
                    l.char_count += length;
                }
                DeferredGlyphDrawer drawer(font, Color(1, 1, 1));
                // Effects and fades count characters from the start of the text item, whereas
                // visible_characters counts over the whole pass; char_count minus this value gives
                // the former.
                const int item_start = char_count;
                bool custom_fx_ok = true;
                bool forced = false;
                int pos = 0;
                while (pos < length) {
                    if (caching) {
                        st.lh = 0;
                    } else {
                        reload();
                    }
                    // One word: non-spaces with their trailing spaces, never wider than the line;
                    // wide characters break one by one and a change of wideness ends a word.
                    float fw = 0;
                    int end = 0;
                    bool previous_wide = false;
                    while (pos + end < length) {
                        const char32_t c = text[pos + end];
                        const char32_t n = pos + end + 1 < length ? text[pos + end + 1] : 0;
                        const float cw = c == '\t' ? tab_size * space_width(font) : font->get_char_size(c, n).width;
                        // The test for `end` lets one character through even when it is wider than
                        // the line, so the outer loop makes progress. A longer word is cut where
                        // the line is full.
                        if (end > 0 && fw + cw + margin > p_width) {
                            break;
                        }
                        const bool wide = is_wide_character(c);
                        if (wide && st.wofs - backtrack + fw + cw > p_width) {
                            // A wide character that does not fit ends the word before it, possibly
                            // with no characters at all. The next round finds `forced` set and
                            // takes it anyway, and `fit` moves it to a new line: at x 95 of 100, a
                            // 20 wide character gives an empty word first and then wraps.
                            if (!forced) {
                                forced = true;
                                break;
                            }
                        } else if (!forced && end > 0 && wide != previous_wide) {
                            forced = true;
                            break;
                        }
                        fw += cw;
                        end++;
                        forced = false;
                        previous_wide = wide;
                        // A run of spaces stays with the word before it: "go  on" splits into "go
                        // " and "on".
                        if (n == 0 || (c == ' ' && n != ' ')) {
                            break;
                        }
                    }
                    if (fit(fw, it)) {
                        return 0;
                    }
                    line_ascent = MAX(line_ascent, ascent);
                    line_descent = MAX(line_descent, descent);
                    const int fh = line_ascent + line_descent;

                    const bool trailing_space = end > 0 && text[pos + end - 1] == ' ';
                    int stretch = 0;
                    bool ends_line = false;
                    if (trailing_space) {
                        if (!caching && align == ALIGN_FILL) {
                            const int ln = MIN(int(l.offset_caches.size()) - 1, line);
                            // A line that holds a single word has no space to stretch, and
                            // dividing by its count of 0 is avoided here.
                            if (l.space_caches[ln] != 0) {
                                // Spreads the leftover width evenly. With 30 pixels and 3 inner
                                // spaces each gap grows by 10, and the four words shift by 0, 10,
                                // 20 and 30. The trailing space of the wrapped line was taken out
                                // of the count in `fit`, and the division drops leftover pixels.
                                stretch = l.offset_caches[ln] / l.space_caches[ln];
                                st.align_ofs = spaces * stretch;
                                ends_line = spaces == l.space_caches[ln];
                            }
                        }
                        spaces++;
                    }

                    if (drawing) {
                        // Starts left by the room that hidden glyphs gave back, so text after them
                        // closes the gap.
                        float ofs = -backtrack;
                        float drawn_width = 0;
                        for (int i = 0; i < end; i++) {
                            const int at = pos + i;
                            const char32_t c = text[at];
                            const char32_t n = at + 1 < length ? text[at + 1] : 0;
                            const float pofs = st.wofs + ofs;
                            const int c_item_offset = char_count - item_start;
                            // Both ends are inclusive. Items between the two ends match by index
                            // alone; character positions matter in the first and last item only.
                            const bool selected =
                                selection.active &&
                                (it->item_index > selection.from->item_index ||
                                 (it->item_index == selection.from->item_index && at >= selection.from_char)) &&
                                (it->item_index < selection.to->item_index ||
                                 (it->item_index == selection.to->item_index && at <= selection.to_char));
                            float fade_alpha = 1;
                            if (fade && c_item_offset >= fade->start) {
                                // With a start of 4 and a length of 10, character 9 has an alpha
                                // of 0.5 and those from 14 on have 0. Characters before the start
                                // stay opaque.
                                fade_alpha = MAX(0.0f, 1.0f - float(c_item_offset - fade->start) / float(fade->length));
                            }
                            bool visible = visible_characters < 0 ||
                                           (char_count < visible_characters && line_ascent + line_descent > 0 &&
                                            band_shows(r_y + st.lh - line_descent - line_ascent,
                                                       line_ascent + line_descent) &&
                                            fade_alpha > 0);
                            // Remembered so that a glyph hidden by an effect can be told from one
                            // that visible_characters already hid; only the former gives its room
                            // back.
                            const bool visible_before_effects = visible;
                            Point2 fx_offset;
                            Color fx_color = color;
                            fx_color.a = fade ? fade_alpha : color.a;
                            char32_t fx_char = c;
                            const float x = p_origin.x + st.wofs + ofs;
                            for (const Item *fx : effects) {
                                apply_effect(fx, x, c_item_offset, char_count, custom_fx_ok, visible, fx_offset,
                                             fx_color, fx_char);
                            }
                            if (visible) {
                                st.line_is_blank = false;
                            }
                            // Measured for the replacement character, since an effect may have
                            // swapped it for one of another width.
                            float cw = font->get_char_size(fx_char, n).width;
                            if (c != '\t' && visible) {
                                Color draw_color = fx_color;
                                if (selected) {
                                    draw_rect(Rect2(p_origin.x + pofs, p_origin.y + r_y, cw, st.lh), selection_bg);
                                    if (override_selected_font_color) {
                                        draw_color = selection_fg;
                                    }
                                }
                                // The shadow fades along with its glyph, because its alpha is
                                // multiplied by the glyph's own.
                                const Color shadow = p_style.shadow_color * Color(1, 1, 1, draw_color.a);
                                // The baseline lies the line's descent above its bottom edge, so
                                // glyphs of different font sizes on one line stand on the same
                                // base.
                                const Point2 base(p_origin.x + pofs + st.align_ofs,
                                                  p_origin.y + r_y + st.lh - line_descent);
                                if (shadow.a > 0) {
                                    const Point2 so = p_style.shadow_offset;
                                    font->draw_char(ci, base + so + fx_offset, fx_char, n, shadow, false);
                                    if (p_style.shadow_as_outline) {
                                        font->draw_char(ci, base + Point2(-so.x, so.y) + fx_offset, fx_char, n,
                                                        shadow, false);
                                        font->draw_char(ci, base + Point2(so.x, -so.y) + fx_offset, fx_char, n,
                                                        shadow, false);
                                        font->draw_char(ci, base + Point2(-so.x, -so.y) + fx_offset, fx_char, n,
                                                        shadow, false);
                                    }
                                }
                                if (selected) {
                                    // Selected glyphs are drawn without their effect offset, so
                                    // they stay on the highlight painted beneath them.
                                    drawer.draw_char(ci, base, fx_char, n, draw_color);
                                } else {
                                    cw = drawer.draw_char(ci, base + fx_offset, fx_char, n, draw_color);
                                }
                                drawn_width += cw;
                            }
                            // Hidden characters count too, otherwise visible_characters would
                            // shift the positions of fades, effects and the glyphs behind them.
                            char_count++;
                            if (c == '\t') {
                                cw = tab_size * space_width(font);
                                backtrack = MAX(0.0f, backtrack - cw);
                            } else if (!visible) {
                                if (visible_before_effects) {
                                    backtrack += cw; // hidden by an effect: the room is given back
                                }
                                cw = 0;
                            }
                            ofs += cw;
                        }
                        // Extends the underline over the stretched gap to the next word, so a
                        // filled line is underlined without breaks. The line's last word has no
                        // such gap.
                        const int extra = (ends_line || !trailing_space || align != ALIGN_FILL) ? 0 : stretch;
                        if (underline || strikethrough) {
                            Color line_color = color;
                            line_color.a *= 0.5f;
                            const float x0 = p_origin.x + st.wofs + st.align_ofs;
                            if (underline) {
                                const float y = p_origin.y + r_y + st.lh - line_descent + 2;
                                draw_line(Point2(x0, y), Point2(x0 + drawn_width + extra, y), line_color, 1.0f, false);
                            }
                            if (strikethrough) {
                                const float y = p_origin.y + r_y + st.lh - (line_ascent + line_descent) / 2;
                                draw_line(Point2(x0, y), Point2(x0 + drawn_width + extra, y), line_color, 1.0f, false);
                            }
                        }
                    } else {
                        if (pointing && query.r_char && point_in_band()) {
                            float ofs = -backtrack;
                            for (int i = 0; i < end; i++) {
                                const char32_t c = text[pos + i];
                                const char32_t n = pos + i + 1 < length ? text[pos + i + 1] : 0;
                                const float cw =
                                    c == '\t' ? tab_size * space_width(font) : font->get_char_size(c, n).width;
                                // A character is passed once the point is beyond its middle. With
                                // characters 10 wide from x 0, a point at 17 answers character 1
                                // and a point at 13 character 0.
                                if (query.point.x - cw / 2 > p_origin.x + st.align_ofs + st.wofs + ofs) {
                                    st.last_char = pos + i;
                                }
                                ofs += cw;
                            }
                        }
                        // Drawing counts one by one in its loop above; here the whole word is
                        // added at once so that both modes keep the same count.
                        char_count += end;
                    }
                    if (pointing && query.r_item && query.point.x >= p_origin.x + st.align_ofs + st.wofs &&
                        query.point.x < p_origin.x + st.align_ofs + st.wofs + fw && point_in_band()) {
                        found(it, false);
                        return 0;
                    }
                    st.wofs += fw;
                    st.line_height = MAX(st.line_height, fh);
                    pos += end;
                }
            } break;
            case ITEM_IMAGE: {
                last_item = it;
                const Ref<Font> font = effective_font(it, base_font);
                if (caching) {
                    // An image counts as one character for visible_characters and percent_visible,
                    // which matches the step of char_count below.
                    l.char_count++;
                } else {
                    st.lh = cached(l.height_caches, line);
                }
                if (pointing && query.r_char) {
                    // An image has no positions inside it, so a hit on it reports character 0.
                    st.last_char = 0;
                }
                const float w = it->size.width;
                const float h = it->size.height;
                if (fit(w, it)) {
                    return 0;
                }
                const float font_ascent = font.is_valid() ? font->get_ascent() : 0;
                const float font_descent = font.is_valid() ? font->get_descent() : 0;
                const bool visible =
                    visible_characters < 0 ||
                    (char_count < visible_characters && h > 0 &&
                     band_shows(truncate_to<int>(r_y + st.lh - font_descent - h), truncate_to<int>(h)));
                if (!caching && visible) {
                    st.line_is_blank = false;
                    if (drawing && it->image.is_valid()) {
                        float top = 0;
                        // The positions are taken from the line's bottom edge. The baseline form
                        // leaves the font's descent free below the image, the same amount that is
                        // added to the line height further down.
                        switch (it->inline_align) {
                            case INLINE_ALIGN_TOP: top = r_y + st.lh - (font_ascent + font_descent); break;
                            case INLINE_ALIGN_CENTER: top = r_y + st.lh - (font_ascent + font_descent + h) * 0.5f; break;
                            case INLINE_ALIGN_BASELINE: top = r_y + st.lh - font_descent - h; break;
                            case INLINE_ALIGN_BOTTOM: top = r_y + st.lh - h; break;
                        }
                        it->image->draw_rect(ci, Rect2(p_origin.x + st.align_ofs + st.wofs, p_origin.y + top, w, h),
                                             false);
                    }
                }
                if (pointing && query.r_item && query.point.x >= p_origin.x + st.align_ofs + st.wofs &&
                    query.point.x < p_origin.x + st.align_ofs + st.wofs + w && point_in_band()) {
                    found(it, false);
                    return 0;
                }
                st.wofs += w;
                st.line_height = MAX(st.line_height, truncate_to<int>(h + font_descent));
                char_count++;
            } break;
            case ITEM_NEWLINE: {
                if (caching) {
                    st.lh = 0;
                } else {
                    // The break ends this paragraph; what its line showed still counts.
                    st.lh = cached(l.height_caches, line);
                }
            } break;
            case ITEM_ALIGN: {
                // Holds for the rest of the walk and is read when a visual line ends, so the
                // offset cached for a line follows the alignment in force at its end.
                align = it->align;
            } break;
            case ITEM_INDENT: {
                // An indent that starts the paragraph is already part of the margin from
                // _effective_indent; adding it here would count it twice.
                if (it != l.from) {
                    const int indent = truncate_to<int>(it->level * tab_size * space_width(cfont));
                    margin += indent;
                    st.wofs += indent;
                }
            } break;
            case ITEM_TABLE: {
                last_item = it;
                // A true answer means that a point was found inside the table, and the answer has
                // already been written.
                if (_process_table(it, st, p_origin, r_y, p_width, p_mode, p_style, p_query)) {
                    return 0;
                }
            } break;
            default: break;
        }
        // The last item of the paragraph was passed and the point is still in its line: it lies
        // beyond the end of the text, so the last content item is reported as outside.
        if (index + 1 == p_runs.end[p_line] && p_line + 1 < int(p_frame->lines.size()) && next_item &&
            next_item == p_frame->lines[p_line + 1].from && pointing && query.r_item && point_in_band()) {
            found(last_item, true);
            return 0;
        }
    }
    // The first item behind this paragraph, handed to the closing break as the item that a point
    // left of the following line would belong to.
    const Item *after = p_runs.end[p_line] < p_runs.items.size() ? p_runs.items[p_runs.end[p_line]] : nullptr;
    if (break_line(false, after)) {
        return 0;
    }
    return caching ? 0 : st.nonblank_lines;
}

// Measures or places a table as one piece of the visual line it stands in. Caching first settles
// the column widths and measures the cells with them; the placing loop after that runs in all
// modes and gives the table's height. The cells go back through _process_line, so tables in cells
// nest by recursion, which MAX_TABLE_NESTING bounds.
bool RichTextLabel::_process_table(const Item *p_table_item, LineState &r_state, const Point2 &p_origin, int p_y,
                                   int p_width, ProcessMode p_mode, const LineStyle &p_style,
                                   const PointQuery *p_query) {
    // Cells are measured and placed through their own frames' line records.
    Item *table = const_cast<Item *>(p_table_item);
    r_state.lh = 0;
    const int hsep = get_constant("table_hseparation");
    const int vsep = get_constant("table_vseparation");
    LineStyle cell_style = _theme_line_style(effective_color(table, p_style.color));
    cell_style.font = r_state.cfont;
    const int column_count = int(table->columns.size());
    const int height = truncate_to<int>(get_size().height);
    const float table_top = p_y;
    auto not_a_frame = [](const Item *p_child) {
        if (p_child->type != ITEM_FRAME) {
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                             "Condition \"E->get()->type != ITEM_FRAME\" is true. Continuing.");
            return true;
        }
        return false;
    };

    if (p_mode == PROCESS_CACHE && column_count > 0) {
        for (TableColumn &column : table->columns) {
            column.min_width = 0;
            column.max_width = 0;
            column.width = 0;
        }
        LineStyle measure = cell_style;
        measure.color = Color(0, 0, 0, 1);
        int k = 0;
        for (const std::unique_ptr<Item> &child : table->children) {
            if (not_a_frame(child.get())) {
                continue;
            }
            // Cells fill the columns from left to right and start over at the first. `k` counts
            // frames alone, so a child of another type uses up no column.
            TableColumn &column = table->columns[k++ % column_count];
            const ParagraphRuns runs = _paragraph_runs(child.get());
            for (int j = 0; j < int(child->lines.size()); j++) {
                int y = 0;
                // One word per line: the widest word is the column's least width.
                const int narrow = _effective_indent(child->lines[j].from, r_state.cfont) + 1;
                _process_line(child.get(), runs, Point2(), y, narrow, j, PROCESS_CACHE, measure, nullptr, 0);
                column.min_width = MAX(column.min_width, child->lines[j].minimum_width);
                column.max_width = MAX(column.max_width, child->lines[j].maximum_width);
            }
        }
        // What is left for cell content after the separators between columns and the text already
        // on the line. It is computed in double so that many columns with a large separation
        // cannot overflow an int.
        const int available = truncate_to<int>(p_width - double(hsep) * (column_count - 1) - r_state.wofs);
        table->table_width = hsep;
        int remaining = available;
        int total_ratio = 0;
        for (TableColumn &column : table->columns) {
            remaining -= column.min_width;
            // A column that could use more room than its least width takes part in the sharing
            // even if nobody asked for it.
            if (column.min_width < column.max_width) {
                column.expand = true;
            }
            if (column.expand) {
                total_ratio += column.expand_ratio;
            }
        }
        for (TableColumn &column : table->columns) {
            column.width = column.min_width;
            // Two columns with least widths 20 and 40, ratio 1 each and 200 available leave 140 to
            // share, so they start at 90 and 110.
            if (total_ratio > 0 && remaining > 0 && column.expand) {
                column.width += remaining * column.expand_ratio / total_ratio;
            }
            table->table_width += column.width + hsep;
        }
        bool cut = true;
        // Takes back what a column got beyond its widest content and gives it to the others. With
        // maximums of 100 and 60 and no separation, 90 and 110 become 90 and 60, and the 50 freed
        // let the first grow by 10 to 100. Growth stops at the maximum, so a column is cut once at
        // most and the loop ends.
        while (cut) {
            cut = false;
            for (TableColumn &column : table->columns) {
                if (column.expand && column.width > column.max_width) {
                    table->table_width -= column.width - column.max_width;
                    column.width = column.max_width;
                    total_ratio -= column.expand_ratio;
                    cut = true;
                }
            }
            remaining = available - table->table_width;
            if (remaining > 0 && total_ratio > 0) {
                for (TableColumn &column : table->columns) {
                    if (column.expand && column.width < column.max_width) {
                        const int grow =
                            MIN(column.max_width - column.width, remaining * column.expand_ratio / total_ratio);
                        column.width += grow;
                        table->table_width += grow;
                    }
                }
            }
        }
        k = 0;
        for (const std::unique_ptr<Item> &child : table->children) {
            if (not_a_frame(child.get())) {
                continue;
            }
            const TableColumn &column = table->columns[k++ % column_count];
            const ParagraphRuns runs = _paragraph_runs(child.get());
            for (int j = 0; j < int(child->lines.size()); j++) {
                int y = 0;
                // The second measurement replaces the caches of the first, because drawing replays
                // the wrapping at the final column width.
                _process_line(child.get(), runs, Point2(), y, column.width, j, PROCESS_CACHE, measure, nullptr, 0);
                child->lines[j].height_cache = y;
                child->lines[j].height_accum_cache = y;
            }
            // Marks the cell as measured, so that a later append into it lowers the mark again.
            child->first_invalid_line = int(child->lines.size());
        }
    }

    Point2 offset(r_state.align_ofs + hsep, vsep);
    int row_height = 0;
    int k = 0;
    const size_t child_count = table->children.size();
    for (size_t c = 0; c < child_count && column_count > 0; c++) {
        Item *cell = table->children[c].get();
        if (not_a_frame(cell)) {
            continue;
        }
        const int column_index = k++ % column_count;
        const TableColumn &column = table->columns[column_index];
        int yofs = 0;
        if (!cell->lines.empty()) {
            const Line &first = cell->lines.front();
            const int lines_h = cell->lines.back().height_accum_cache - (first.height_accum_cache - first.height_cache);
            const int lines_ofs = truncate_to<int>(offset.y + p_origin.y + table_top);
            // A cell outside the control's height is neither drawn nor searched, but its heights
            // still enter the row below.
            const bool visible = lines_ofs < height && lines_ofs + lines_h >= 0;
            if (visible) {
                r_state.line_is_blank = false;
            }
            const ParagraphRuns runs = _paragraph_runs(cell);
            for (int j = 0; j < int(cell->lines.size()); j++) {
                if (visible && p_mode != PROCESS_CACHE) {
                    // Each paragraph of a cell stacks below the previous one from its own top.
                    int cell_y = 0;
                    const Point2 cell_origin(offset.x + p_origin.x + r_state.wofs,
                                             offset.y + p_origin.y + table_top + yofs);
                    if (p_mode == PROCESS_DRAW) {
                        r_state.nonblank_lines += _process_line(cell, runs, cell_origin, cell_y, column.width, j,
                                                                PROCESS_DRAW, cell_style, nullptr, 0);
                    } else if (p_query) {
                        _process_line(cell, runs, cell_origin, cell_y, column.width, j, PROCESS_POINTER, cell_style,
                                      p_query, 0);
                        // A hit in a cell ends the search at once; without the early return the
                        // cells after it would go on testing the same point.
                        if (p_query->r_item && *p_query->r_item) {
                            return true;
                        }
                    }
                }
                yofs += cell->lines[j].height_cache;
                if (p_mode == PROCESS_CACHE) {
                    cell->lines[j].height_accum_cache = truncate_to<int>(table_top + offset.y + cell->lines[j].height_cache);
                }
            }
        }
        // The tallest cell sets the height of the row.
        row_height = MAX(row_height, yofs);
        bool another_follows = false;
        for (size_t n = c + 1; n < child_count && !another_follows; n++) {
            another_follows = table->children[n]->type == ITEM_FRAME;
        }
        // A row ends at the last column or when no cell follows, so an unfinished last row still
        // adds its height. With a separation of 3 and rows of 20 and 30 the tops lie at 3 and 26,
        // and the table ends at 59.
        if (column_index != column_count - 1 && another_follows) {
            offset.x += column.width + hsep;
        } else {
            offset.y += row_height + vsep;
            offset.x = hsep;
            row_height = 0;
        }
    }
    const int table_height = truncate_to<int>(offset.y);
    if (p_mode == PROCESS_POINTER && p_query && p_query->r_item &&
        p_query->point.x >= p_origin.x + r_state.align_ofs + r_state.wofs &&
        p_query->point.x < p_origin.x + r_state.align_ofs + r_state.wofs + table->table_width &&
        p_query->point.y == truncate_to<int>(p_origin.y + p_y)) {
        if (p_query->r_outside) {
            *p_query->r_outside = false;
        }
        *p_query->r_item = table;
        if (p_query->r_char) {
            *p_query->r_char = r_state.last_char;
        }
        return true;
    }
    // The table acts like one wide glyph: the text after it goes on to its right, on a line at
    // least as tall as the table.
    r_state.lh = 0;
    r_state.wofs += table->table_width;
    r_state.line_height = MAX(r_state.line_height, table_height);
    return false;
}

Rect2 RichTextLabel::_content_rect() const {
    const Ref<StyleBox> style = get_stylebox("normal");
    if (style.is_null()) {
        return Rect2(Point2(), get_size());
    }
    // The style box's offset moves the text in from the top left, and its minimum size takes the
    // borders of both sides off the area.
    return Rect2(style->get_offset(), get_size() - style->get_minimum_size());
}

// Measures the paragraphs from first_invalid_line to the end and then adjusts the scroll bar.
// Those before the mark are trusted as they are, so a change that affects earlier text must lower
// the mark itself; with nothing invalid the call returns without touching the bar.
void RichTextLabel::_refresh_line_caches(Item *p_frame) {
    const PassGuard guard(in_pass);
    const int count = int(p_frame->lines.size());
    if (p_frame->first_invalid_line >= count) {
        return;
    }
    const Rect2 text_rect = _content_rect();
    const LineStyle style = _theme_line_style(Color(0, 0, 0, 1));
    const ParagraphRuns runs = _paragraph_runs(p_frame);
    for (int i = MAX(p_frame->first_invalid_line, 0); i < count; i++) {
        int y = 0;
        (void)_process_line(p_frame, runs, text_rect.position, y, truncate_to<int>(text_rect.size.width) - scroll_w, i,
                            PROCESS_CACHE, style, nullptr, 0);
        Line &l = p_frame->lines[i];
        l.height_cache = y;
        // The accumulated height is the bottom of the paragraph, counted from the top of the
        // content. Its top is therefore the accumulated height minus its own, which scrolling,
        // drawing and hit tests rely on.
        l.height_accum_cache = add_clamped(y, i > 0 ? p_frame->lines[i - 1].height_accum_cache : 0);
    }
    main->first_invalid_line = int(main->lines.size());
    p_frame->first_invalid_line = count;

    const Ref<StyleBox> normal = get_stylebox("normal");
    const int total = count > 0 ? truncate_to<int>(p_frame->lines.back().height_accum_cache +
                                      (normal.is_valid() ? normal->get_minimum_size().height : 0))
                                : 0;
    const float height = get_size().height;
    // Changing the bar's limits may move its value and fire "value_changed". The flag keeps
    // _scroll_changed from reading that as the user scrolling away from the end.
    updating_scroll = true;
    vscroll->set_max(total);
    vscroll->set_page(height);
    // Text that grows keeps its end in view only while the bar was at its end before; the bar
    // clamps the value if the content is shorter than the control.
    if (scroll_follow && scroll_following) {
        vscroll->set_value(total - height);
    }
    updating_scroll = false;
    // The control's own minimum height depends on the measured text in this mode, so its container
    // has to be told.
    if (fit_content_height) {
        minimum_size_changed();
    }
}

int RichTextLabel::get_content_height() {
    // Measures what is pending first, so the result is up to date even before the first draw.
    _refresh_line_caches(main.get());
    if (main->lines.empty()) {
        return 0;
    }
    const Ref<StyleBox> style = get_stylebox("normal");
    const float extra = style.is_valid() ? style->get_minimum_size().height : 0;
    return truncate_to<int>(main->lines.back().height_accum_cache + extra);
}

int RichTextLabel::_total_cached_characters() const {
    int total = 0;
    // Counts from the last measurement of the frame being built. Text in table cells is recorded
    // in the cells' own paragraphs and is not part of this sum.
    for (const Line &l : active_frame->lines) {
        total += l.char_count;
    }
    return total;
}

// Finds the item and character under a point in control coordinates by running the visible
// paragraphs in pointer mode. *r_item is null when nothing was hit, and r_outside tells a point
// beside the text from one on it. The caches must be valid, so callers skip the test while
// paragraphs wait to be measured.
void RichTextLabel::_locate_point_item(const Point2i &p_point, const Item **r_item, int *r_char, bool *r_outside) {
    const PassGuard guard(in_pass);
    *r_item = nullptr;
    const Rect2 text_rect = _content_rect();
    const int ofs = truncate_to<int>(_scroll_value());
    const int count = int(main->lines.size());
    int from_line = 0;
    while (from_line < count && main->lines[from_line].height_accum_cache < ofs) {
        from_line++;
    }
    if (from_line >= count) {
        return;
    }
    // The first paragraph may begin above the view: with a bottom at 120, a height of 40 and a
    // scroll of 100, it starts at -20.
    int y = main->lines[from_line].height_accum_cache - main->lines[from_line].height_cache - ofs;
    const LineStyle style = _theme_line_style(get_color("default_color"));
    const ParagraphRuns runs = _paragraph_runs(main.get());
    PointQuery query;
    query.point = p_point;
    query.r_item = r_item;
    query.r_char = r_char;
    query.r_outside = r_outside;
    for (int i = from_line; i < count && y < text_rect.size.height; i++) {
        _process_line(main.get(), runs, text_rect.position, y, truncate_to<int>(text_rect.size.width) - scroll_w, i,
                      PROCESS_POINTER, style, &query, 0);
        if (*r_item) {
            return;
        }
    }
}

double RichTextLabel::_scroll_value() const {
    return vscroll->get_value();
}

void RichTextLabel::_update_scroll() {
    const bool exceeds = get_content_height() > get_size().height && scroll_active;
    // Returning while nothing changes matters, as this runs in each draw and going on would
    // measure the whole content again.
    if (exceeds == scroll_visible) {
        return;
    }
    if (exceeds) {
        scroll_visible = true;
        // The text area is narrowed by the bar's width, which changes the wrapping; the paragraphs
        // are measured again below for that reason.
        scroll_w = truncate_to<int>(vscroll->get_combined_minimum_size().width);
        vscroll->show();
        vscroll->set_anchor_and_margin(MARGIN_LEFT, ANCHOR_END, -scroll_w);
    } else {
        scroll_visible = false;
        scroll_w = 0;
        vscroll->hide();
    }
    // The text's width changed with the bar.
    main->first_invalid_line = 0;
    _refresh_line_caches(main.get());
}

void RichTextLabel::_scroll_changed(double p_value) {
    if (updating_scroll) {
        return;
    }
    // Following resumes when the bar reaches its end: with a maximum of 500 and a page of 200 that
    // is at 300 and beyond.
    scroll_following = scroll_follow && p_value >= vscroll->get_max() - vscroll->get_page();
    // Tells the mouse release handler that the content moved since the press, so that the release
    // does not count as a click on a link.
    scroll_updated = true;
    update();
}

void RichTextLabel::scroll_to_line(int p_line) {
    if (p_line < 0 || p_line >= int(main->lines.size())) {
        _err_print_index_error(FUNCTION_STR, __FILE__, __LINE__, p_line, int64_t(main->lines.size()), "p_line",
                               "main->lines.size()");
        return;
    }
    // The position comes from the accumulated heights, so text added just before the call has to
    // be measured first.
    _refresh_line_caches(main.get());
    const Line &l = main->lines[p_line];
    vscroll->set_value(l.height_accum_cache - l.height_cache);
}

void RichTextLabel::_draw_pass() {
    const PassGuard guard(in_pass);
    // Measuring comes before the scroll bar is decided, and both before drawing, because the bar's
    // presence changes the text width that the caches must match.
    _refresh_line_caches(main.get());
    _update_scroll();
    const RID ci = get_canvas_item();
    const Rect2 whole(Point2(), get_size());
    draw_style_box(get_stylebox("normal"), whole);
    if (has_focus()) {
        // The focus box may reach beyond the control's rectangle, which otherwise clips what is
        // drawn; clipping is restored before the text.
        VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, true);
        draw_style_box(get_stylebox("focus"), whole);
        VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, false);
    }
    visible_line_count = 0;
    const Rect2 text_rect = _content_rect();
    const int ofs = truncate_to<int>(_scroll_value());
    const int height = truncate_to<int>(get_size().height);
    int total = 0;
    int from_line = 0;
    const int count = int(main->lines.size());
    while (from_line < count && text_rect.position.y + main->lines[from_line].height_accum_cache < ofs) {
        // Characters scrolled out above still count, so visible_characters means the same text at
        // any scroll position.
        total += main->lines[from_line].char_count;
        from_line++;
    }
    if (from_line >= count) {
        return;
    }
    int y = main->lines[from_line].height_accum_cache - main->lines[from_line].height_cache - ofs;
    const LineStyle style = _theme_line_style(get_color("default_color"));
    const ParagraphRuns runs = _paragraph_runs(main.get());
    for (int i = from_line; i < count && y < height; i++) {
        // y is passed by reference and moves down with each paragraph, which ends the loop once
        // the bottom of the control is reached.
        visible_line_count += _process_line(main.get(), runs, text_rect.position, y,
                                            truncate_to<int>(text_rect.size.width) - scroll_w, i, PROCESS_DRAW, style, nullptr,
                                            total);
        total += main->lines[i].char_count;
    }
}

void RichTextLabel::_advance_effect_clocks(float p_delta) {
    // Document order through every frame, table cells included, without recursion.
    std::vector<Item *> pending{main.get()};
    while (!pending.empty()) {
        Item *item = pending.back();
        pending.pop_back();
        for (auto child = item->children.rbegin(); child != item->children.rend(); ++child) {
            pending.push_back(child->get());
        }
        if (!is_effect_item(item->type)) {
            continue;
        }
        item->elapsed_time += p_delta;
        // A new random direction starts each period. One period is subtracted instead of setting
        // the clock to 0, so the rest of the frame time carries over: at a rate of 20, a clock of
        // 0.06 goes on at 0.01.
        if (item->type == ITEM_SHAKE && item->elapsed_time > 1.0f / item->rate) {
            item->previous_random = item->current_random;
            item->elapsed_time -= 1.0f / item->rate;
            item->current_random = uint64_t(Math::rand());
        }
    }
}

void RichTextLabel::set_visible_characters(int p_visible) {
    visible_characters = p_visible;
    if (p_visible == -1) {
        percent_visible = 1;
    } else {
        // The ratio needs measured text. With no characters counted yet the old percentage stays,
        // and it is not brought up to date when text arrives later.
        const int total = _total_cached_characters();
        if (total > 0) {
            percent_visible = float(p_visible) / float(total);
        }
    }
    update();
}

void RichTextLabel::set_percent_visible(float p_percent) {
    ERR_FAIL_COND(!Math::is_finite(p_percent));
    if (p_percent < 0 || p_percent >= 1) {
        visible_characters = -1;
        percent_visible = 1;
    } else {
        // 0.25 of 200 measured characters shows 50. The count is fixed at this moment and does not
        // grow with text added afterwards; 1 and above store -1, which shows everything.
        visible_characters = truncate_to<int>(float(_total_cached_characters()) * p_percent);
        percent_visible = p_percent;
    }
    update();
}

void RichTextLabel::set_meta_underline(bool p_underline) {
    meta_underlined = p_underline;
    update();
}

void RichTextLabel::set_override_selected_font_color(bool p_override) {
    override_selected_font_color = p_override;
}

void RichTextLabel::set_tab_size(int p_spaces) {
    tab_size = p_spaces;
    // Tabs and indents change their width with this, so everything is measured again, whereas a
    // setting such as the link underline needs a redraw only.
    main->first_invalid_line = 0;
    update();
}

int RichTextLabel::get_visible_line_count() const {
    return is_visible() ? visible_line_count : 0;
}

void RichTextLabel::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
        case NOTIFICATION_THEME_CHANGED:
            // Fonts and colours are looked up in the theme while markup is parsed, and outside the
            // tree the markup is added as plain text, so it has to be parsed again here. That
            // replaces the content, including items that were pushed by hand.
            if (!bbcode.empty()) {
                set_bbcode(bbcode);
            }
            main->first_invalid_line = 0;
            update();
            break;
        case NOTIFICATION_RESIZED:
            // The wrapping depends on the width, so no measured line survives a resize.
            main->first_invalid_line = 0;
            update();
            break;
        case NOTIFICATION_DRAG_END: drag_attempt = false; break;
        case NOTIFICATION_INTERNAL_PROCESS:
            if (is_visible_in_tree()) {
                // The clocks stand still while the label is hidden, so an effect goes on where it
                // stopped.
                _advance_effect_clocks(get_process_delta_time());
                update();
            }
            break;
        case NOTIFICATION_DRAW: _draw_pass(); break;
        case NOTIFICATION_MOUSE_EXIT:
            if (meta_hovering) {
                // The signal's handler may free the label, so it is looked up by id before it is
                // touched again.
                const ObjectID id = get_instance_id();
                _emit_meta_hover_ended();
                if (ObjectDB::get_instance(id) == this) {
                    update();
                }
            }
            break;
        case NOTIFICATION_FOCUS_EXIT:
            if (deselect_on_focus_loss) {
                selection.active = false;
                update();
            }
            break;
        default: break;
    }
}

// -- Input, selection and settings ----------------------------------------------------------------

namespace {

// Hit tests take integer points.
Point2i to_point(const Point2 &p_pos) {
    return Point2i(truncate_to<int>(p_pos.x), truncate_to<int>(p_pos.y));
}

// Every item of the content in document order, table cells included.
std::vector<const RichTextLabel::Item *> items_in_order(const RichTextLabel::Item *p_root) {
    // Uses its own stack, with children pushed in reverse so that they come off in order. The
    // selection code steps through this list to get from one item to the next in the text.
    std::vector<const RichTextLabel::Item *> order;
    std::vector<const RichTextLabel::Item *> pending{p_root};
    while (!pending.empty()) {
        const RichTextLabel::Item *item = pending.back();
        pending.pop_back();
        order.push_back(item);
        for (auto child = item->children.rbegin(); child != item->children.rend(); ++child) {
            pending.push_back(child->get());
        }
    }
    return order;
}

} // namespace

void RichTextLabel::_drop_item_references() {
    // Each pointer here refers to an item without owning it, so this must run whenever the items
    // are freed.
    selection.from = nullptr;
    selection.to = nullptr;
    selection.from_char = 0;
    selection.to_char = 0;
    selection.active = false;
    selection.click = nullptr;
    selection.click_char = 0;
    drag_attempt = false;
    meta_hovering = nullptr;
    current_meta = Variant();
}

bool RichTextLabel::_in_selection(const Item *p_item, int p_char) const {
    if (!selection.active || !selection.from || !selection.to) {
        return false;
    }
    // The outer items are ruled out by index first; the character is compared only when the item
    // is the one at that end. Both ends are part of the selection.
    const int index = p_item->item_index;
    if (index < selection.from->item_index || index > selection.to->item_index) {
        return false;
    }
    if (p_item == selection.from && p_char < selection.from_char) {
        return false;
    }
    return p_item != selection.to || p_char <= selection.to_char;
}

void RichTextLabel::_emit_meta_hover_ended() {
    // The state is cleared before the signal and nothing is read after it, so a handler may change
    // the content or free the label.
    meta_hovering = nullptr;
    const Variant meta = current_meta;
    current_meta = false;
    (void)emit_signal("meta_hover_ended", meta);
}

void RichTextLabel::_gui_input(Ref<InputEvent> p_event) {
    // Text changed since the last layout does not match its cached lines. Mouse events wait for
    // the next draw instead of being tested against them; keys are still handled.
    const bool stale = main->first_invalid_line < int(main->lines.size());
    Ref<InputEventMouseButton> button = p_event;
    if (button.is_valid()) {
        if (stale) {
            return;
        }
        const Point2i position = to_point(button->get_position());
        const Item *item = nullptr;
        int character = 0;
        bool outside = false;
        if (button->get_button_index() == BUTTON_LEFT) {
            if (button->is_pressed() && !button->is_doubleclick()) {
                scroll_updated = false;
                drag_attempt = false;
                _locate_point_item(position, &item, &character, &outside);
                if (item && selection.enabled) {
                    selection.click = item;
                    selection.click_char = character;
                    // A press on the selection may begin a drag of its text. The selection is left
                    // alone for now, and the anchor is cleared so that mouse motion does not start
                    // a new one.
                    if (_in_selection(item, character)) {
                        drag_attempt = true;
                        selection.click = nullptr;
                    } else if (selection.active) {
                        selection.from = selection.to = nullptr;
                        selection.from_char = selection.to_char = 0;
                        selection.active = false;
                        update();
                    }
                }
            } else if (button->is_pressed() && selection.enabled) {
                drag_attempt = false;
                _locate_point_item(position, &item, &character, &outside);
                // A hit on a break or an image moves on to the next text item in document order,
                // so a double click there looks for a word in the text that follows.
                const std::vector<const Item *> order = items_in_order(main.get());
                auto at = std::find(order.begin(), order.end(), item);
                while (at != order.end() && (*at)->type != ITEM_TEXT) {
                    ++at;
                }
                int begin = 0, end = 0;
                if (item && at != order.end() && word_bounds_at((*at)->text, character, begin, end)) {
                    selection.from = selection.to = *at;
                    selection.from_char = begin;
                    // word_bounds_at gives the end as one past the word, while the selection's end
                    // is its last character.
                    selection.to_char = end - 1;
                    selection.active = true;
                    if (OS::get_singleton()->has_feature("primary_clipboard")) {
                        OS::get_singleton()->set_clipboard_primary(get_selected_text());
                    }
                    update();
                }
            } else if (!button->is_pressed()) {
                // The button came up without the drag having cleared this flag, so it was a plain
                // click on the selection, which removes it.
                if (drag_attempt) {
                    drag_attempt = false;
                    _locate_point_item(position, &item, &character, &outside);
                    if (item && _in_selection(item, character)) {
                        selection.from = selection.to = nullptr;
                        selection.from_char = selection.to_char = 0;
                        selection.active = false;
                        update();
                    }
                }
                if (selection.enabled && OS::get_singleton()->has_feature("primary_clipboard")) {
                    OS::get_singleton()->set_clipboard_primary(get_selected_text());
                }
                // Without an anchor, mouse motion no longer extends the selection.
                selection.click = nullptr;
                // A release opens a link only when it ends a plain click: not after scrolling, and
                // not when text has been selected on the way.
                if (!button->is_doubleclick() && !scroll_updated && !selection.active) {
                    _locate_point_item(position, &item, &character, &outside);
                    const Item *meta = item && !outside ? enclosing(item, ITEM_META) : nullptr;
                    if (meta) {
                        (void)emit_signal("meta_clicked", meta->meta);
                    }
                }
            }
        } else if (scroll_active && button->is_pressed() &&
                   (button->get_button_index() == BUTTON_WHEEL_UP ||
                    button->get_button_index() == BUTTON_WHEEL_DOWN)) {
            // One notch moves a sixteenth of the page times the event's factor: 12.5 for a page of
            // 200 and a factor of 1.
            const double step = vscroll->get_page() * button->get_factor() * 0.5 * 0.125;
            const double direction = button->get_button_index() == BUTTON_WHEEL_UP ? -1 : 1;
            vscroll->set_value(vscroll->get_value() + direction * step);
        }
        return;
    }

    Ref<InputEventPanGesture> pan = p_event;
    if (pan.is_valid()) {
        if (scroll_active) {
            vscroll->set_value(vscroll->get_value() + vscroll->get_page() * pan->get_delta().y * 0.5 * 0.125);
        }
        return;
    }

    Ref<InputEventKey> key = p_event;
    if (key.is_valid()) {
        // Combinations with Alt or Shift are left to other handlers, since the event is not
        // accepted here.
        if (!key->is_pressed() || key->get_alt() || key->get_shift()) {
            return;
        }
        bool handled = false;
        const bool bar = vscroll->is_visible_in_tree();
        switch (key->get_scancode()) {
            case KEY_C:
            case KEY_INSERT:
                if (key->get_command()) {
                    const String text = get_selected_text();
                    if (!text.empty()) {
                        OS::get_singleton()->set_clipboard(text);
                    }
                    // Accepted even with nothing selected; the clipboard then keeps its content
                    // instead of being emptied.
                    handled = true;
                }
                break;
            case KEY_HOME:
                // The scroll keys act only while the bar shows, so without it they stay free for
                // moving the focus.
                if (bar) {
                    vscroll->set_value(0);
                    handled = true;
                }
                break;
            case KEY_END:
                if (bar) {
                    vscroll->set_value(vscroll->get_max());
                    handled = true;
                }
                break;
            case KEY_UP:
            case KEY_DOWN:
                if (bar) {
                    const Ref<Font> font = get_font("normal_font");
                    const double line = font.is_valid() ? font->get_height() : 0;
                    // One line of the normal font per key press; the bar clamps the result at both
                    // ends.
                    vscroll->set_value(vscroll->get_value() + (key->get_scancode() == KEY_UP ? -line : line));
                    handled = true;
                }
                break;
            case KEY_PAGEUP:
            case KEY_PAGEDOWN:
                if (bar) {
                    const double page = vscroll->get_page();
                    vscroll->set_value(vscroll->get_value() + (key->get_scancode() == KEY_PAGEUP ? -page : page));
                    handled = true;
                }
                break;
            default: break;
        }
        if (handled) {
            accept_event();
        }
        return;
    }

    Ref<InputEventMouseMotion> motion = p_event;
    if (motion.is_valid()) {
        if (stale) {
            return;
        }
        const Item *item = nullptr;
        int character = 0;
        bool outside = false;
        _locate_point_item(to_point(motion->get_position()), &item, &character, &outside);
        if (selection.click) {
            if (!item) {
                return;
            }
            selection.from = selection.click;
            selection.from_char = selection.click_char;
            selection.to = item;
            selection.to_char = character;
            // Dragging backwards gives an end before the start, so the two are exchanged. The rest
            // of the code relies on `from` coming first.
            if (item->item_index < selection.click->item_index ||
                (item == selection.click && character < selection.click_char)) {
                std::swap(selection.from, selection.to);
                std::swap(selection.from_char, selection.to_char);
            }
            // Back at the anchor the selection is empty again, although its inclusive ends would
            // cover one character.
            if (selection.from == selection.to && selection.from_char == selection.to_char) {
                selection.active = false;
                update();
                return;
            }
            selection.active = true;
            update();
        }
        const Item *meta = item && !outside ? enclosing(item, ITEM_META) : nullptr;
        if (meta && meta != meta_hovering) {
            // Copied before the signal, because its handler may free the item that holds it.
            const Variant meta_value = meta->meta;
            if (meta_hovering) {
                // The handler may free this label or its items, the one under the pointer too.
                const ObjectID id = get_instance_id();
                const uint64_t version = content_version;
                (void)emit_signal("meta_hover_ended", current_meta);
                if (ObjectDB::get_instance(id) != this) {
                    return;
                }
                // The content was replaced during the signal, so `meta` and the hovered item may
                // be freed; both are given up, and the next motion finds the link again.
                if (content_version != version) {
                    meta_hovering = nullptr;
                    current_meta = false;
                    return;
                }
            }
            meta_hovering = meta;
            current_meta = meta_value;
            (void)emit_signal("meta_hover_started", meta_value);
        } else if (!meta && meta_hovering) {
            _emit_meta_hover_ended();
        }
    }
}

Control::CursorShape RichTextLabel::get_cursor_shape(const Point2 &p_pos) const {
    if (!meta_underlined) {
        return get_default_cursor_shape();
    }
    // While an anchor is set the user is selecting text, and the text cursor stays even over a
    // link.
    if (selection.click) {
        return CURSOR_IBEAM;
    }
    if (main->first_invalid_line < int(main->lines.size())) {
        return get_default_cursor_shape();
    }
    const Item *item = nullptr;
    int character = 0;
    bool outside = false;
    // A hit test over valid caches only reads them.
    const_cast<RichTextLabel *>(this)->_locate_point_item(to_point(p_pos), &item, &character, &outside);
    if (item && !outside && enclosing(item, ITEM_META)) {
        return CURSOR_POINTING_HAND;
    }
    return get_default_cursor_shape();
}

String RichTextLabel::get_selected_text() const {
    if (!selection.active || !selection.enabled || !selection.from || !selection.to) {
        return String();
    }
    const std::vector<const Item *> order = items_in_order(main.get());
    String text;
    // Starts at the first selected item and walks the text in order, so breaks become "\n" and
    // images or styles add nothing.
    for (auto at = std::find(order.begin(), order.end(), selection.from); at != order.end(); ++at) {
        const Item *item = *at;
        if (item->type == ITEM_TEXT) {
            const bool first = item == selection.from, last = item == selection.to;
            if (first && last) {
                // Both ends are inclusive, hence the added 1: from character 2 to 4 takes three
                // characters.
                text += item->text.substr(selection.from_char, selection.to_char - selection.from_char + 1);
            } else if (first) {
                text += item->text.substr(selection.from_char, item->text.length() - selection.from_char);
            } else if (last) {
                text += item->text.substr(0, selection.to_char + 1);
            } else {
                text += item->text;
            }
        } else if (item->type == ITEM_NEWLINE) {
            text += "\n";
        }
        if (item == selection.to) {
            break;
        }
    }
    return text;
}

void RichTextLabel::set_selection_enabled(bool p_enabled) {
    selection.enabled = p_enabled;
    if (p_enabled) {
        // Copying by keyboard needs the focus, so the label accepts it as long as its text can be
        // selected.
        set_focus_mode(FOCUS_ALL);
        return;
    }
    if (selection.active) {
        selection.active = false;
        update();
    }
    set_focus_mode(FOCUS_NONE);
}

void RichTextLabel::deselect() {
    selection.active = false;
    update();
}

void RichTextLabel::set_deselect_on_focus_loss_enabled(bool p_enabled) {
    deselect_on_focus_loss = p_enabled;
    // Switching the option on applies it to a label that has already lost the focus, where no
    // focus notification would come any more.
    if (p_enabled && selection.active && !has_focus()) {
        selection.active = false;
        update();
    }
}

void RichTextLabel::set_scroll_active(bool p_active) {
    if (scroll_active == p_active) {
        return;
    }
    scroll_active = p_active;
    vscroll->set_drag_node_enabled(p_active);
    update();
}

void RichTextLabel::set_scroll_follow(bool p_follow) {
    scroll_follow = p_follow;
    // Only switches following on. It is switched off by _scroll_changed, when the bar next moves
    // with the option off or away from its end.
    if (!vscroll->is_visible_in_tree() || vscroll->get_value() >= vscroll->get_max() - vscroll->get_page()) {
        scroll_following = true;
    }
}

void RichTextLabel::set_fit_content_height(bool p_enabled) {
    if (fit_content_height == p_enabled) {
        return;
    }
    fit_content_height = p_enabled;
    minimum_size_changed();
}

Size2 RichTextLabel::get_minimum_size() const {
    // Without the option the label asks for no room, and longer text scrolls.
    if (!fit_content_height) {
        return Size2();
    }
    // The height needs measured lines; measuring only refreshes caches.
    return Size2(0, const_cast<RichTextLabel *>(this)->get_content_height());
}

Variant RichTextLabel::get_drag_data(const Point2 &) {
    // A drag starts only from a press inside the selection, which is what drag_attempt records.
    if (!drag_attempt || !selection.enabled) {
        return Variant();
    }
    const String text = get_selected_text();
    Label *preview = memnew(Label);
    preview->set_text(text);
    set_drag_preview(preview);
    return text;
}

// -- Markup parser ---------------------------------------------------------------------------------

namespace {

bool named_color(const String &p_name, Color &r_color) {
    const struct {
        const char *name;
        float r, g, b;
    } colors[] = {
        {"aqua", 0, 1, 1},       {"black", 0, 0, 0},     {"blue", 0, 0, 1},        {"fuchsia", 1, 0, 1},
        {"gray", 0.5f, 0.5f, 0.5f}, {"grey", 0.5f, 0.5f, 0.5f}, {"green", 0, 0.5f, 0}, {"lime", 0, 1, 0},
        {"maroon", 0.5f, 0, 0}, {"navy", 0, 0, 0.5f},   {"olive", 0.5f, 0.5f, 0}, {"purple", 0.5f, 0, 0.5f},
        {"red", 1, 0, 0},       {"silver", 0.75f, 0.75f, 0.75f}, {"teal", 0, 0.5f, 0.5f}, {"white", 1, 1, 1},
        {"yellow", 1, 1, 0},
    };
    // An unknown name leaves r_color untouched, so the caller's default stays in force.
    for (const auto &c : colors) {
        if (p_name == c.name) {
            r_color = Color(c.r, c.g, c.b, 1);
            return true;
        }
    }
    return false;
}

} // namespace

Ref<RichTextEffect> RichTextLabel::_find_custom_effect(const String &p_name) const {
    for (int i = 0; i < custom_effects.size(); i++) {
        Ref<RichTextEffect> effect(custom_effects[i]);
        if (effect.is_null()) {
            continue;
        }
        ScriptInstance *instance = effect->get_script_instance();
        if (!instance) {
            continue;
        }
        Variant name;
        // An effect is matched by the "bbcode" property of its script or, without one, by the
        // script's file name less its extension. The first match in the list wins, so an earlier
        // effect hides a later one of the same name.
        if (!instance->get("bbcode", name)) {
            const Ref<Resource> script(effect->get_script());
            name = script.is_valid() ? Variant(script->get_path().get_file().get_basename()) : Variant();
        }
        if (name.get_type() == Variant::STRING && String(name) == p_name) {
            return effect;
        }
    }
    return Ref<RichTextEffect>();
}

// Reads markup from left to right and turns it into builder calls at the current position, without
// clearing what is there. open_tags mirrors the tags that entered an item, and a closing tag pops
// only if it names the last of them. Tags still open at the end stay open in the tree, so text
// added later continues inside them. The result is an error only when the nesting limit cut the
// text short.
Error RichTextLabel::append_bbcode(const String &p_bbcode) {
    const Ref<Font> normal_font = get_font("normal_font");
    const Ref<Font> bold_font = get_font("bold_font");
    const Ref<Font> italics_font = get_font("italics_font");
    const Ref<Font> bold_italics_font = get_font("bold_italics_font");
    const Ref<Font> mono_font = get_font("mono_font");
    const Color base_color = get_color("default_color");
    // Switched off first and on again by the effect pushes, so content without moving effects
    // costs no work per frame.
    set_process_internal(false);

    std::vector<String> open_tags;
    bool bold_open = false;
    bool italics_open = false;
    int indent_depth = 0;
    const int length = p_bbcode.length();
    int pos = 0;
    bool too_deep = false; // a tag was refused at the nesting limit: the rest is left out

    while (pos < length && !too_deep) {
        int bracket = p_bbcode.find("[", pos);
        if (bracket < 0) {
            bracket = length;
        }
        if (bracket > pos) {
            add_text(p_bbcode.substr(pos, bracket - pos));
        }
        if (bracket == length) {
            break;
        }
        const int close = p_bbcode.find("]", bracket);
        // A bracket that is never closed cannot be a tag, so the rest is shown as it stands.
        if (close < 0) {
            add_text(p_bbcode.substr(bracket));
            break;
        }
        const String tag = p_bbcode.substr(bracket + 1, close - bracket - 1);
        const Vector<String> words = tag.split(" ", false);
        const String first_word = words.empty() ? String() : words[0];
        pos = close + 1;

        if (tag.begins_with("/") && !open_tags.empty()) {
            const String &top = open_tags.back();
            if (top == "b") {
                bold_open = false;
            } else if (top == "i") {
                italics_open = false;
            } else if (top == "indent") {
                indent_depth--;
            }
            // A closing tag that does not fit is shown as text: "[" and the tag are added here,
            // and reading goes on at the "]" so that it is added with the text after it.
            if (tag.substr(1) != top) {
                add_text("[" + tag);
                pos = close;
                continue;
            }
            open_tags.pop_back();
            // An image is a single item and was never entered, so its closing tag removes the name
            // from the list and pops nothing.
            if (tag != "/img") {
                pop();
            }
            continue;
        }

        // A push that failed (a style inside a table, a cell outside one) enters no tag: its
        // closing tag must not pop whatever item is current then.
        // A push refused at the nesting limit (it reported why) ends the parse.
        auto opened = [&](bool p_pushed, const String &p_name) {
            if (p_pushed) {
                open_tags.push_back(p_name);
            } else if (nesting_depth >= MAX_NESTING_DEPTH) {
                too_deep = true;
            }
        };
        auto read_text_to_bracket = [&]() {
            // Only reads ahead; whether the text is consumed is up to the caller, which moves
            // `pos` or does not.
            int end = p_bbcode.find("[", pos);
            if (end < 0) {
                end = length;
            }
            const String content = p_bbcode.substr(pos, end - pos);
            return std::make_pair(content, end);
        };
        auto image_tag = [&](int p_width, int p_height) {
            const auto [path, end] = read_text_to_bracket();
            const Ref<Texture> texture(Variant(ResourceLoader::load(path, "Texture").ptr()));
            if (texture.is_valid()) {
                add_image(texture, p_width, p_height, INLINE_ALIGN_BASELINE);
            }
            // The path is skipped so that it does not show as text. The name is recorded even when
            // loading failed, so that "[/img]" still finds its partner.
            pos = end;
            open_tags.push_back("img");
        };

        if (tag == "b") {
            bold_open = true;
            // Bold inside italics asks for the combined font, since a font item replaces the outer
            // font and does not add to it.
            opened(push_font(italics_open ? bold_italics_font : bold_font), "b");
        } else if (tag == "i") {
            italics_open = true;
            opened(push_font(bold_open ? bold_italics_font : italics_font), "i");
        } else if (tag == "code") {
            opened(push_font(mono_font), "code");
        } else if (tag.begins_with("table=") && _table_depth() < MAX_TABLE_NESTING) {
            // Parsed in 64 bits and then held between 1 and the limit, so "table=0" makes one
            // column and a huge number does not wrap before it is cut.
            const int64_t columns = tag.substr(6).to_int64();
            const int clamped = int(CLAMP(columns, int64_t(1), int64_t(MAX_TABLE_COLUMNS)));
            opened(push_table(clamped), "table");
        } else if (tag == "cell") {
            opened(push_cell(), "cell");
        } else if (tag.begins_with("cell=")) {
            int ratio = tag.substr(5).to_int();
            if (ratio < 1) {
                ratio = 1;
            }
            // The ratio is set before the cell is entered, because set_table_column_expand needs
            // the table to be current; the count of existing children already gives the new cell's
            // column.
            const int column = current->type == ITEM_TABLE ? get_current_table_column() : -1;
            if (column >= 0) {
                set_table_column_expand(column, true, ratio);
            }
            opened(push_cell(), "cell");
        } else if (tag == "u") {
            opened(push_underline(), "u");
        } else if (tag == "s") {
            opened(push_strikethrough(), "s");
        } else if (tag == "lb") {
            add_text("[");
        } else if (tag == "rb") {
            add_text("]");
        } else if (tag == "center") {
            opened(push_align(ALIGN_CENTER), "center");
        } else if (tag == "fill") {
            opened(push_align(ALIGN_FILL), "fill");
        } else if (tag == "right") {
            opened(push_align(ALIGN_RIGHT), "right");
        } else if (tag == "ul") {
            opened(push_list(LIST_DOTS), "ul");
        } else if (tag == "ol") {
            opened(push_list(LIST_NUMBERS), "ol");
        } else if (tag == "indent") {
            const bool pushed = push_indent(indent_depth + 1);
            // Counted only after a successful push, so a refused tag does not shift the level of
            // the indents that follow.
            if (pushed) {
                indent_depth++;
            }
            opened(pushed, "indent");
        } else if (tag == "url") {
            // Without an address of its own the link's text is its value. It is read ahead without
            // being consumed, so it also appears as the visible text.
            opened(push_meta(read_text_to_bracket().first), "url");
        } else if (tag.begins_with("url=")) {
            opened(push_meta(tag.substr(4)), "url");
        } else if (tag == "img") {
            image_tag(0, 0);
        } else if (tag.begins_with("img=")) {
            const String size = tag.substr(4);
            // "img=64x32" fixes both sides; "img=64" gives the width, and add_image works out the
            // height.
            const int x = size.find("x");
            if (x < 0) {
                image_tag(size.to_int(), 0);
            } else {
                image_tag(size.substr(0, x).to_int(), size.substr(x + 1).to_int());
            }
        } else if (tag.begins_with("color=")) {
            const String value = tag.substr(6);
            // A colour name that is not known falls back to the theme's default colour.
            Color color = base_color;
            if (value.begins_with("#")) {
                color = Color::html(value);
            } else {
                (void)named_color(value, color);
            }
            opened(push_color(color), "color");
        } else if (tag.begins_with("font=")) {
            const Ref<Font> font(Variant(ResourceLoader::load(tag.substr(5), "Font").ptr()));
            // A font that cannot be loaded is replaced by the normal one, so the tag still opens
            // and its closing tag matches.
            opened(push_font(font.is_valid() ? font : normal_font), "font");
        } else if (first_word == "fade" || first_word == "shake" || first_word == "wave" || first_word == "tornado" ||
                   first_word == "rainbow") {
            // Tried after the fixed tags and the built-in effects, so a custom effect cannot take
            // over one of their names.
            opened(push_builtin_effect(words), first_word);
        } else if (const Ref<RichTextEffect> effect = _find_custom_effect(first_word); effect.is_valid()) {
            PoolStringArray expressions;
            for (int i = 1; i < words.size(); i++) {
                expressions.push_back(words[i]);
            }
            opened(push_custom_effect(effect, parse_expressions_for_values(expressions)), first_word);
        } else {
            // An unknown tag is shown as written: the bracket is added here and the rest is read
            // again as ordinary text.
            add_text("[");
            pos = bracket + 1;
        }
    }

    // Effects from an earlier append lost their per-frame notification at the top of this call, so
    // the direct children of the root are looked through for them. The range test relies on the
    // built-in moving effects being adjacent in ItemType.
    for (const std::unique_ptr<Item> &child : main->children) {
        if (child->type >= ITEM_SHAKE && child->type <= ITEM_RAINBOW) {
            set_process_internal(true);
        } else if (child->type == ITEM_CUSTOMFX) {
            set_process_internal(true);
        }
    }
    return too_deep ? ERR_PARSE_ERROR : OK;
}

Error RichTextLabel::parse_bbcode(const String &p_bbcode) {
    // Replaces the content but leaves the stored markup alone, so the next theme change brings
    // back what set_bbcode was last given.
    clear();
    return append_bbcode(p_bbcode);
}

void RichTextLabel::set_bbcode(const String &p_bbcode) {
    // Stored in both cases: outside the tree the raw text is shown for the time being, and
    // entering the tree parses it.
    bbcode = p_bbcode;
    clear();
    if (is_inside_tree() && use_bbcode) {
        (void)append_bbcode(p_bbcode);
    } else {
        add_text(p_bbcode);
    }
}

void RichTextLabel::set_use_bbcode(bool p_enable) {
    if (use_bbcode == p_enable) {
        return;
    }
    use_bbcode = p_enable;
    // Builds the content again from the stored markup, as parsed items or as plain text according
    // to the new setting.
    set_bbcode(bbcode);
}

void RichTextLabel::set_effects(const Array &p_effects) {
    custom_effects = p_effects;
    // Tags are matched to effects during the parse, so markup already shown has to be read again
    // before the new effects can apply.
    if (!bbcode.empty() && use_bbcode) {
        (void)parse_bbcode(bbcode);
    }
}

void RichTextLabel::install_effect(const Variant &p_effect) {
    Ref<RichTextEffect> effect(p_effect);
    if (effect.is_null()) {
        return;
    }
    (void)custom_effects.push_back(Variant(effect.ptr()));
    if (!bbcode.empty() && use_bbcode) {
        (void)parse_bbcode(bbcode);
    }
}

// -- Bindings --------------------------------------------------------------------------------------

void RichTextLabel::_bind_methods() {
    // These two names are found by string: the label connects "_scroll_changed" to its scroll bar
    // by name. The trailing values in some of the bindings below are defaults for the last
    // arguments, as in add_image, whose width and height of 0 mean the texture's own size.
    ClassDB::bind_method("_gui_input", &RichTextLabel::_gui_input);
    ClassDB::bind_method("_scroll_changed", &RichTextLabel::_scroll_changed);
    ClassDB::bind_method("get_text", &RichTextLabel::get_text);
    ClassDB::bind_method("add_text", &RichTextLabel::add_text);
    ClassDB::bind_method("set_text", &RichTextLabel::set_text);
    ClassDB::bind_method("add_image", &RichTextLabel::add_image, 0, 0, INLINE_ALIGN_BASELINE);
    ClassDB::bind_method("newline", &RichTextLabel::newline);
    ClassDB::bind_method("remove_line", &RichTextLabel::remove_line);
    ClassDB::bind_method("push_font", &RichTextLabel::push_font);
    ClassDB::bind_method("push_normal", &RichTextLabel::push_normal);
    ClassDB::bind_method("push_bold", &RichTextLabel::push_bold);
    ClassDB::bind_method("push_bold_italics", &RichTextLabel::push_bold_italics);
    ClassDB::bind_method("push_italics", &RichTextLabel::push_italics);
    ClassDB::bind_method("push_mono", &RichTextLabel::push_mono);
    ClassDB::bind_method("push_color", &RichTextLabel::push_color);
    ClassDB::bind_method("push_align", &RichTextLabel::push_align);
    ClassDB::bind_method("push_indent", &RichTextLabel::push_indent);
    ClassDB::bind_method("push_list", &RichTextLabel::push_list);
    ClassDB::bind_method("push_meta", &RichTextLabel::push_meta);
    ClassDB::bind_method("push_underline", &RichTextLabel::push_underline);
    ClassDB::bind_method("push_strikethrough", &RichTextLabel::push_strikethrough);
    ClassDB::bind_method("push_table", &RichTextLabel::push_table);
    ClassDB::bind_method("set_table_column_expand", &RichTextLabel::set_table_column_expand);
    ClassDB::bind_method("push_cell", &RichTextLabel::push_cell);
    ClassDB::bind_method("pop", &RichTextLabel::pop);
    ClassDB::bind_method("clear", &RichTextLabel::clear);
    ClassDB::bind_method("get_selected_text", &RichTextLabel::get_selected_text);
    ClassDB::bind_method("deselect", &RichTextLabel::deselect);
    ClassDB::bind_method("set_meta_underline", &RichTextLabel::set_meta_underline);
    ClassDB::bind_method("is_meta_underlined", &RichTextLabel::is_meta_underlined);
    ClassDB::bind_method("set_override_selected_font_color", &RichTextLabel::set_override_selected_font_color);
    ClassDB::bind_method("is_overriding_selected_font_color", &RichTextLabel::is_overriding_selected_font_color);
    ClassDB::bind_method("set_scroll_active", &RichTextLabel::set_scroll_active);
    ClassDB::bind_method("is_scroll_active", &RichTextLabel::is_scroll_active);
    ClassDB::bind_method("set_scroll_follow", &RichTextLabel::set_scroll_follow);
    ClassDB::bind_method("is_scroll_following", &RichTextLabel::is_scroll_following);
    ClassDB::bind_method("get_v_scroll", &RichTextLabel::get_v_scroll);
    ClassDB::bind_method("scroll_to_line", &RichTextLabel::scroll_to_line);
    ClassDB::bind_method("set_tab_size", &RichTextLabel::set_tab_size);
    ClassDB::bind_method("get_tab_size", &RichTextLabel::get_tab_size);
    ClassDB::bind_method("set_fit_content_height", &RichTextLabel::set_fit_content_height);
    ClassDB::bind_method("is_fit_content_height_enabled", &RichTextLabel::is_fit_content_height_enabled);
    ClassDB::bind_method("set_selection_enabled", &RichTextLabel::set_selection_enabled);
    ClassDB::bind_method("is_selection_enabled", &RichTextLabel::is_selection_enabled);
    ClassDB::bind_method("set_deselect_on_focus_loss_enabled", &RichTextLabel::set_deselect_on_focus_loss_enabled);
    ClassDB::bind_method("is_deselect_on_focus_loss_enabled", &RichTextLabel::is_deselect_on_focus_loss_enabled);
    ClassDB::bind_method("parse_bbcode", &RichTextLabel::parse_bbcode);
    ClassDB::bind_method("append_bbcode", &RichTextLabel::append_bbcode);
    ClassDB::bind_method("set_bbcode", &RichTextLabel::set_bbcode);
    ClassDB::bind_method("get_bbcode", &RichTextLabel::get_bbcode);
    ClassDB::bind_method("set_visible_characters", &RichTextLabel::set_visible_characters);
    ClassDB::bind_method("get_visible_characters", &RichTextLabel::get_visible_characters);
    ClassDB::bind_method("set_percent_visible", &RichTextLabel::set_percent_visible);
    ClassDB::bind_method("get_percent_visible", &RichTextLabel::get_percent_visible);
    ClassDB::bind_method("get_total_character_count", &RichTextLabel::get_total_character_count);
    ClassDB::bind_method("set_use_bbcode", &RichTextLabel::set_use_bbcode);
    ClassDB::bind_method("is_using_bbcode", &RichTextLabel::is_using_bbcode);
    ClassDB::bind_method("get_line_count", &RichTextLabel::get_line_count);
    ClassDB::bind_method("get_visible_line_count", &RichTextLabel::get_visible_line_count);
    ClassDB::bind_method("get_content_height", &RichTextLabel::get_content_height);
    ClassDB::bind_method("parse_expressions_for_values", &RichTextLabel::parse_expressions_for_values);
    ClassDB::bind_method("set_effects", &RichTextLabel::set_effects);
    ClassDB::bind_method("get_effects", &RichTextLabel::get_effects);
    ClassDB::bind_method("install_effect", &RichTextLabel::install_effect);

    const StringName label = "RichTextLabel";
    // Scenes and scripts refer to properties by these strings. Some differ from their setters:
    // "scroll_following" goes through set_scroll_follow, and "bbcode_enabled" through
    // set_use_bbcode.
    ClassDB::add_property_group(label, "BBCode", "bbcode_");
    ClassDB::add_property(label, PropertyInfo(Variant::BOOL, "bbcode_enabled"), "set_use_bbcode", "is_using_bbcode");
    ClassDB::add_property(label, PropertyInfo(Variant::STRING, "bbcode_text", PROPERTY_HINT_MULTILINE_TEXT),
                          "set_bbcode", "get_bbcode");
    ClassDB::add_property(label, PropertyInfo(Variant::INT, "visible_characters", PROPERTY_HINT_RANGE, "-1,128000,1"),
                          "set_visible_characters", "get_visible_characters");
    ClassDB::add_property(label, PropertyInfo(Variant::REAL, "percent_visible", PROPERTY_HINT_RANGE, "0,1,0.001"),
                          "set_percent_visible", "get_percent_visible");
    ClassDB::add_property(label, PropertyInfo(Variant::BOOL, "meta_underlined"), "set_meta_underline",
                          "is_meta_underlined");
    ClassDB::add_property(label, PropertyInfo(Variant::INT, "tab_size", PROPERTY_HINT_RANGE, "0,24,1"),
                          "set_tab_size", "get_tab_size");
    // Not stored: the content is stored once, by bbcode_text.
    ClassDB::add_property(label, PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT, "", 0),
                          "set_text", "get_text");
    ClassDB::add_property(label, PropertyInfo(Variant::BOOL, "fit_content_height"), "set_fit_content_height",
                          "is_fit_content_height_enabled");
    ClassDB::add_property(label, PropertyInfo(Variant::BOOL, "scroll_active"), "set_scroll_active",
                          "is_scroll_active");
    ClassDB::add_property(label, PropertyInfo(Variant::BOOL, "scroll_following"), "set_scroll_follow",
                          "is_scroll_following");
    ClassDB::add_property(label, PropertyInfo(Variant::BOOL, "selection_enabled"), "set_selection_enabled",
                          "is_selection_enabled");
    ClassDB::add_property(label, PropertyInfo(Variant::BOOL, "override_selected_font_color"),
                          "set_override_selected_font_color", "is_overriding_selected_font_color");
    ClassDB::add_property(label, PropertyInfo(Variant::BOOL, "deselect_on_focus_loss_enabled"),
                          "set_deselect_on_focus_loss_enabled", "is_deselect_on_focus_loss_enabled");
    ClassDB::add_property(label, PropertyInfo(Variant::ARRAY, "custom_effects"), "set_effects", "get_effects");

    const struct {
        const char *enumeration;
        const char *name;
        int value;
    } constants[] = {
        {"Align", "ALIGN_LEFT", ALIGN_LEFT},
        {"Align", "ALIGN_CENTER", ALIGN_CENTER},
        {"Align", "ALIGN_RIGHT", ALIGN_RIGHT},
        {"Align", "ALIGN_FILL", ALIGN_FILL},
        {"InlineAlign", "INLINE_ALIGN_TOP", INLINE_ALIGN_TOP},
        {"InlineAlign", "INLINE_ALIGN_CENTER", INLINE_ALIGN_CENTER},
        {"InlineAlign", "INLINE_ALIGN_BASELINE", INLINE_ALIGN_BASELINE},
        {"InlineAlign", "INLINE_ALIGN_BOTTOM", INLINE_ALIGN_BOTTOM},
        {"ListType", "LIST_NUMBERS", LIST_NUMBERS},
        {"ListType", "LIST_LETTERS", LIST_LETTERS},
        {"ListType", "LIST_DOTS", LIST_DOTS},
        {"ItemType", "ITEM_FRAME", ITEM_FRAME},
        {"ItemType", "ITEM_TEXT", ITEM_TEXT},
        {"ItemType", "ITEM_IMAGE", ITEM_IMAGE},
        {"ItemType", "ITEM_NEWLINE", ITEM_NEWLINE},
        {"ItemType", "ITEM_FONT", ITEM_FONT},
        {"ItemType", "ITEM_COLOR", ITEM_COLOR},
        {"ItemType", "ITEM_UNDERLINE", ITEM_UNDERLINE},
        {"ItemType", "ITEM_STRIKETHROUGH", ITEM_STRIKETHROUGH},
        {"ItemType", "ITEM_ALIGN", ITEM_ALIGN},
        {"ItemType", "ITEM_INDENT", ITEM_INDENT},
        {"ItemType", "ITEM_LIST", ITEM_LIST},
        {"ItemType", "ITEM_TABLE", ITEM_TABLE},
        {"ItemType", "ITEM_FADE", ITEM_FADE},
        {"ItemType", "ITEM_SHAKE", ITEM_SHAKE},
        {"ItemType", "ITEM_WAVE", ITEM_WAVE},
        {"ItemType", "ITEM_TORNADO", ITEM_TORNADO},
        {"ItemType", "ITEM_RAINBOW", ITEM_RAINBOW},
        {"ItemType", "ITEM_CUSTOMFX", ITEM_CUSTOMFX},
        {"ItemType", "ITEM_META", ITEM_META},
    };
    // Registers each enumeration value under its own name. An item type added to the enumeration
    // needs an entry in the table above before scripts can see it.
    for (const auto &constant : constants) {
        ClassDB::bind_integer_constant(label, constant.enumeration, constant.name, constant.value);
    }
    // The argument is declared without a fixed type, because a link's value may be whatever
    // push_meta was given.
    ClassDB::add_signal(label, MethodInfo("meta_clicked", PropertyInfo(Variant::NIL, "meta")));
    ClassDB::add_signal(label, MethodInfo("meta_hover_started", PropertyInfo(Variant::NIL, "meta")));
    ClassDB::add_signal(label, MethodInfo("meta_hover_ended", PropertyInfo(Variant::NIL, "meta")));
}
