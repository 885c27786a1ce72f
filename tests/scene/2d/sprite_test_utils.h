#ifndef VEXEL_TESTS_SCENE_2D_SPRITE_TEST_UTILS_H
#define VEXEL_TESTS_SCENE_2D_SPRITE_TEST_UTILS_H

// Shared by the sprite tests: a running tree with an Engine (drawing reads its pixel-snap flag),
// blank textures and the rectangle commands the visual server holds for an item.

#include <vector>

#include "core/config/engine.h"
#include "core/image.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/scene/scene_test_utils.h"

class SpriteTreeTest : public SceneTreeTest {
protected:
    Engine *own_engine = nullptr; // made when the binary has none

    void SetUp() override {
        SceneTreeTest::SetUp();
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
    }
    void TearDown() override {
        SceneTreeTest::TearDown();
        if (own_engine) {
            memdelete(own_engine);
        }
    }
};

// A texture of the given size without pixels; 0 x 0 when p_width is 0.
inline Ref<ImageTexture> blank_texture(int p_width, int p_height) {
    Ref<ImageTexture> texture;
    texture.instance();
    if (p_width > 0) {
        texture->create(p_width, p_height, Image::FORMAT_RGBA8, Texture::FLAGS_DEFAULT);
    }
    return texture;
}

inline std::vector<const RasterizerCanvas::Item::CommandRect *> rect_commands(const CanvasItem *p_item) {
    std::vector<const RasterizerCanvas::Item::CommandRect *> out;
    const RasterizerCanvas::Item *item = VisualComponents::canvas->canvas_item_owner.get(p_item->get_canvas_item());
    for (int i = 0; i < item->commands.size(); i++) {
        if (item->commands[i]->type == RasterizerCanvas::Item::Command::TYPE_RECT) {
            out.push_back(static_cast<const RasterizerCanvas::Item::CommandRect *>(item->commands[i]));
        }
    }
    return out;
}

#endif // VEXEL_TESTS_SCENE_2D_SPRITE_TEST_UTILS_H
