/*
 * Lays out and draws a block of text with alignment, optional wrapping, clipping and partial
 * display. The setters keep the source string in text and its translation in display_text, and
 * rebuild_text_layout turns the latter into one flat list of words and line breaks, along with the
 * line count, character count and minimum size. Most changes only set layout_dirty; the next size
 * query, count query or draw then rebuilds. The draw pass walks the list line by line and measures
 * nothing again except through the font's own drawing. Words have a start of zero or more and
 * breaks a negative one, and both passes rely on that.
 */
#include "scene/gui/label.h"

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/string/ucaps.h"
#include "servers/visual_server.h"

namespace {

// Characters a line may break before without a space (CJK and similar scripts).
bool is_separable(char32_t p_char) {
    // A run of these characters stays one word until a line fills up, and is then split before the
    // character that overflows. All limits are inclusive.
    return (p_char >= 0x2E08 && p_char <= 0x9FFF) || (p_char >= 0xAC00 && p_char <= 0xD7FF) ||
           (p_char >= 0xF900 && p_char <= 0xFAFF) || (p_char >= 0xFE30 && p_char <= 0xFE4F) ||
           (p_char >= 0xFF65 && p_char <= 0xFFDC) || (p_char >= 0x20000 && p_char <= 0x2FA1F) ||
           (p_char >= 0x30000 && p_char <= 0x3134F);
}

} // namespace

// Ignoring the mouse lets clicks reach the controls behind the text unless the owner changes the
// filter.
Label::Label(const String &p_text) {
    set_v_size_flags(0);
    set_mouse_filter(MOUSE_FILTER_IGNORE);
    set_text(p_text);
    set_v_size_flags(SIZE_SHRINK_CENTER);
}

// Both layout and drawing read characters through here, so the measured widths are those of the
// letters drawn. Upper case is applied one character at a time, which keeps the indices into
// display_text valid. Asking for the character after the last one is normal and gives 0, meaning
// no next character.
char32_t Label::_display_char(int p_index) const {
    if (p_index < 0 || p_index >= display_text.length()) {
        return 0;
    }
    const char32_t c = display_text[p_index];
    return uppercase ? char32_t(_find_upper(c)) : c;
}

// Works in two steps: find the width to lay out in, then scan the characters once, collecting
// words and inserting breaks. It depends on the translated text, the case setting, the theme and,
// with autowrap, the label's width, so a change to any of these calls for a new run.
void Label::rebuild_text_layout() {
    words.clear();
    const Ref<StyleBox> style = get_stylebox("normal");
    const Ref<Font> font = get_font("font");
    const int length = display_text.length();
    auto advance = [&](char32_t p_char, char32_t p_next) {
        return font.is_valid() ? font->get_char_size(p_char, p_next).width : 0.0f;
    };

    int width;
    if (autowrap) {
        const float style_width = style.is_valid() ? style->get_minimum_size().width : 0;
        // The larger of the actual width and the custom minimum is used. With a size of 100, a
        // custom minimum of 120 and a style box taking 8, lines wrap at 112.
        width = truncate_to<int>(MAX(get_size().width, get_custom_minimum_size().width) - style_width);
    } else {
        // Without wrapping, the width is that of the widest line between newlines. Control
        // characters add nothing, just as in the main scan below.
        float line_width = 0;
        float widest = 0;
        for (int i = 0; i < length; i++) {
            const char32_t c = _display_char(i);
            if (c == '\n') {
                line_width = 0;
                continue;
            }
            if (c < 32) {
                continue;
            }
            line_width += advance(c, _display_char(i + 1));
            if (line_width > widest) {
                widest = line_width;
            }
        }
        // Rounded up so that the integer width still holds the text: 50.2 becomes 51.
        width = truncate_to<int>(Math::ceil(widest));
    }

    const float space_width = advance(' ', 0);
    const int line_spacing = get_constant("line_spacing");
    layout_line_count = 1;
    character_count = 0;
    float word_width = 0;
    float line_width = 0;
    int word_start = 0;
    int pending_spaces = 0;
    char32_t previous = 0;

    // Closes the word that runs from word_start up to, but not including, p_end. Spaces seen since
    // the previous word are stored on this one, as the gap in front of it. The width loses its
    // fraction, which affects alignment sums only, since drawing advances by the font's own steps.
    auto append_word = [&](int p_end, float p_width) {
        Word word;
        word.start = word_start;
        word.length = p_end - word_start;
        word.width = truncate_to<int>(p_width);
        word.spaces = pending_spaces;
        words.push_back(word);
        pending_spaces = 0;
    };

    // The loop runs one step past the text with an imaginary space, so that the last word is
    // closed by the same branch as the others. Steps that must count real characters check i <
    // length.
    for (int i = 0; i <= length; i++) {
        const char32_t current = i < length ? _display_char(i) : char32_t(' ');
        bool separable = is_separable(current);
        float char_width = 0;

        if (current < 33) {
            if (word_width > 0) {
                append_word(i, word_width);
                // Spaces at the end of a line or of the text have no following word to be stored
                // on, so an entry with only its space count set carries them.
                word_width = 0;
            } else if ((i == length || current == '\n') && !words.empty() && pending_spaces) {
                Word placeholder;
                placeholder.spaces = pending_spaces;
                words.push_back(placeholder);
                pending_spaces = 0;
            }
            if (current != '\n' && current != ' ' && i < length) {
                character_count++;
            }
            if (i < length && current == ' ') {
                // A space that opens a line becomes part of a word, which keeps the indent: " ab"
                // is one word of length 3. Later spaces only raise pending_spaces, so that a wrap
                // can drop them.
                if (line_width == 0) {
                    if (word_width == 0) {
                        word_start = i;
                    }
                    word_width += space_width;
                    line_width += space_width;
                } else {
                    pending_spaces++;
                    line_width += space_width;
                }
            }
        } else {
            // A change between separable and other characters ends the word even without a space.
            // The new word gets no spaces, so the two are drawn side by side.
            if (i > 0 && is_separable(previous) != separable && word_width > 0) {
                append_word(i, word_width);
                word_width = 0;
                word_start = i;
            } else if (word_width == 0) {
                word_start = i;
            }
            char_width = advance(current, i + 1 < length ? _display_char(i + 1) : char32_t(0));
            character_count++;
            word_width += char_width;
            line_width += char_width;
            // A word wider than the whole line can never fit, so it may be split at any character.
            // With a width of 25 and letters of 10, "aaaa" reaches 30 at the third letter and
            // becomes "aa", a break and "aa".
            if (autowrap && word_width > width) {
                separable = true;
            }
        }

        // A wrap needs either a finished word on this line or a word that can be split. Without
        // that condition, a long first word would put a break in front of itself and leave an
        // empty line.
        const bool last_is_word = !words.empty() && words.back().start >= 0;
        const bool wraps = autowrap && line_width >= width && (last_is_word || separable);
        if (wraps || current == '\n') {
            if (separable && word_width > 0) {
                // The part before the current character stays on the old line, so that character's
                // width is taken off; the character then starts the word for the next line.
                append_word(i, word_width - char_width);
                word_start = i;
                word_width = char_width;
            }
            // The word still being built is not in the list yet, so a break added now lands in
            // front of it. With letters and spaces of 10 and a width of 35, "aa bb" reaches 40 at
            // the first b, giving "aa", a break and "bb".
            Word line_break;
            line_break.start = current == '\n' ? BREAK_NEWLINE : BREAK_WRAP;
            words.push_back(line_break);
            // The unfinished word moves to the new line, so its width so far is where that line
            // starts. Spaces before the break are dropped and do not indent the next line.
            line_width = word_width;
            layout_line_count++;
            pending_spaces = 0;
        }
        previous = current;
    }

    if (!autowrap) {
        cached_minimum_size.width = width;
    }
    // Spacing lies between lines, not after the last one. Three lines with a font height of 14 and
    // a spacing of 3 need 2 * 3 + 3 * 14 = 48.
    const int counted = (max_lines_visible > 0 && max_lines_visible < layout_line_count) ? max_lines_visible : layout_line_count;
    const float font_height = font.is_valid() ? font->get_height() : 0;
    cached_minimum_size.height = (counted - 1) * line_spacing + counted * font_height;
    // Cleared before the notification below, so a size query made in response finds the layout
    // ready and does not start another rebuild.
    layout_dirty = false;
    // With both wrapping and clipping on, the text no longer affects the minimum size, so there is
    // nothing to announce.
    if (!autowrap || !clip_text) {
        minimum_size_changed();
    }
}

// Wrapped text asks for a width of 1, since it can adapt to any width, and for the height its
// lines take at the current width. Clipping drops the width demand, and with wrapping the height
// demand too. The style box's size is added in every case.
Size2 Label::get_minimum_size() const {
    const Ref<StyleBox> style = get_stylebox("normal");
    const Size2 style_size = style.is_valid() ? style->get_minimum_size() : Size2();
    if (layout_dirty) {
        const_cast<Label *>(this)->rebuild_text_layout();
    }
    Size2 text_size;
    if (autowrap) {
        text_size = clip_text ? Size2(1, 1) : Size2(1, cached_minimum_size.height);
        if (!clip_text) {
            text_size.width = 1;
        }
    } else {
        text_size = Size2(clip_text ? 1 : cached_minimum_size.width, cached_minimum_size.height);
    }
    return text_size + style_size;
}

int Label::get_line_height() const {
    const Ref<Font> font = get_font("font");
    return font.is_valid() ? truncate_to<int>(font->get_height()) : 0;
}

// Outside the tree the answer is 1 whatever the text, and no layout is run.
int Label::get_line_count() const {
    if (!is_inside_tree()) {
        return 1;
    }
    if (layout_dirty) {
        const_cast<Label *>(this)->rebuild_text_layout();
    }
    return layout_line_count;
}

// One spacing is added to the height because the last line needs none after it: with a height of
// 48, a font of 14 and a spacing of 3, (48 + 3) / 17 gives 3 lines. A line size of zero or less
// gives 0 and avoids the division. The result is capped by layout_line_count as it stands, so a
// caller that needs the latest count must rebuild first, as the draw does.
int Label::_lines_visible(float p_height) const {
    const Ref<Font> font = get_font("font");
    const int line_spacing = get_constant("line_spacing");
    const int line_size = truncate_to<int>((font.is_valid() ? font->get_height() : 0) + line_spacing);
    int lines = line_size > 0 ? truncate_to<int>((p_height + line_spacing) / float(line_size)) : 0;
    if (lines > layout_line_count) {
        lines = layout_line_count;
    }
    if (max_lines_visible >= 0 && lines > max_lines_visible) {
        lines = max_lines_visible;
    }
    return lines;
}

int Label::get_visible_line_count() const {
    const Ref<StyleBox> style = get_stylebox("normal");
    const float style_height = style.is_valid() ? style->get_minimum_size().height : 0;
    return _lines_visible(get_size().height - style_height);
}

// Spaces and newlines are not counted: "ab cd\nef" gives 6.
int Label::get_total_character_count() const {
    if (layout_dirty) {
        const_cast<Label *>(this)->rebuild_text_layout();
    }
    return character_count;
}

void Label::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_TRANSLATION_CHANGED: {
            const String translated = tr(text);
            if (translated == display_text) {
                return;
            }
            // The source string in text stays as it was, so a later language change can translate
            // it again. The rebuild happens at once, which also announces a changed minimum size
            // without waiting for a draw.
            display_text = translated;
            rebuild_text_layout();
            update();
        } break;
        // A new width can move the wraps, and a new theme can change the font, spacing and
        // margins, so both discard the layout.
        case NOTIFICATION_RESIZED: layout_dirty = true; break;
        case NOTIFICATION_THEME_CHANGED:
            layout_dirty = true;
            update();
            break;
        case NOTIFICATION_DRAW: {
            VisualServer *vs = VisualServer::get_singleton();
            const RID ci = get_canvas_item();
            if (clip_text && vs) {
                vs->canvas_item_set_clip(ci, true);
            }
            // This must come before _lines_visible and the walk through words, which both read the
            // results of the layout.
            if (layout_dirty) {
                rebuild_text_layout();
            }
            const Size2 size = get_size();
            const Ref<StyleBox> style = get_stylebox("normal");
            const Ref<Font> font = get_font("font");
            const Color font_color = get_color("font_color");
            const Color shadow_color = get_color("font_color_shadow");
            const int shadow_x = get_constant("shadow_offset_x");
            const int shadow_y = get_constant("shadow_offset_y");
            const bool shadow_outline = get_constant("shadow_as_outline") != 0;
            const int line_spacing = get_constant("line_spacing");
            if (style.is_valid()) {
                style->draw(ci, Rect2(Point2(), size));
            }
            if (vs) {
                vs->canvas_item_set_distance_field_mode(ci, font.is_valid() && font->is_distance_field_hint());
            }
            // The background is already drawn at this point, so a label without a font, or without
            // words further down, still shows its style box.
            if (font.is_null()) {
                return;
            }
            const int line_size = truncate_to<int>(font->get_height() + line_spacing);
            const float space_width = font->get_char_size(' ').width;
            const int lines_visible = _lines_visible(size.height);
            const float style_top = style.is_valid() ? style->get_margin(MARGIN_TOP) : 0;
            const float style_bottom = style.is_valid() ? style->get_margin(MARGIN_BOTTOM) : 0;
            const Point2 style_offset = style.is_valid() ? style->get_offset() : Point2();
            const float total_height = lines_visible * line_size + style_top + style_bottom;
            int vbegin = 0;
            int vsep = 0;
            if (lines_visible > 0) {
                // Every line was counted with its spacing, so one spacing is given back for the
                // last. With a height of 100, no margins and 3 lines of 17 including a spacing of
                // 3, 52 is free: centring starts at 26, and filling adds 26 to each of the two
                // gaps.
                const float free_height = size.height - (total_height - line_spacing);
                switch (valign) {
                    case VALIGN_CENTER: vbegin = truncate_to<int>(free_height * 0.5f); break;
                    case VALIGN_BOTTOM: vbegin = truncate_to<int>(free_height); break;
                    case VALIGN_FILL: vsep = lines_visible > 1 ? truncate_to<int>(free_height / (lines_visible - 1)) : 0; break;
                    default: break;
                }
            }
            if (words.empty()) {
                return;
            }
            int line = 0;
            int drawn = 0;
            int y_offset = vbegin;
            // At least one line is drawn, even when the height has room for none.
            const int last_line = lines_skipped + (lines_visible > 0 ? lines_visible : 1);
            size_t index = 0;
            while (line < last_line && index < words.size()) {
                // Steps over the words of a skipped line and then over its break. Skipped
                // characters are not added to drawn, so visible_characters counts from the first
                // line shown.
                if (line < lines_skipped) {
                    while (index < words.size() && words[index].start >= 0) {
                        index++;
                    }
                    index++;
                    line++;
                    y_offset += vsep;
                    continue;
                }
                // Finds the end of the line and sums its words and spaces first, because centre,
                // right and fill alignment need the totals before the first letter is placed.
                size_t end = index;
                int taken = 0;
                int spaces = 0;
                while (end < words.size() && words[end].start >= 0) {
                    taken += words[end].width;
                    spaces += words[end].spaces;
                    end++;
                }
                // Only a line followed by a break can be stretched, so the last line of the text
                // keeps its natural spacing under fill. Lines ended by a newline are stretched
                // like wrapped ones.
                const bool can_fill = end < words.size();
                float x;
                switch (align) {
                    case ALIGN_LEFT:
                    case ALIGN_FILL: x = style_offset.x; break;
                    case ALIGN_CENTER: x = truncate_to<int>(size.width - (taken + spaces * space_width)) / 2; break;
                    case ALIGN_RIGHT:
                        x = truncate_to<int>(size.width - (style.is_valid() ? style->get_margin(MARGIN_RIGHT) : 0) -
                                (taken + spaces * space_width));
                        break;
                    default: x = 0; break;
                }
                const float y = style_offset.y + (line - lines_skipped) * line_size + font->get_ascent() + y_offset;
                for (size_t w = index; w < end; w++) {
                    const Word &word = words[w];
                    if (word.spaces) {
                        x += word.spaces * space_width;
                        // The leftover width is shared among the gaps. For three words totalling
                        // 70 in a width of 100, with two single spaces of 5, 20 is left and each
                        // gap grows by 10.
                        if (can_fill && align == ALIGN_FILL && spaces) {
                            x += truncate_to<int>((size.width - (taken + space_width * spaces)) / spaces);
                        }
                    }
                    // A word's whole shadow is drawn before its letters, so it cannot cover them.
                    // It uses its own position and count, leaving x and drawn for the letters, but
                    // stops at the same visible character.
                    if (shadow_color.a > 0 && word.length > 0) {
                        float shadow_pos = x;
                        int shadow_count = drawn;
                        for (int i = 0; i < word.length; i++) {
                            if (visible_characters >= 0 && shadow_count >= visible_characters) {
                                break;
                            }
                            const char32_t c = _display_char(word.start + i);
                            const char32_t n = _display_char(word.start + i + 1);
                            const float step = font->draw_char(ci, Point2(shadow_pos + shadow_x, y + shadow_y), c, n,
                                                               shadow_color);
                            // The outline adds the other three diagonals: offsets of 1 and 1 give
                            // copies at (1, 1), (-1, 1), (1, -1) and (-1, -1).
                            if (shadow_outline) {
                                font->draw_char(ci, Point2(shadow_pos - shadow_x, y + shadow_y), c, n, shadow_color);
                                font->draw_char(ci, Point2(shadow_pos + shadow_x, y - shadow_y), c, n, shadow_color);
                                font->draw_char(ci, Point2(shadow_pos - shadow_x, y - shadow_y), c, n, shadow_color);
                            }
                            shadow_pos += step;
                            shadow_count++;
                        }
                    }
                    for (int i = 0; i < word.length; i++) {
                        // Reaching the limit ends this word only. The outer loops run on, but the
                        // same test keeps later words from drawing any letter.
                        if (visible_characters >= 0 && drawn >= visible_characters) {
                            break;
                        }
                        const char32_t c = _display_char(word.start + i);
                        const char32_t n = _display_char(word.start + i + 1);
                        x += font->draw_char(ci, Point2(x, y), c, n, font_color);
                        drawn++;
                    }
                }
                if (end >= words.size()) {
                    break;
                }
                // Skips the break entry, so that the next line starts at its first word.
                index = end + 1;
                line++;
                y_offset += vsep;
            }
        } break;
        default: break;
    }
}

// Alignment is applied while drawing, so the layout stays valid and a redraw is enough. The limit
// of 4 matches the constants bound below; a new value also needs a case in the draw and a name in
// the property hint.
void Label::set_align(Align p_align) {
    ERR_FAIL_INDEX((int)p_align, 4);
    align = p_align;
    update();
}

void Label::set_valign(VAlign p_align) {
    ERR_FAIL_INDEX((int)p_align, 4);
    valign = p_align;
    update();
}

void Label::set_text(const String &p_string) {
    if (text == p_string) {
        return;
    }
    text = p_string;
    display_text = tr(p_string);
    layout_dirty = true;
    // A partial display is kept as a share of the text, so the new character count is needed at
    // once. If 5 of 20 characters were showing, a text of 40 shows 10.
    if (percent_visible < 1) {
        rebuild_text_layout();
        visible_characters = truncate_to<int>(character_count * percent_visible);
    }
    update();
}

void Label::set_autowrap(bool p_autowrap) {
    if (autowrap == p_autowrap) {
        return;
    }
    autowrap = p_autowrap;
    layout_dirty = true;
    update();
    // When clipping is on, a rebuild with autowrap does not announce the size change, so it is
    // done here. Without clipping the rebuild does it.
    if (clip_text) {
        minimum_size_changed();
    }
}

// Clipping changes the minimum size and the drawing but not the words, so the layout is kept.
void Label::set_clip_text(bool p_clip) {
    clip_text = p_clip;
    update();
    minimum_size_changed();
}

void Label::set_uppercase(bool p_uppercase) {
    uppercase = p_uppercase;
    layout_dirty = true;
    update();
}

// The rebuild makes character_count current before the share is worked out: 5 of 20 characters
// gives a percent_visible of 0.25. With no characters the share is left alone, which avoids
// dividing by zero.
void Label::set_visible_characters(int p_amount) {
    visible_characters = p_amount;
    if (layout_dirty) {
        rebuild_text_layout();
    }
    if (character_count > 0) {
        percent_visible = float(p_amount) / float(character_count);
    }
    update();
}

void Label::set_percent_visible(float p_percent) {
    // A NaN would fail both comparisons below and end up in the conversion to an integer, so it is
    // refused here.
    ERR_FAIL_COND(!Math::is_finite(p_percent));
    // Any value outside the range from 0 up to but not including 1 shows the whole text, stored as
    // -1 characters and a share of 1. Inside it the count is rounded down: 0.5 of 21 characters
    // shows 10.
    if (p_percent < 0 || p_percent >= 1) {
        visible_characters = -1;
        percent_visible = 1;
    } else {
        if (layout_dirty) {
            rebuild_text_layout();
        }
        percent_visible = p_percent;
        visible_characters = truncate_to<int>(character_count * p_percent);
    }
    update();
}

// Negative values are refused because the draw uses this number as the index of its first line.
void Label::set_lines_skipped(int p_lines) {
    ERR_FAIL_COND(p_lines < 0);
    lines_skipped = p_lines;
    update();
}

// A negative value lifts the limit in _lines_visible.
void Label::set_max_lines_visible(int p_lines) {
    max_lines_visible = p_lines;
    update();
}

void Label::_bind_methods() {
    ClassDB::bind_method("set_align", &Label::set_align);
    ClassDB::bind_method("get_align", &Label::get_align);
    ClassDB::bind_method("set_valign", &Label::set_valign);
    ClassDB::bind_method("get_valign", &Label::get_valign);
    ClassDB::bind_method("set_text", &Label::set_text);
    ClassDB::bind_method("get_text", &Label::get_text);
    ClassDB::bind_method("set_autowrap", &Label::set_autowrap);
    ClassDB::bind_method("has_autowrap", &Label::has_autowrap);
    ClassDB::bind_method("set_clip_text", &Label::set_clip_text);
    ClassDB::bind_method("is_clipping_text", &Label::is_clipping_text);
    ClassDB::bind_method("set_uppercase", &Label::set_uppercase);
    ClassDB::bind_method("is_uppercase", &Label::is_uppercase);
    ClassDB::bind_method("get_line_height", &Label::get_line_height);
    ClassDB::bind_method("get_line_count", &Label::get_line_count);
    ClassDB::bind_method("get_visible_line_count", &Label::get_visible_line_count);
    ClassDB::bind_method("get_total_character_count", &Label::get_total_character_count);
    ClassDB::bind_method("set_visible_characters", &Label::set_visible_characters);
    ClassDB::bind_method("get_visible_characters", &Label::get_visible_characters);
    ClassDB::bind_method("set_percent_visible", &Label::set_percent_visible);
    ClassDB::bind_method("get_percent_visible", &Label::get_percent_visible);
    ClassDB::bind_method("set_lines_skipped", &Label::set_lines_skipped);
    ClassDB::bind_method("get_lines_skipped", &Label::get_lines_skipped);
    ClassDB::bind_method("set_max_lines_visible", &Label::set_max_lines_visible);
    ClassDB::bind_method("get_max_lines_visible", &Label::get_max_lines_visible);

    // The setter and getter names given here must match methods bound above. The names in an enum
    // hint stand for 0, 1, 2 and so on, so their order has to follow the enum.
    const StringName label = "Label";
    ClassDB::add_property(label, PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT, "",
                                              PROPERTY_USAGE_DEFAULT_INTL),
                          "set_text", "get_text");
    ClassDB::add_property(label, PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right,Fill"),
                          "set_align", "get_align");
    ClassDB::add_property(label, PropertyInfo(Variant::INT, "valign", PROPERTY_HINT_ENUM, "Top,Center,Bottom,Fill"),
                          "set_valign", "get_valign");
    ClassDB::add_property(label, PropertyInfo(Variant::BOOL, "autowrap"), "set_autowrap", "has_autowrap");
    ClassDB::add_property(label, PropertyInfo(Variant::BOOL, "clip_text"), "set_clip_text", "is_clipping_text");
    ClassDB::add_property(label, PropertyInfo(Variant::BOOL, "uppercase"), "set_uppercase", "is_uppercase");
    // Both this property and percent_visible write the character limit the draw reads, so
    // whichever is set last decides how much shows.
    ClassDB::add_property(label, PropertyInfo(Variant::INT, "visible_characters", PROPERTY_HINT_RANGE, "-1,128000,1,or_greater"),
                          "set_visible_characters", "get_visible_characters");
    ClassDB::add_property(label, PropertyInfo(Variant::REAL, "percent_visible", PROPERTY_HINT_RANGE, "0,1,0.001"),
                          "set_percent_visible", "get_percent_visible");
    ClassDB::add_property(label, PropertyInfo(Variant::INT, "lines_skipped", PROPERTY_HINT_RANGE, "0,999,1"),
                          "set_lines_skipped", "get_lines_skipped");
    ClassDB::add_property(label, PropertyInfo(Variant::INT, "max_lines_visible", PROPERTY_HINT_RANGE, "-1,999,1"),
                          "set_max_lines_visible", "get_max_lines_visible");

    ClassDB::bind_integer_constant(label, "Align", "ALIGN_LEFT", ALIGN_LEFT);
    ClassDB::bind_integer_constant(label, "Align", "ALIGN_CENTER", ALIGN_CENTER);
    ClassDB::bind_integer_constant(label, "Align", "ALIGN_RIGHT", ALIGN_RIGHT);
    ClassDB::bind_integer_constant(label, "Align", "ALIGN_FILL", ALIGN_FILL);
    ClassDB::bind_integer_constant(label, "VAlign", "VALIGN_TOP", VALIGN_TOP);
    ClassDB::bind_integer_constant(label, "VAlign", "VALIGN_CENTER", VALIGN_CENTER);
    ClassDB::bind_integer_constant(label, "VAlign", "VALIGN_BOTTOM", VALIGN_BOTTOM);
    ClassDB::bind_integer_constant(label, "VAlign", "VALIGN_FILL", VALIGN_FILL);
}
