#ifndef VEXEL_RICH_TEXT_LABEL_H
#define VEXEL_RICH_TEXT_LABEL_H

// RichTextLabel: content kept as a tree of items (text runs, images and line breaks as leaves;
// styles, paragraphs, links, tables and effects as inner items) beside one line record per
// paragraph of each frame. The BBCode parser drives the same builder as the script calls.

#include <memory>
#include <vector>

#include "core/variant/visit_guard.h"
#include "scene/gui/control.h"
#include "scene/gui/rich_text_effect.h"

class VScrollBar;

class RichTextLabel : public Control {
    VXCLASS(RichTextLabel, Control);

public:
    enum Align : int { ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT, ALIGN_FILL };
    enum InlineAlign : int { INLINE_ALIGN_TOP, INLINE_ALIGN_CENTER, INLINE_ALIGN_BASELINE, INLINE_ALIGN_BOTTOM };
    enum ListType : int { LIST_NUMBERS, LIST_LETTERS, LIST_DOTS };
    enum ItemType : int {
        ITEM_FRAME,
        ITEM_TEXT,
        ITEM_IMAGE,
        ITEM_NEWLINE,
        ITEM_FONT,
        ITEM_COLOR,
        ITEM_UNDERLINE,
        ITEM_STRIKETHROUGH,
        ITEM_ALIGN,
        ITEM_INDENT,
        ITEM_LIST,
        ITEM_TABLE,
        ITEM_FADE,
        ITEM_SHAKE,
        ITEM_WAVE,
        ITEM_TORNADO,
        ITEM_RAINBOW,
        ITEM_META,
        ITEM_CUSTOMFX,
    };

    // More columns than this in markup are cut to it: "[table=N]" must not allocate on trust.
    static constexpr int MAX_TABLE_COLUMNS = 256;
    // Items open at once above the main frame. Markup and scripts nest items; a push past this is
    // refused, so every walk over the tree stays this deep.
    static constexpr int MAX_NESTING_DEPTH = MAX_RECURSION_DEPTH;
    // Layout measures the cells of a table twice, so each level of nesting doubles the work of the
    // levels inside: their depth is bounded, and deeper table tags in markup are text.
    static constexpr int MAX_TABLE_NESTING = 8;

    struct Item;
    // One paragraph of a frame, with what layout last measured of it; one entry per visual line in
    // each of the five vectors. Valid only below the frame's first_invalid_line.
    struct Line {
        Item *from = nullptr; // first item of the paragraph; null while it has none
        std::vector<int> offset_caches;  // alignment offset added to the left margin
        std::vector<int> height_caches;
        std::vector<int> ascent_caches;  // largest ascent on the line
        std::vector<int> descent_caches; // largest descent on the line
        std::vector<int> space_caches;   // spaces that stretch under fill alignment
        int height_cache = 0;            // of the paragraph, line separations included
        int height_accum_cache = 0;      // bottom of the paragraph from the top of the frame
        int char_count = 0;              // text characters (spaces and tabs included) plus one per image
        int minimum_width = 0;           // widest single word or image, rounded up
        int maximum_width = 0;           // preferred width of the paragraph on one line
    };
    struct TableColumn {
        bool expand = false;
        int expand_ratio = 1;
        int min_width = 0; // widest word of its cells
        int max_width = 0; // widest cell paragraph on one line
        int width = 0;     // as last laid out
    };
    // One record for every kind; each kind uses its own fields.
    struct Item {
        int item_index = 0;
        Item *parent = nullptr;
        ItemType type = ITEM_FRAME;
        std::vector<std::unique_ptr<Item>> children;
        int line_index = 0; // in the frame that was active when the item was added

        String text;                  // ITEM_TEXT: no line breaks
        Ref<Texture> image;           // ITEM_IMAGE
        Size2 size;                   // ITEM_IMAGE, pixels
        InlineAlign inline_align = INLINE_ALIGN_BASELINE;
        Ref<Font> font;               // ITEM_FONT
        Color color;                  // ITEM_COLOR
        Align align = ALIGN_LEFT;     // ITEM_ALIGN
        int level = 0;                // ITEM_INDENT, ITEM_SHAKE
        ListType list_type = LIST_NUMBERS;
        std::vector<TableColumn> columns; // ITEM_TABLE
        int table_width = 0;              // ITEM_TABLE, as last laid out
        Variant meta;                 // ITEM_META
        int start = 0;                // ITEM_FADE
        int length = 0;               // ITEM_FADE
        float rate = 0;               // ITEM_SHAKE, periods per second
        uint64_t current_random = 0;  // ITEM_SHAKE: the value blended towards
        uint64_t previous_random = 0; // ITEM_SHAKE: the value blended from
        float frequency = 0;          // ITEM_WAVE, ITEM_TORNADO, ITEM_RAINBOW
        float amplitude = 0;          // ITEM_WAVE
        float radius = 0;             // ITEM_TORNADO
        float saturation = 0;         // ITEM_RAINBOW
        float value = 0;              // ITEM_RAINBOW
        float elapsed_time = 0;       // effect items but fade: seconds while processing
        Dictionary environment;       // ITEM_CUSTOMFX: the tag's parameters
        Ref<RichTextEffect> effect;   // ITEM_CUSTOMFX
        Ref<CharFXTransform> fx_transform;

        // ITEM_FRAME (the main frame and table cells)
        bool is_cell = false;
        int outer_line = 0;
        std::vector<Line> lines;
        int first_invalid_line = 0;
        Item *outer_frame = nullptr;

        Item() = default;
        Item(const Item &) = delete;
        Item &operator=(const Item &) = delete;
        // Frees the subtree with an explicit stack, front to back, never by recursion.
        ~Item();
    };

private:
    std::unique_ptr<Item> main;
    Item *current = nullptr;
    Item *active_frame = nullptr;
    int next_item_index = 1;
    int nesting_depth = 0; // items entered above current: 0 at the main frame, at most MAX_NESTING_DEPTH
    // Raised while a pass walks the items: a custom effect's script then may not change them.
    bool in_pass = false;
    int _table_depth() const;

    String bbcode;
    bool use_bbcode = false;
    Array custom_effects; // of RichTextEffect
    int visible_characters = -1;
    float percent_visible = 1;
    int tab_size = 4;           // spaces per tab and per indent level
    int visible_line_count = 0; // visual lines that showed anything in the last draw

    // The selected range, both ends inclusive; drawn while active. click is where the left-button
    // drag began.
    struct Selection {
        const Item *from = nullptr;
        int from_char = 0;
        const Item *to = nullptr;
        int to_char = 0;
        bool active = false;
        bool enabled = false;
        const Item *click = nullptr;
        int click_char = 0;
    };
    Selection selection;
    bool drag_attempt = false; // the last press landed inside the selection
    bool deselect_on_focus_loss = true;
    bool meta_underlined = true;
    bool override_selected_font_color = false;
    bool fit_content_height = false;
    const Item *meta_hovering = nullptr;
    Variant current_meta;
    uint64_t content_version = 0; // grows whenever items are freed

    VScrollBar *vscroll = nullptr;
    bool scroll_active = true;
    bool scroll_follow = false;    // the setting: keep the view at the bottom as content grows
    bool scroll_following = false; // the view is at the bottom now and follows
    bool scroll_visible = false;
    bool scroll_updated = false;   // the bar moved since the last left press
    bool updating_scroll = false;  // the label itself moves the bar
    int scroll_w = 0;              // width kept for the scroll bar while it shows

    enum ProcessMode { PROCESS_CACHE, PROCESS_DRAW, PROCESS_POINTER };
    // The frame's items in document order and where each paragraph's run begins and ends.
    struct ParagraphRuns {
        std::vector<const Item *> items;
        std::vector<size_t> begin, end;
    };
    static ParagraphRuns _paragraph_runs(const Item *p_frame);
    // What a paragraph is laid out with: the base font and colour, and the shadow.
    struct LineStyle {
        Ref<Font> font;
        Color color;
        Color shadow_color;
        bool shadow_as_outline = false;
        Point2 shadow_offset;
    };
    // A hit test: the point and where the item found under it goes (r_item is cleared by the
    // caller); each out value may be absent.
    struct PointQuery {
        Point2i point;
        const Item **r_item = nullptr;
        int *r_char = nullptr;
        bool *r_outside = nullptr;
    };
    // Lays paragraph p_line of p_frame out from p_origin + (0, r_y) in p_width and advances r_y past
    // it. Caching measures it into its line record; drawing draws it and answers the visual lines
    // that showed anything; a pointer query finds the item under its point. p_runs are
    // _paragraph_runs(p_frame); p_char_count counts the frame's characters before the paragraph.
    int _process_line(Item *p_frame, const ParagraphRuns &p_runs, const Point2 &p_origin, int &r_y, int p_width,
                      int p_line, ProcessMode p_mode, const LineStyle &p_style, const PointQuery *p_query,
                      int p_char_count);
    // Lays a table out inside the paragraph being processed; see _process_line.
    struct LineState;
    bool _process_table(const Item *p_table, LineState &r_state, const Point2 &p_origin, int p_y, int p_width,
                        ProcessMode p_mode, const LineStyle &p_style, const PointQuery *p_query);
    int _effective_indent(const Item *p_from, const Ref<Font> &p_base_font) const;
    LineStyle _theme_line_style(const Color &p_color) const;
    void _locate_point_item(const Point2i &p_point, const Item **r_item, int *r_char, bool *r_outside);
    void _advance_effect_clocks(float p_delta);
    double _scroll_value() const;
    void _update_scroll();
    void _scroll_changed(double p_value);
    // Forgets what points into the content: the selection, its drag start and the hovered link.
    void _drop_item_references();
    bool _in_selection(const Item *p_item, int p_char) const;
    void _emit_meta_hover_ended();
    void _refresh_line_caches(Item *p_frame);
    Rect2 _content_rect() const;
    int _total_cached_characters() const;
    void _draw_pass();

    // Takes p_item over. With p_enter past MAX_NESTING_DEPTH it reports, deletes the item and
    // answers false; otherwise true.
    bool _append_item(Item *p_item, bool p_enter, bool p_new_line);
    void _mark_last_line_dirty(Item *p_frame);
    static bool _has_layout_subitem(const Item *p_item, const Item *p_new);
    void _add_newline_item();
    Item *_new_item(ItemType p_type);
    Ref<RichTextEffect> _find_custom_effect(const String &p_name) const;

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void _gui_input(Ref<InputEvent> p_event);

public:
    // Each push answers whether it added its item; the markup parser enters only those in its stack.
    void add_text(const String &p_text);
    void add_image(const Ref<Texture> &p_image, int p_width = 0, int p_height = 0,
                   InlineAlign p_align = INLINE_ALIGN_BASELINE);
    void newline();
    bool push_font(const Ref<Font> &p_font);
    bool push_normal();
    bool push_bold();
    bool push_bold_italics();
    bool push_italics();
    bool push_mono();
    bool push_color(const Color &p_color);
    bool push_underline();
    bool push_strikethrough();
    bool push_align(Align p_align);
    bool push_indent(int p_level);
    bool push_list(ListType p_list);
    bool push_meta(const Variant &p_meta);
    bool push_table(int p_columns);
    bool push_cell();
    // A built-in effect ("fade", "shake", "wave", "tornado", "rainbow") from the tag's words.
    bool push_builtin_effect(const Vector<String> &p_words);
    bool push_custom_effect(const Ref<RichTextEffect> &p_effect, const Dictionary &p_environment);
    // "key=value[,value...]" words to a dictionary; stops at the first word that is no pair.
    virtual Dictionary parse_expressions_for_values(const PoolStringArray &p_expressions);
    void set_table_column_expand(int p_column, bool p_expand, int p_ratio);
    int get_current_table_column() const;
    void pop();
    void clear();
    bool remove_line(int p_line);

    void set_text(const String &p_text);
    String get_text() const;
    int get_line_count() const;
    int get_total_character_count() const;

    // ERR_PARSE_ERROR, with the rest of the markup left out, when the tags nest past
    // MAX_NESTING_DEPTH; else OK.
    Error append_bbcode(const String &p_bbcode);
    Error parse_bbcode(const String &p_bbcode);
    void set_bbcode(const String &p_bbcode);
    String get_bbcode() const { return bbcode; }
    void set_use_bbcode(bool p_enable);
    bool is_using_bbcode() const { return use_bbcode; }
    void set_effects(const Array &p_effects);
    Array get_effects() const { return custom_effects.duplicate(); } // the caller's own array
    void install_effect(const Variant &p_effect);

    // Both keep the other in step, from the character counts as last measured.
    void set_visible_characters(int p_visible);
    int get_visible_characters() const { return visible_characters; }
    void set_percent_visible(float p_percent);
    float get_percent_visible() const { return percent_visible; }
    void set_tab_size(int p_spaces);
    int get_tab_size() const { return tab_size; }
    // Visual lines that showed something in the last draw; 0 while hidden.
    int get_visible_line_count() const;
    // Brings the caches of the main frame up to date first.
    int get_content_height();

    void set_meta_underline(bool p_underline);
    bool is_meta_underlined() const { return meta_underlined; }
    void set_override_selected_font_color(bool p_override);
    bool is_overriding_selected_font_color() const { return override_selected_font_color; }

    String get_selected_text() const;
    void set_selection_enabled(bool p_enabled);
    bool is_selection_enabled() const { return selection.enabled; }
    void deselect();
    void set_deselect_on_focus_loss_enabled(bool p_enabled);
    bool is_deselect_on_focus_loss_enabled() const { return deselect_on_focus_loss; }
    void set_scroll_active(bool p_active);
    bool is_scroll_active() const { return scroll_active; }
    void set_scroll_follow(bool p_follow);
    bool is_scroll_following() const { return scroll_follow; }
    VScrollBar *get_v_scroll() const { return vscroll; }
    void scroll_to_line(int p_line);
    void set_fit_content_height(bool p_enabled);
    bool is_fit_content_height_enabled() const { return fit_content_height; }

    Size2 get_minimum_size() const override;
    CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const override;
    Variant get_drag_data(const Point2 &p_pos) override;

    const Item *get_main_frame() const { return main.get(); }
    const Item *get_current_item() const { return current; }

    RichTextLabel();
    ~RichTextLabel() override;
};

VARIANT_ENUM_CAST(RichTextLabel::Align);
VARIANT_ENUM_CAST(RichTextLabel::InlineAlign);
VARIANT_ENUM_CAST(RichTextLabel::ListType);
VARIANT_ENUM_CAST(RichTextLabel::ItemType);

#endif // VEXEL_RICH_TEXT_LABEL_H
