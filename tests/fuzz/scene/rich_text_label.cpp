// Parses arbitrary bytes as rich-text markup. Whatever tags, nesting, sizes and stray brackets the
// text holds, the parser must build a tree without crashing or allocating on trust (table columns
// stay bounded), and the label must answer its queries afterwards.
#include <cstddef>
#include <cstdint>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/gui/rich_text_label.h"
#include "scene/register_scene_types.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

ProjectSettings *settings = nullptr;
MessageQueue *queue = nullptr;
VisualServerRaster *visual_server = nullptr;

void tear_down() {
    unregister_scene_types();
    memdelete(visual_server);
    memdelete(queue);
    memdelete(settings);
    unregister_core_types();
}

bool set_up() {
    fuzz_os = new OS; // so that the switches below silence reports too (see fuzz_common.h)
    register_core_types();
    settings = memnew(ProjectSettings);
    queue = memnew(MessageQueue);
    RasterizerDummy::make_current();
    visual_server = memnew(VisualServerRaster);
    register_scene_types();
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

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
    static const bool ready = set_up();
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
