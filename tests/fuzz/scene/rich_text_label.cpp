// Parses arbitrary bytes as rich-text markup. Whatever tags, nesting, sizes and stray brackets the
// text holds, the parser must build a tree without crashing or allocating on trust (table columns
// stay bounded), and the label must answer its queries afterwards.
#include <cstddef>
#include <cstdint>

#include "scene/gui/rich_text_label.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {


size_t largest_table(const RichTextLabel::Item *p_item) {
    size_t largest = p_item->type == RichTextLabel::ITEM_TABLE ? p_item->columns.size() : 0;
    for (const auto &child : p_item->children) {
        const size_t below = largest_table(child.get());
        largest = below > largest ? below : largest;
    }
    return largest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size > (1 << 16)) {
        return 0;
    }
    String markup;
    if (markup.parse_utf8(reinterpret_cast<const char *>(p_data), int(p_size))) {
        return 0;
    }
    RichTextLabel *label = memnew(RichTextLabel);
    (void)label->append_bbcode(markup);
    (void)label->append_bbcode(markup); // into whatever stayed open
    if (largest_table(label->get_main_frame()) > size_t(RichTextLabel::MAX_TABLE_COLUMNS)) {
        __builtin_trap();
    }
    (void)label->get_text();
    (void)label->get_total_character_count();
    (void)label->get_line_count();
    // Lay it out: every paragraph is measured and counted.
    label->set_size(Size2(120, 80));
    (void)label->get_content_height();
    label->set_percent_visible(0.5f);
    (void)label->get_total_character_count();
    memdelete(label);
    MessageQueue::get_singleton()->flush();
    return 0;
}
