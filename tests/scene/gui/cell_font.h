#ifndef VEXEL_TESTS_SCENE_GUI_CELL_FONT_H
#define VEXEL_TESTS_SCENE_GUI_CELL_FONT_H

// A bitmap font of the default small font's shape (height 14, ascent 11, characters 32 to 126 and
// 160 to 255) whose every character is one cell 8 pixels wide, without a page: it measures and
// draws nothing. For tests whose arithmetic is the control's layout (carets, scrolling, wrapping,
// tab rows) and should not follow the built-in font's proportional advances.

#include "scene/resources/font.h"

inline Ref<BitmapFont> cell_font() {
    Ref<BitmapFont> font;
    font.instance();
    for (char32_t c = 32; c <= 255; c++) {
        if (c > 126 && c < 160) {
            continue;
        }
        font->add_char(c, -1, Rect2(0, 0, 8, 14), Size2(), 8);
    }
    font->set_height(14);
    font->set_ascent(11);
    return font;
}

#endif // VEXEL_TESTS_SCENE_GUI_CELL_FONT_H
