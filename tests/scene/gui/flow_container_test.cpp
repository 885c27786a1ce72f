// Flow containers: line breaking by minimum length, expansion within a line by stretch ratio,
// thickness across it, and the cached line count and extent the minimum size reads.
#include "scene/gui/flow_container.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "core/object/method_bind.h"
#include "tests/scene/scene_test_utils.h"

namespace {

class FlowContainerTest : public SceneTreeTest {
protected:
    template <class T> T *flow(const Size2 &p_size) {
        T *node = memnew(T);
        root()->add_child(node);
        node->add_constant_override("hseparation", 4);
        node->add_constant_override("vseparation", 4);
        node->set_size(p_size);
        return node;
    }
    static Control *child(Container *p_parent, const Size2 &p_min, int p_h_flags = Control::SIZE_FILL,
                          int p_v_flags = Control::SIZE_FILL) {
        Control *c = memnew(Control);
        c->set_custom_minimum_size(p_min);
        c->set_h_size_flags(p_h_flags);
        c->set_v_size_flags(p_v_flags);
        p_parent->add_child(c);
        return c;
    }
    static void flush() { MessageQueue::get_singleton()->flush(); }
    static Rect2 rect_of(const Control *p_control) { return Rect2(p_control->get_position(), p_control->get_size()); }
};

// Line 1: 40 + 4 + 40 = 84 (free 16, thickness 30); the third child wraps to y = 30 + 4.
TEST_F(FlowContainerTest, ChildrenWrapIntoLinesAsThickAsTheirThickestChild) {
    HFlowContainer *box = flow<HFlowContainer>(Size2(100, 100));
    Control *a = child(box, Size2(40, 20));
    Control *b = child(box, Size2(40, 30));
    Control *c = child(box, Size2(40, 10));
    flush();
    EXPECT_EQ(rect_of(a), Rect2(0, 0, 40, 30));
    EXPECT_EQ(rect_of(b), Rect2(44, 0, 40, 30));
    EXPECT_EQ(rect_of(c), Rect2(0, 34, 40, 10));
    EXPECT_EQ(box->get_line_count(), 2);
    EXPECT_EQ(box->get_minimum_size(), Size2(40, 44));

    // The same line expanding at ratio 1 each: trunc(16 / 2) = 8 more for both.
    a->set_h_size_flags(Control::SIZE_EXPAND_FILL);
    b->set_h_size_flags(Control::SIZE_EXPAND_FILL);
    flush();
    EXPECT_EQ(rect_of(a), Rect2(0, 0, 48, 30));
    EXPECT_EQ(rect_of(b), Rect2(52, 0, 48, 30));

    // Ratios 1 and 2 on a free length of 10 (40 + 4 + 46 = 90): 3 and 6, one pixel not given out.
    b->set_custom_minimum_size(Size2(46, 30));
    b->set_stretch_ratio(2);
    flush();
    EXPECT_EQ(rect_of(a), Rect2(0, 0, 43, 30));
    EXPECT_EQ(rect_of(b), Rect2(47, 0, 52, 30));
}

TEST_F(FlowContainerTest, CrossFlagsDecideWhetherAChildTakesTheLineThickness) {
    HFlowContainer *box = flow<HFlowContainer>(Size2(100, 100));
    child(box, Size2(20, 30));
    Control *none = child(box, Size2(20, 10), Control::SIZE_FILL, 0);
    Control *center = child(box, Size2(20, 10), Control::SIZE_FILL, Control::SIZE_SHRINK_CENTER);
    Control *end = child(box, Size2(20, 10), Control::SIZE_FILL, Control::SIZE_SHRINK_END);
    flush();
    EXPECT_EQ(rect_of(none), Rect2(24, 0, 20, 10));
    EXPECT_EQ(rect_of(center), Rect2(48, 10, 20, 10));
    EXPECT_EQ(rect_of(end), Rect2(72, 20, 20, 10));
}

// Expanding children whose ratios add up to 0 get no growth (no division by the zero total).
TEST_F(FlowContainerTest, ZeroStretchRatiosGiveNoGrowth) {
    HFlowContainer *box = flow<HFlowContainer>(Size2(100, 100));
    Control *a = child(box, Size2(20, 10), Control::SIZE_EXPAND_FILL);
    Control *b = child(box, Size2(20, 10), Control::SIZE_EXPAND_FILL);
    a->set_stretch_ratio(0);
    b->set_stretch_ratio(0);
    flush();
    EXPECT_EQ(rect_of(a), Rect2(0, 0, 20, 10));
    EXPECT_EQ(rect_of(b), Rect2(24, 0, 20, 10));
}

TEST_F(FlowContainerTest, AnEmptyLineSkippedChildrenAndAnInvisibleContainer) {
    HFlowContainer *box = flow<HFlowContainer>(Size2(100, 100));
    EXPECT_EQ(box->get_line_count(), 0); // before any sort
    box->queue_sort();
    flush();
    EXPECT_EQ(box->get_line_count(), 1); // one empty line
    EXPECT_EQ(box->get_minimum_size(), Size2());

    // A child longer than the container widens it to its minimum size; hidden and top-level
    // children take no place.
    Control *wide = child(box, Size2(120, 10));
    Control *hidden = child(box, Size2(10, 10));
    hidden->hide();
    Control *top = child(box, Size2(10, 50));
    top->set_as_toplevel(true);
    Control *next = child(box, Size2(30, 10));
    flush();
    EXPECT_EQ(box->get_size(), Size2(120, 100));
    EXPECT_EQ(box->get_line_count(), 2);
    EXPECT_EQ(rect_of(wide), Rect2(0, 0, 120, 10));
    EXPECT_EQ(rect_of(next), Rect2(0, 14, 30, 10));
    EXPECT_EQ(box->get_minimum_size(), Size2(120, 24));

    box->hide();
    next->hide();
    flush();
    EXPECT_EQ(box->get_line_count(), 2); // not re-sorted while hidden
}

// The vertical container flows down and stacks columns to the right.
TEST_F(FlowContainerTest, VerticalFlowStacksColumns) {
    VFlowContainer *box = flow<VFlowContainer>(Size2(100, 100));
    Control *a = child(box, Size2(20, 40));
    Control *b = child(box, Size2(30, 40));
    Control *c = child(box, Size2(10, 40));
    flush();
    EXPECT_EQ(rect_of(a), Rect2(0, 0, 30, 40));
    EXPECT_EQ(rect_of(b), Rect2(0, 44, 30, 40));
    EXPECT_EQ(rect_of(c), Rect2(34, 0, 10, 40));
    EXPECT_EQ(box->get_minimum_size(), Size2(44, 40));
}

// Scripts reach the line count through one method registered on the base class only: no
// argument, no default, and nothing else of its own (property, signal or constant).
TEST_F(FlowContainerTest, TheLineCountIsTheOnlyScriptMethodAndTheSubclassesInheritIt) {
    MethodBind *bind = ClassDB::get_method("FlowContainer", "get_line_count");
    ASSERT_NE(bind, nullptr);
    EXPECT_NE(dynamic_cast<MethodBind0RC<int> *>(bind), nullptr);
    EXPECT_EQ(text(bind->get_instance_class()), "FlowContainer");
    EXPECT_EQ(bind->get_argument_count(), 0);
    EXPECT_EQ(bind->get_default_argument_count(), 0);
    EXPECT_EQ(text(ClassDB::get_parent_class("FlowContainer")), "Container");

    const char *classes[] = {"FlowContainer", "HFlowContainer", "VFlowContainer"};
    for (const char *cls : classes) {
        List<MethodInfo> methods;
        ClassDB::get_method_list(cls, &methods, true);
        std::vector<std::string> names;
        for (const List<MethodInfo>::Element *e = methods.front(); e; e = e->next()) {
            names.push_back(text(e->get().name));
        }
        const std::vector<std::string> own = std::string(cls) == "FlowContainer" ? std::vector<std::string>{"get_line_count"}
                                                                                 : std::vector<std::string>{};
        EXPECT_EQ(names, own) << cls;
        List<MethodInfo> signals;
        ClassDB::get_signal_list(cls, &signals, true);
        EXPECT_TRUE(signals.empty()) << cls;
        List<PropertyInfo> properties;
        ClassDB::get_property_list(cls, &properties, true);
        EXPECT_TRUE(properties.empty()) << cls;
        List<String> constants;
        ClassDB::get_integer_constant_list(cls, &constants, true);
        EXPECT_TRUE(constants.empty()) << cls;
        EXPECT_EQ(ClassDB::get_method(cls, "get_line_count"), bind) << cls;
    }

    // Unsorted, a container answers 0; asking does not sort it.
    VFlowContainer *box = flow<VFlowContainer>(Size2(100, 100));
    child(box, Size2(10, 10));
    EXPECT_EQ(int(box->call("get_line_count")), 0);
    flush();
    EXPECT_EQ(int(box->call("get_line_count")), 1);
}

} // namespace
