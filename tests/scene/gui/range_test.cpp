#include "scene/gui/range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/object/message_queue.h"
#include "scene/gui/progress_bar.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Events = std::vector<std::string>;
using Command = RasterizerCanvas::Item::Command;

// Logs a range's signals with its name: "A:value(50)", "A:changed".
class RangeSignals : public Object {
    VXCLASS(RangeSignals, Object);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("on_value", &RangeSignals::on_value);
        ClassDB::bind_method("on_changed", &RangeSignals::on_changed);
    }

public:
    std::function<void(const std::string &)> on_any; // runs after logging, inside the emission

    void on_value(double p_value, const String &p_who) {
        event_log().add(text(p_who) + ":value(" + text(String::num(p_value)) + ")");
        if (on_any) {
            on_any(text(p_who));
        }
    }
    void on_changed(const String &p_who) {
        event_log().add(text(p_who) + ":changed");
        if (on_any) {
            on_any(text(p_who));
        }
    }
    void watch(Range *p_range) {
        Vector<Variant> binds;
        binds.push_back(p_range->get_name());
        (void)p_range->connect("value_changed", this, "on_value", binds);
        (void)p_range->connect("changed", this, "on_changed", binds);
    }
};

class RangeTest : public SpriteTreeTest {
protected:
    RangeSignals *signals = nullptr;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        if (!ClassDB::class_exists("RangeSignals")) {
            ClassDB::register_class<RangeSignals>();
        }
        signals = memnew(RangeSignals);
    }
    void TearDown() override {
        SpriteTreeTest::TearDown();
        memdelete(signals);
    }
    // A progress bar (the simplest range) in the tree, watched.
    ProgressBar *range(const char *p_name, double p_step = 1) {
        ProgressBar *r = memnew(ProgressBar);
        r->set_name(p_name);
        r->set_step(p_step);
        root()->add_child(r);
        signals->watch(r);
        return r;
    }
};

TEST_F(RangeTest, SetValueSnapsFromZeroRoundsAndClampsUpperFirst) {
    ProgressBar *r = range("A");
    event_log().clear();
    struct Case {
        double min, max, page, step;
        bool rounded;
        double in, out;
    };
    const Case cases[] = {
            {1, 100, 0, 2, false, 2.2, 2},     // multiples of the step counted from 0
            {1, 100, 0, 2, false, 3, 4},       // halves away from zero
            {0, 100, 0, 0, false, 0.37, 0.37}, // no step: no snapping
            {0, 100, 0, 0, true, 2.5, 3},      // this range rounds
            {0, 100, 0, 1, false, 150, 100},
            {0, 100, 20, 1, false, 95, 80},    // at most max - page
            {0, 10, 20, 1, false, 5, 0},       // max - page below min: min wins
            {0, 100, 0, 1, false, -5, 0},
    };
    for (const Case &c : cases) {
        r->set_min(c.min);
        r->set_max(c.max);
        r->set_page(c.page);
        r->set_step(c.step);
        r->set_use_rounded_values(c.rounded);
        r->set_value(c.in);
        EXPECT_DOUBLE_EQ(r->get_value(), c.out) << c.in;
    }
    r->set_use_rounded_values(false);
    r->set_step(1);
    r->set_page(0);
    r->set_allow_greater(true);
    r->set_value(150);
    EXPECT_EQ(r->get_value(), 150);
    EXPECT_EQ(r->get_as_ratio(), 1.0);
    r->set_allow_lesser(true);
    r->set_value(-3);
    EXPECT_EQ(r->get_value(), -3);
}

TEST_F(RangeTest, SignalsFollowTheSettersOrder) {
    ProgressBar *r = range("A");
    r->set_value(80);
    event_log().clear();
    r->set_value(80); // unchanged: nothing
    r->set_min(0);    // unchanged minimum: still "changed"
    r->set_max(50);   // the value moves first
    r->set_step(5);   // stored without snapping the value again
    r->set_exp_ratio(true);
    EXPECT_EQ(event_log().events, (Events{"A:changed", "A:value(50)", "A:changed", "A:changed"}));

    ProgressBar *outside = memnew(ProgressBar);
    outside->set_name("Out");
    signals->watch(outside);
    event_log().clear();
    outside->set_value(10); // outside the tree: silent
    EXPECT_EQ(outside->get_value(), 10);
    root()->add_child(outside);
    outside->set_value(20);
    EXPECT_EQ(event_log().events, (Events{"Out:value(20)"}));
}

TEST_F(RangeTest, RatioLinearAndLogarithmic) {
    ProgressBar *r = range("A", 0);
    EXPECT_EQ(r->get_as_ratio(), 0.0);
    r->set_value(25);
    EXPECT_DOUBLE_EQ(r->get_as_ratio(), 0.25);
    r->set_min(1);
    r->set_max(1024);
    r->set_exp_ratio(true);
    r->set_value(32);
    EXPECT_NEAR(r->get_as_ratio(), 0.5, 1e-6); // log2 32 = 5 of 10
    r->set_as_ratio(0.5);
    EXPECT_NEAR(r->get_value(), 32, 1e-9);
    r->set_as_ratio(1);
    EXPECT_NEAR(r->get_value(), 1024, 1e-9);

    // With a lower end of 0 (or below) the logarithm has no scale: the linear form is used, and
    // a range of 0 to 1 gives a number rather than NaN.
    r->set_min(0);
    r->set_max(1);
    r->set_value(0.25);
    EXPECT_DOUBLE_EQ(r->get_as_ratio(), 0.25);
    r->set_as_ratio(0.5);
    EXPECT_DOUBLE_EQ(r->get_value(), 0.5);
    r->set_min(-1);
    r->set_as_ratio(0.25);
    EXPECT_DOUBLE_EQ(r->get_value(), -0.5);

    r->set_exp_ratio(false);
    r->set_min(5);
    r->set_max(5.00001);
    EXPECT_EQ(r->get_as_ratio(), 1.0); // equal within the tolerance
    r->set_min(0);
    r->set_max(10);
    r->set_step(2);
    r->set_as_ratio(0.33); // 3.3 → step multiples counted from min, then the value's own snap
    EXPECT_EQ(r->get_value(), 4);
}

TEST_F(RangeTest, SharedValuesMoveTogetherUntilUnshared) {
    ProgressBar *a = range("A");
    ProgressBar *b = range("B");
    a->set_value(30);
    event_log().clear();
    a->share(b);
    EXPECT_EQ(b->get_value(), 30);
    EXPECT_EQ(event_log().events, (Events{"B:changed", "B:value(30)"}));
    event_log().clear();
    b->set_use_rounded_values(true);
    a->set_step(0);
    event_log().clear();
    a->set_value(40.4); // through A: not rounded
    EXPECT_DOUBLE_EQ(b->get_value(), 40.4);
    b->set_value(41.6); // through B: rounded
    EXPECT_EQ(a->get_value(), 42);
    EXPECT_EQ(event_log().filtered("A:value").size(), 2u);
    EXPECT_EQ(event_log().filtered("B:value").size(), 2u);

    b->unshare();
    b->set_value(10);
    EXPECT_EQ(a->get_value(), 42);
    EXPECT_EQ(b->get_value(), 10);

    ReportCounter reports;
    a->share(nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!r\" is true.");
}

TEST_F(RangeTest, AHandlerThatUnsharesOrFreesOwnersDoesNotBreakTheWalk) {
    std::map<std::string, ProgressBar *> ranges = {{"A", range("A")}, {"B", range("B")}, {"C", range("C")}};
    ranges["A"]->share(ranges["B"]);
    ranges["A"]->share(ranges["C"]);
    event_log().clear();
    // The first owner notified (owners go in address order) takes the two others out of the
    // record: one leaves it, one dies.
    std::string first, left;
    signals->on_any = [&](const std::string &p_who) {
        if (!first.empty()) {
            return;
        }
        first = p_who;
        std::vector<std::string> others;
        for (const auto &entry : ranges) {
            if (entry.first != p_who) {
                others.push_back(entry.first);
            }
        }
        left = others[0];
        ranges[left]->unshare();
        memdelete(ranges[others[1]]);
        ranges.erase(others[1]);
    };
    ranges["A"]->set_value(7);
    signals->on_any = nullptr;
    EXPECT_EQ(event_log().events.size(), 1u); // only the first owner heard it
    ranges[first]->set_value(9);
    EXPECT_NE(ranges[left]->get_value(), 9);

    // Every owner leaving a record from inside a walk over it.
    ProgressBar *d = range("D");
    ProgressBar *e = range("E");
    d->share(e);
    bool done = false;
    signals->on_any = [&](const std::string &) {
        if (!done) {
            done = true;
            d->unshare();
            e->unshare();
        }
    };
    event_log().clear();
    d->set_value(3);
    signals->on_any = nullptr;
    EXPECT_EQ(event_log().events.size(), 1u);
    d->set_value(4);
    EXPECT_EQ(event_log().events.back(), "D:value(4)");
}

TEST_F(RangeTest, AHandlerMayFreeTheRangeWhoseLimitItMoved) {
    ProgressBar *r = range("A");
    r->set_value(80);
    signals->on_any = [&](const std::string &) { memdelete(r); };
    event_log().clear();
    r->set_max(50); // the value moves first; its handler frees the range, so no "changed" follows
    signals->on_any = nullptr;
    EXPECT_EQ(event_log().events, (Events{"A:value(50)"}));
}

TEST_F(RangeTest, ProgressBarDefaultsMinimumSizeAndFill) {
    ProgressBar *bar = memnew(ProgressBar);
    EXPECT_EQ(bar->get_step(), 0.01);
    EXPECT_TRUE(bar->is_percent_visible());
    EXPECT_EQ(bar->get_v_size_flags(), 0);
    EXPECT_EQ(bar->get_max(), 100);
    root()->add_child(bar);
    bar->set_size(Size2(200, 20));

    // "fg" has content margins 2, 1, 2, 1: a minimum of 4 x 2; "bg" none.
    const Ref<Font> font = bar->get_font("font");
    ASSERT_TRUE(font.is_valid());
    EXPECT_EQ(bar->get_minimum_size(), Size2(4, MAX(2.0f, font->get_height())));

    const auto nine_patches = [&]() {
        MessageQueue::get_singleton()->flush();
        std::vector<Rect2> rects;
        const Vector<Command *> &commands =
                VisualComponents::canvas->canvas_item_owner.get(bar->get_canvas_item())->commands;
        for (int i = 0; i < commands.size(); i++) {
            const Command *c = commands[i];
            if (c->type == Command::TYPE_NINEPATCH) {
                rects.push_back(static_cast<const RasterizerCanvas::Item::CommandNinePatch *>(c)->rect);
            }
        }
        return rects;
    };
    EXPECT_EQ(nine_patches(), (std::vector<Rect2>{Rect2(0, 0, 200, 20)})); // no fill at 0
    bar->set_value(50);
    // p = trunc((200 - 4) x 0.5) = 98, drawn 98 + 4 wide.
    EXPECT_EQ(nine_patches(), (std::vector<Rect2>{Rect2(0, 0, 200, 20), Rect2(0, 0, 102, 20)}));
    bar->set_min(100);
    bar->set_max(100); // equal ends: full
    EXPECT_EQ(nine_patches(), (std::vector<Rect2>{Rect2(0, 0, 200, 20), Rect2(0, 0, 200, 20)}));
}

} // namespace
