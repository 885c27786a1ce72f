/*
 * Checks which canvas command the mesh and multimesh nodes record and what makes them draw again.
 * Each test watches a node's signals, changes the node or its resource, flushes the message queue
 * and then reads the command list or the log. The two nodes differ on purpose in these checks: a
 * changed multimesh redraws its node, a changed mesh does not.
 */
#include "scene/2d/mesh_instance_2d.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "tests/scene/2d/sprite_test_utils.h"

namespace {

using Item = RasterizerCanvas::Item;

class MeshInstance2DTest : public SpriteTreeTest {
protected:
    static void flush() { MessageQueue::get_singleton()->flush(); }
    // Refers to the canvas item's live list, so each call shows the state after the latest flush.
    static const Vector<Item::Command *> &commands(const CanvasItem *p_node) {
        return VisualComponents::canvas->canvas_item_owner.get(p_node->get_canvas_item())->commands;
    }
    // Counts log entries named "<name>:draw", so p_name must match the prefix given to
    // logger->watch.
    static int draws(const char *p_name) { return (int)event_log().filtered(std::string(p_name) + ":draw").size(); }
};

} // namespace

TEST_F(MeshInstance2DTest, DrawsItsMeshAndSignalsTextureChangesOnly) {
    MeshInstance2D *node = memnew(MeshInstance2D);
    root()->add_child(node);
    logger->watch(node, "texture_changed", "mesh:texture_changed");
    logger->watch(node, "draw", "mesh:draw");
    flush();
    EXPECT_EQ(commands(node).size(), 0); // no mesh: nothing

    Ref<ArrayMesh> mesh;
    mesh.instance();
    event_log().clear();
    node->set_mesh(mesh);
    // Flushed after each set_mesh call, because two calls before one flush would merge into a
    // single draw.
    flush();
    node->set_mesh(mesh); // the same mesh redraws again
    flush();
    EXPECT_EQ(draws("mesh"), 2);
    ASSERT_EQ(commands(node).size(), 1);
    ASSERT_EQ(commands(node)[0]->type, Item::Command::TYPE_MESH);
    const Item::CommandMesh *record = static_cast<const Item::CommandMesh *>(commands(node)[0]);
    EXPECT_EQ(record->mesh, mesh->get_rid());
    EXPECT_EQ(record->texture, RID());
    EXPECT_EQ(record->modulate, Color(1, 1, 1, 1));

    Ref<ImageTexture> texture = blank_texture(4, 4);
    node->set_texture(texture);
    node->set_texture(texture);
    node->set_normal_map(blank_texture(4, 4));
    node->set_texture(Ref<Texture>());
    // Only the first set_texture and the return to an empty texture count. Setting the same
    // texture again and setting a normal map do not signal.
    EXPECT_EQ(event_log().filtered("mesh:texture_changed").size(), 2u);

    // A mesh instance does not watch its mesh.
    flush();
    // The flush above comes first so that draws queued by the texture setters do not land in the
    // cleared log.
    event_log().clear();
    mesh->emit_changed();
    flush();
    EXPECT_EQ(draws("mesh"), 0);
}

TEST_F(MeshInstance2DTest, AMultiMeshInstanceRedrawsWhenItsMultiMeshChanges) {
    MultiMeshInstance2D *node = memnew(MultiMeshInstance2D);
    root()->add_child(node);
    logger->watch(node, "draw", "multi:draw");
    Ref<MultiMesh> first;
    first.instance();
    Ref<MultiMesh> second;
    second.instance();
    node->set_multimesh(first);
    // Setting the same multimesh twice must leave it watched, which the change signalled below
    // confirms.
    node->set_multimesh(first); // disconnected and connected again
    flush();
    ASSERT_EQ(commands(node).size(), 1);
    ASSERT_EQ(commands(node)[0]->type, Item::Command::TYPE_MULTIMESH);

    event_log().clear();
    first->emit_changed();
    flush();
    EXPECT_EQ(draws("multi"), 1);

    node->set_multimesh(second);
    flush();
    // Cleared after the flush, so the draw caused by the swap itself is not counted.
    event_log().clear();
    first->emit_changed(); // no longer watched
    flush();
    EXPECT_EQ(draws("multi"), 0);
    second->emit_changed();
    flush();
    EXPECT_EQ(draws("multi"), 1);

    node->set_multimesh(Ref<MultiMesh>());
    flush();
    // Without a multimesh the redraw leaves the command list empty.
    EXPECT_EQ(commands(node).size(), 0);
}
