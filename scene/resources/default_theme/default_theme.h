#ifndef VEXEL_DEFAULT_THEME_H
#define VEXEL_DEFAULT_THEME_H

// The engine's default theme: built once while the scene types register, installed with the
// fallback icon, style box and font, beside an optional project theme from the settings.

#include "scene/resources/theme.h"

// Fills p_theme with the default items at p_scale (lengths and "scaled" constants are multiplied).
void populate_default_theme(const Ref<Theme> &p_theme, const Ref<Font> &p_default_font, const Ref<Font> &p_large_font,
                            Ref<Texture> &r_default_icon, Ref<StyleBox> &r_default_style, float p_scale);

// A bitmap font of one page, the PNG atlas p_png (made with mipmaps, repeat and filtering), and
// the glyph records of p_glyphs (code, atlas x, y, width, height, vertical offset, horizontal
// offset, advance). An atlas that does not decode leaves the page without an image: the glyphs
// still measure, and draw nothing.
Ref<BitmapFont> font_from_glyph_table(int p_height, int p_ascent, const int (*p_glyphs)[8], const unsigned char *p_png,
                                      int p_png_size);

// The built-in bitmap font, DejaVu Sans from default_font_data: height 14, ascent 11 on a 128 x 256
// atlas (hidpi: 25 and 19 on 256 x 512), characters 32 to 126 and 160 to 255, no kerning.
Ref<BitmapFont> make_builtin_font(bool p_hidpi);

// Reads "gui/theme/use_hidpi", "gui/theme/custom" and "gui/theme/custom_font", builds and installs.
void initialize_theme();
// Releases the project theme, the default theme and the three fallbacks, in that order.
void clear_default_theme();

#endif // VEXEL_DEFAULT_THEME_H
