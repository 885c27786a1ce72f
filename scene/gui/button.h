#ifndef VEXEL_BUTTON_H
#define VEXEL_BUTTON_H

// Button: a BaseButton showing one line of text and an optional icon inside the theme's style box
// for its current draw mode. Subclasses with an indicator of their own at one side (check box,
// switch) keep that side free through the reserved margins.

#include "scene/gui/base_button.h"
#include "scene/resources/texture.h"

class Button : public BaseButton {
    VXCLASS(Button, BaseButton);

public:
    enum TextAlign : int { ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT };

private:
    bool flat = false;
    String text;
    String translated_text; // what is measured and drawn
    Ref<Texture> icon;
    bool expand_icon = false;
    bool clip_text = false;
    TextAlign align = ALIGN_CENTER;
    TextAlign icon_align = ALIGN_LEFT;
    float reserved_margins[4] = {0, 0, 0, 0}; // only the left and right entries are read

    Ref<Texture> _shown_icon() const;
    void _draw();

protected:
    void _set_reserved_margin(Margin p_margin, float p_value) { reserved_margins[p_margin] = p_value; }
    // This button's minimum size widened for an indicator of the given size beside the content,
    // and heightened so the indicator fits inside the "normal" box's vertical margins.
    Size2 _indicator_minimum_size(const Size2 &p_indicator) const;
    void _notification(int p_what);
    static void _bind_methods();

public:
    Size2 get_minimum_size() const override;

    void set_text(const String &p_text);
    String get_text() const { return text; }
    void set_button_icon(const Ref<Texture> &p_icon);
    Ref<Texture> get_button_icon() const { return icon; }
    void set_flat(bool p_flat);
    bool is_flat() const { return flat; }
    void set_clip_text(bool p_clip);
    bool get_clip_text() const { return clip_text; }
    void set_text_align(TextAlign p_align);
    TextAlign get_text_align() const { return align; }
    void set_icon_align(TextAlign p_align);
    TextAlign get_icon_align() const { return icon_align; }
    void set_expand_icon(bool p_expand);
    bool is_expand_icon() const { return expand_icon; }

    explicit Button(const String &p_text = String());
};

// A Button for tool bars: flat from the start.
class ToolButton : public Button {
    VXCLASS(ToolButton, Button);

public:
    ToolButton();
};

VARIANT_ENUM_CAST(Button::TextAlign);

#endif // VEXEL_BUTTON_H
