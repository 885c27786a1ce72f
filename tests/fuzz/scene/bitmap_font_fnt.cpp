// Reads arbitrary bytes as a BMFont text file (.fnt) and then measures, draws and describes every
// character it stored and a few it did not, and rebuilds the font from its stored arrays: records
// with any keys, quotes and numbers must be taken or ignored, and no query may index outside the
// page list.
#include <cstddef>
#include <cstdint>

#include "scene/resources/font.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {


void query(const Ref<BitmapFont> &p_font, RID p_item, char32_t p_char, char32_t p_next) {
    (void)p_font->get_char_size(p_char, p_next);
    (void)p_font->draw_char(p_item, Point2(3, 20), p_char, p_next, Color(1, 1, 1), false);
    (void)p_font->draw_char(p_item, Point2(3, 20), p_char, p_next, Color(1, 1, 1), true);
    (void)p_font->get_char_texture(p_char, p_next, false);
    (void)p_font->get_char_texture_size(p_char, p_next, false);
    (void)p_font->get_char_tx_offset(p_char, p_next, false);
    (void)p_font->get_char_tx_size(p_char, p_next, false);
    (void)p_font->get_char_tx_uv_rect(p_char, p_next, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size > 16384) {
        return 0;
    }
    MemoryFileSystem fs;
    fs.add("res://fuzz.fnt", Bytes(p_data, p_data + p_size));
    // A page the file may name; every other name fails to load.
    fs.add("res://page.tres", bytes_of("[vx_resource type=\"ImageTexture\" format=2]\n\n[resource]\nsize = Vector2( 8, 8 )\n"));
    Ref<BitmapFont> font;
    font.instance();
    if (font->create_from_fnt("res://fuzz.fnt") != OK) {
        return 0;
    }
    const RID item = VisualServer::get_singleton()->canvas_item_create();
    const PoolVector<int> chars = font->call("_get_chars");
    String text;
    for (int i = 0; i + 8 < chars.size() && i < 9 * 256; i += 9) {
        text += CharType(uint32_t(chars[i]));
    }
    text += String::chr(0xD83D) + String::chr(0xDE00) + String::chr(0xDE00) + "Az";
    for (int i = 0; i < text.length(); i++) {
        query(font, item, text[i], i + 1 < text.length() ? text[i + 1] : 0);
    }
    (void)font->get_string_size(text);
    (void)font->get_wordwrap_string_size(text, 40);
    font->draw(item, Point2(), text, Color(1, 1, 1), 50);

    // The stored arrays rebuild the same characters.
    Ref<BitmapFont> copy;
    copy.instance();
    copy->call("_set_textures", font->call("_get_textures"));
    copy->call("_set_chars", chars);
    copy->call("_set_kernings", font->call("_get_kernings"));
    for (int i = 0; i < text.length(); i++) {
        query(copy, item, text[i], 0);
    }
    VisualServer::get_singleton()->free(item);
    MessageQueue::get_singleton()->flush();
    return 0;
}
