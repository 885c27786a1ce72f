// Renders the two built-in fonts of the default theme from DejaVu Sans (Debian's fonts-dejavu-core)
// through FreeType into scene/resources/default_theme/default_font_data.cpp: for each font a table
// of 191 glyph records (code, atlas x, y, width, height, vertical offset, horizontal offset,
// advance) and its atlas as PNG bytes (white, the glyphs' coverage as alpha).
//
// Run by hand, not by the build; the output is committed, so building needs neither this tool nor
// the font:
//   c++ -O2 -std=c++17 tools/make_default_font.cpp $(pkg-config --cflags --libs freetype2 libpng) \
//       -o /tmp/make_default_font
//   /tmp/make_default_font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
//       > scene/resources/default_theme/default_font_data.cpp

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Glyph {
    int code = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int left = 0; // pen to the bitmap's left edge
    int top = 0;  // baseline up to the bitmap's top edge
    int advance = 0;
    std::vector<unsigned char> coverage; // width x height
};

struct FontLayout {
    const char *name;  // prefix of the generated symbols
    int pixel_size;    // em size handed to FreeType
    int height;        // line height of the font
    int ascent;        // top of the line to the baseline
    int atlas_width;
    int atlas_height;
};

[[noreturn]] void fail(const std::string &p_message) {
    std::fprintf(stderr, "make_default_font: %s\n", p_message.c_str());
    std::exit(1);
}

std::vector<Glyph> render(FT_Face p_face, const FontLayout &p_layout) {
    if (FT_Set_Pixel_Sizes(p_face, 0, p_layout.pixel_size)) {
        fail("cannot set the pixel size");
    }
    std::vector<Glyph> glyphs;
    for (int code = 32; code <= 255; code++) {
        if (code > 126 && code < 160) {
            continue;
        }
        const FT_UInt index = FT_Get_Char_Index(p_face, code);
        if (index == 0) {
            fail("the font lacks character " + std::to_string(code));
        }
        if (FT_Load_Glyph(p_face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) {
            fail("cannot render character " + std::to_string(code));
        }
        const FT_GlyphSlot slot = p_face->glyph;
        Glyph g;
        g.code = code;
        g.width = int(slot->bitmap.width);
        g.height = int(slot->bitmap.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.advance = int((slot->advance.x + 32) >> 6);
        g.coverage.resize(size_t(g.width) * g.height);
        for (int row = 0; row < g.height; row++) {
            for (int col = 0; col < g.width; col++) {
                g.coverage[size_t(row) * g.width + col] = slot->bitmap.buffer[row * slot->bitmap.pitch + col];
            }
        }
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

// Shelves from the top left, tallest glyphs first, one pixel of space around each so that filtered
// sampling never reaches a neighbour. The records follow in the order they were placed.
void pack(std::vector<Glyph> &r_glyphs, const FontLayout &p_layout) {
    std::stable_sort(r_glyphs.begin(), r_glyphs.end(),
                     [](const Glyph &a, const Glyph &b) { return a.height > b.height; });
    int x = 1;
    int y = 1;
    int shelf = 0;
    for (Glyph &g : r_glyphs) {
        if (x + g.width + 1 > p_layout.atlas_width) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        g.x = x;
        g.y = y;
        x += g.width + 1;
        shelf = std::max(shelf, g.height);
        if (y + g.height + 1 > p_layout.atlas_height) {
            fail(std::string("the glyphs of ") + p_layout.name + " do not fit their atlas");
        }
    }
}

void append_png(png_structp p_png, png_bytep p_data, png_size_t p_length) {
    auto *out = static_cast<std::vector<unsigned char> *>(png_get_io_ptr(p_png));
    out->insert(out->end(), p_data, p_data + p_length);
}

std::vector<unsigned char> encode_atlas(const std::vector<Glyph> &p_glyphs, const FontLayout &p_layout) {
    std::vector<unsigned char> pixels(size_t(p_layout.atlas_width) * p_layout.atlas_height * 2, 0);
    for (size_t i = 0; i < pixels.size(); i += 2) {
        pixels[i] = 255; // white everywhere; the alpha carries the glyphs
    }
    for (const Glyph &g : p_glyphs) {
        for (int row = 0; row < g.height; row++) {
            for (int col = 0; col < g.width; col++) {
                pixels[(size_t(g.y + row) * p_layout.atlas_width + g.x + col) * 2 + 1] =
                    g.coverage[size_t(row) * g.width + col];
            }
        }
    }
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        fail("cannot encode the atlas");
    }
    png_set_write_fn(png, &out, append_png, nullptr);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, p_layout.atlas_width, p_layout.atlas_height, 8, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < p_layout.atlas_height; row++) {
        png_write_row(png, &pixels[size_t(row) * p_layout.atlas_width * 2]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void emit(const std::vector<Glyph> &p_glyphs, const std::vector<unsigned char> &p_png, const FontLayout &p_layout) {
    std::printf("\n// %s: height %d, ascent %d, DejaVu Sans at %d pixels, atlas %d x %d.\n", p_layout.name,
                p_layout.height, p_layout.ascent, p_layout.pixel_size, p_layout.atlas_width, p_layout.atlas_height);
    std::printf("const int %s_glyphs[BUILTIN_FONT_GLYPH_COUNT][8] = {\n", p_layout.name);
    for (const Glyph &g : p_glyphs) {
        std::printf("    {%d, %d, %d, %d, %d, %d, %d, %d},\n", g.code, g.x, g.y, g.width, g.height,
                    p_layout.ascent - g.top, g.left, g.advance);
    }
    std::printf("};\n\nconst unsigned char %s_atlas_png[] = {", p_layout.name);
    for (size_t i = 0; i < p_png.size(); i++) {
        std::printf("%s%u,", i % 24 == 0 ? "\n    " : " ", p_png[i]);
    }
    std::printf("\n};\nconst int %s_atlas_png_size = %zu;\n", p_layout.name, p_png.size());
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fail("usage: make_default_font DejaVuSans.ttf > default_font_data.cpp");
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[1], 0, &face)) {
        fail(std::string("cannot open ") + argv[1]);
    }
    // DejaVu Sans rises 0.93 em above the baseline and falls 0.24 below: at 12 pixels it fills a
    // line of 14 with its baseline at 11, at 21 pixels a line of 25 with its baseline at 19.
    const FontLayout layouts[2] = {
        {"builtin_font_small", 12, 14, 11, 128, 256},
        {"builtin_font_large", 21, 25, 19, 256, 512},
    };
    std::printf("// Generated by tools/make_default_font.cpp from DejaVu Sans (fonts-dejavu-core); do not edit.\n"
                "// The glyphs are renderings of DejaVu Sans, whose licence (the Bitstream Vera licence with\n"
                "// the DejaVu changes in the public domain) allows them to be embedded and redistributed.\n\n"
                "#include \"scene/resources/default_theme/default_font_data.h\"\n");
    for (const FontLayout &layout : layouts) {
        std::vector<Glyph> glyphs = render(face, layout);
        pack(glyphs, layout);
        emit(glyphs, encode_atlas(glyphs, layout), layout);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
