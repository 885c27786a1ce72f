/*
 * Checks how a ViewportContainer sizes and draws its child viewports, switches them with its own
 * visibility and passes input on to them. The fixture puts one container under the root, and
 * viewport() hangs named viewports in it, with a probe node of the same name in each. Events
 * handed to the container reach the probes, which write them to the shared event log, so the
 * entries show which viewport got what, in which order and at which position. Tests that read the
 * log clear it first, after their setup.
 */
#include "scene/gui/viewport_container.h"

#include <gtest/gtest.h>

#include "core/os/keyboard.h"
#include "tests/scene/gui/range_controls_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Logs the events its viewport hands it: "<name>:input (x, y)" for pointer events, "<name>:input
// key" for the rest.
class ContainerInputProbe : public Node {
    VXCLASS(ContainerInputProbe, Node);

    void _log(const char *p_stage, const Ref<InputEvent> &p_event) {
        std::string what = "key";
        if (const InputEventMouse *m = Object::cast_to<InputEventMouse>(p_event.ptr())) {
            what = text(String(m->get_position()));
        }
        event_log().add(text(String(get_name())) + ":" + p_stage + " " + what);
    }

protected:
    static void _bind_methods() {
        ClassDB::bind_method("_input", &ContainerInputProbe::_input);
        ClassDB::bind_method("_unhandled_input", &ContainerInputProbe::_unhandled_input);
    }

public:
    void _input(const Ref<InputEvent> &p_event) { _log("input", p_event); }
    void _unhandled_input(const Ref<InputEvent> &p_event) { _log("unhandled", p_event); }
};

class ViewportContainerTest : public RangeControlsTest {
protected:
    ViewportContainer *container = nullptr;

    void SetUp() override {
        RangeControlsTest::SetUp();
        // Class registration outlives a single test, so it is done just once for the whole run.
        if (!ClassDB::class_exists("ContainerInputProbe")) {
            ClassDB::register_class<ContainerInputProbe>();
        }
        container = memnew(ViewportContainer);
        root()->add_child(container);
    }
    // The drawn textures' rectangles; a negative height comes back as a vertical flip.
    std::vector<std::string> drawn() const {
        // Runs what is still queued first, so that a pending redraw is in the command list.
        flush();
        std::vector<std::string> out;
        for (const RasterizerCanvas::Item::CommandRect *r : rect_commands(container)) {
            const bool flipped = r->flags & RasterizerCanvas::Item::RECT_FLAG_FLIP_V;
            out.push_back(text(String(r->rect)) + (flipped ? " flipped" : ""));
        }
        return out;
    }
    Viewport *viewport(const char *p_name, const Size2 &p_size = Size2()) {
        Viewport *v = memnew(Viewport);
        v->set_name(p_name);
        container->add_child(v);
        v->set_size(p_size);
        ContainerInputProbe *probe = memnew(ContainerInputProbe);
        probe->set_name(p_name);
        v->add_child(probe);
        probe->set_process_input(true);
        probe->set_process_unhandled_input(true);
        return v;
    }
};

TEST_F(ViewportContainerTest, StretchSizesViewportsByTheShrinkFactor) {
    Viewport *a = viewport("A", Size2(64, 32));
    Viewport *b = viewport("B", Size2(16, 80));
    // Each axis takes its largest viewport: 64 from A, 80 from B.
    EXPECT_EQ(container->get_minimum_size(), Size2(64, 80));
    EXPECT_EQ(drawn(), (std::vector<std::string>{"0, 0, 64, 32 flipped", "0, 0, 16, 80 flipped"}));

    container->set_stretch(true); // no resize until the next resize or shrink change
    EXPECT_EQ(container->get_minimum_size(), Size2());
    EXPECT_EQ(a->get_size(), Size2(64, 32));
    container->set_size(Size2(200, 100));
    EXPECT_EQ(a->get_size(), Size2(200, 100));
    container->set_stretch_shrink(2);
    EXPECT_EQ(a->get_size(), Size2(100, 50));
    EXPECT_EQ(b->get_size(), Size2(100, 50));
    // Drawing ignores the shrink: viewports of 100 x 50 still fill the container's 200 x 100.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"0, 0, 200, 100 flipped", "0, 0, 200, 100 flipped"}));
    container->set_stretch_shrink(3);
    container->set_size(Size2(100, 100));
    EXPECT_EQ(a->get_size(), Size2(33, 33)); // 33.33 floored by the viewport

    ReportCounter reports;
    // Factors below 1 are refused with a report each, by property or by setter, and the 3 set
    // above stays.
    container->set("stretch_shrink", 0);
    container->set_stretch_shrink(-2);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(container->get_stretch_shrink(), 3);
}

TEST_F(ViewportContainerTest, VisibilityDrivesTheViewportsUpdateMode) {
    Viewport *a = viewport("A");
    // Set to true beforehand, so the false read after hide() has to come from the change of
    // visibility.
    a->set_handle_input_locally(true);
    container->hide();
    EXPECT_EQ(a->get_update_mode(), Viewport::UPDATE_DISABLED);
    EXPECT_FALSE(a->is_handling_input_locally());
    container->show();
    EXPECT_EQ(a->get_update_mode(), Viewport::UPDATE_ALWAYS);
}

TEST_F(ViewportContainerTest, InputReachesViewportsInTheirOwnPixels) {
    viewport("A");
    Viewport *b = viewport("B");
    Viewport *off = viewport("Off");
    // This one must leave no entry in the log below, at either stage.
    off->set_disable_input(true);
    container->set_position(Point2(100, 50));
    container->set_stretch(true);
    container->set_stretch_shrink(2);
    container->set_size(Size2(200, 100));
    EXPECT_EQ(b->get_size(), Size2(100, 50));

    // Minus the container's position, then divided by the shrink: (140 - 100) / 2 = 20 and (70 -
    // 50) / 2 = 10.
    Ref<InputEventMouseMotion> at = motion(Vector2(140, 70));
    event_log().clear();
    container->_input(at);
    container->_unhandled_input(at);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"A:input 20, 10", "B:input 20, 10", "A:unhandled 20, 10",
                                                            "B:unhandled 20, 10"}));
    EXPECT_EQ(at->get_position(), Vector2(140, 70)); // the event passed in is left alone

    ReportCounter reports;
    container->_input(Ref<InputEvent>());
    container->_unhandled_input(Ref<InputEvent>());
    EXPECT_EQ(reports.count(), 2);
}

TEST_F(ViewportContainerTest, ContainerScaledToNothingForwardsNoPointerEvents) {
    viewport("A");
    // Both axes are zero, so the transform has no inverse and a pointer position cannot be taken
    // into the container.
    root()->set_canvas_transform(Transform2D(0, 0, 0, 0, 10, 10)); // a control's own scale never reaches 0
    event_log().clear();
    container->_input(motion(Vector2(140, 70)));
    container->_input(mouse(BUTTON_LEFT, true, Vector2(3, 4)));
    // A key has no position to convert, so it still gets through.
    container->_input(key(KEY_A));
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"A:input key"}));
}

} // namespace
