// Hands arbitrary bytes to FreeType as a font file through DynamicFontData, at a size, outline and
// oversampling picked from the first bytes, then measures, draws, outlines and lists characters:
// FreeType parses the file, and the engine must survive whatever faces, strikes, bitmaps and
// outlines it hands back (or its refusals).
#include <cstddef>
#include <cstdint>

#include "scene/resources/dynamic_font.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size < 4 || p_size > 65536) {
        return 0;
    }
    // Sizes up to 64 pixels: the pages of larger ones only cost time.
    const int size = 1 + p_data[0] % 64;
    const int outline = p_data[1] % 4;
    const float oversampling = (p_data[2] % 8) * 0.5f; // 0: the global factor
    const DynamicFontData::Hinting hinting = DynamicFontData::Hinting(p_data[3] % 3);
    MemoryFileSystem fs;
    fs.add("res://fuzz.ttf", Bytes(p_data + 4, p_data + p_size));

    Ref<DynamicFontData> data;
    data.instance();
    data->set_font_path("res://fuzz.ttf");
    data->set_hinting(hinting);
    data->set_antialiased(p_data[1] & 4);
    data->set_override_oversampling(oversampling);
    Ref<DynamicFont> font;
    font.instance();
    font->set_size(size);
    font->set_outline_size(outline);
    font->set_font_data(data);
    font->add_fallback(data);

    String text = font->get_available_chars().substr(0, 48);
    text += String::chr(0xD83D) + String::chr(0xDE00) + String::chr(0xDE00) + String::chr(0xFFFD) + " Ag";
    const RID item = VisualServer::get_singleton()->canvas_item_create();
    for (int i = 0; i < text.length(); i++) {
        const char32_t next = i + 1 < text.length() ? text[i + 1] : 0;
        (void)font->get_char_size(text[i], next);
        (void)font->get_char_tx_uv_rect(text[i], next, true);
        (void)font->get_char_texture(text[i], next, false);
        (void)font->get_char_contours(text[i], next);
    }
    font->draw(item, Point2(0, 30), text, Color(1, 1, 1), -1, Color(0, 0, 0));
    (void)font->get_string_size(text);
    VisualServer::get_singleton()->free(item);
    MessageQueue::get_singleton()->flush();
    return 0;
}
