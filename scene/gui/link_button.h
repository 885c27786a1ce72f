#ifndef VEXEL_LINK_BUTTON_H
#define VEXEL_LINK_BUTTON_H

// LinkButton: a BaseButton drawn as a line of text like a hyperlink: no background, a text colour
// that follows the draw mode and an underline drawn by the underline mode. The text always starts
// at the control's top-left corner. It takes no keyboard focus unless the project asks for it.

#include "scene/gui/base_button.h"

class LinkButton : public BaseButton {
    VXCLASS(LinkButton, BaseButton);

public:
    enum UnderlineMode : int { UNDERLINE_MODE_ALWAYS, UNDERLINE_MODE_ON_HOVER, UNDERLINE_MODE_NEVER };

private:
    String text;
    String translated_text; // what is measured and drawn
    UnderlineMode underline_mode = UNDERLINE_MODE_ALWAYS; // any integer is stored

    void _draw();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    Size2 get_minimum_size() const override;

    void set_text(const String &p_text);
    String get_text() const { return text; }
    void set_underline_mode(UnderlineMode p_mode);
    UnderlineMode get_underline_mode() const { return underline_mode; }

    LinkButton();
};

VARIANT_ENUM_CAST(LinkButton::UnderlineMode);

#endif // VEXEL_LINK_BUTTON_H
