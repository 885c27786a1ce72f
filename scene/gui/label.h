#ifndef VEXEL_LABEL_H
#define VEXEL_LABEL_H

// Label: plain text in one font, broken into lines at newlines and, with autowrap, at the width.
// The layout (words and breaks) is cached and rebuilt only when something that affects it changed;
// drawing walks the cached records.

#include <vector>

#include "scene/gui/control.h"

class Label : public Control {
    VXCLASS(Label, Control);

public:
    enum Align : int { ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT, ALIGN_FILL };
    enum VAlign : int { VALIGN_TOP, VALIGN_CENTER, VALIGN_BOTTOM, VALIGN_FILL };

private:
    enum {
        BREAK_NEWLINE = -1,
        BREAK_WRAP = -2,
    };
    struct Word {
        int32_t start = 0;  // first character in display_text; a BREAK_* value ends a line
        int32_t length = 0; // characters drawn from start
        int32_t width = 0;  // pixels, truncated
        int32_t spaces = 0; // spaces before this record, drawn as gaps
    };

    Align align = ALIGN_LEFT;
    VAlign valign = VALIGN_TOP;
    String text;
    String display_text; // text after translation: all that is measured and drawn
    bool autowrap = false;
    bool clip_text = false;
    bool uppercase = false;
    float percent_visible = 1;
    int visible_characters = -1; // negative: no limit
    int lines_skipped = 0;
    int max_lines_visible = -1;  // negative: no limit
    std::vector<Word> words;     // the cached layout
    int layout_line_count = 0;
    int character_count = 0;     // neither spaces nor newlines
    Size2 cached_minimum_size;
    bool layout_dirty = true;

    char32_t _display_char(int p_index) const;
    int _lines_visible(float p_height) const;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void rebuild_text_layout();
    Size2 get_minimum_size() const override;

    void set_align(Align p_align);
    Align get_align() const { return align; }
    void set_valign(VAlign p_align);
    VAlign get_valign() const { return valign; }
    void set_text(const String &p_string);
    String get_text() const { return text; }
    void set_autowrap(bool p_autowrap);
    bool has_autowrap() const { return autowrap; }
    void set_clip_text(bool p_clip);
    bool is_clipping_text() const { return clip_text; }
    void set_uppercase(bool p_uppercase);
    bool is_uppercase() const { return uppercase; }
    void set_visible_characters(int p_amount);
    int get_visible_characters() const { return visible_characters; }
    void set_percent_visible(float p_percent);
    float get_percent_visible() const { return percent_visible; }
    void set_lines_skipped(int p_lines);
    int get_lines_skipped() const { return lines_skipped; }
    void set_max_lines_visible(int p_lines);
    int get_max_lines_visible() const { return max_lines_visible; }

    int get_line_height() const;
    int get_line_count() const;
    int get_visible_line_count() const;
    int get_total_character_count() const;

    explicit Label(const String &p_text = String());
};

VARIANT_ENUM_CAST(Label::Align);
VARIANT_ENUM_CAST(Label::VAlign);

#endif // VEXEL_LABEL_H
