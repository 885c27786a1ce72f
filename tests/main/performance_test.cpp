/*
 * Checks the Performance class on two sides: what ClassDB exposes to scripts (constants, the
 * signature of get_monitor) and what the monitors read on live objects. Tests that go through
 * ClassDB call ensure_registered() first; the others build a Performance directly and need no
 * registration. The object and node counters and the singleton are process-wide state, so the
 * tests compare against a baseline or delete what they made before ending.
 */
#include "main/performance.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "core/object/method_bind.h"
#include "scene/main/node.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The class_exists() guard lets every test call this, in any order or alone, while the class is
// registered once.
void ensure_registered() {
    if (!ClassDB::class_exists("Performance")) {
        ClassDB::register_class<Performance>();
    }
}

TEST(PerformanceTest, MonitorsArePlainClassConstantsInValueOrder) {
    ensure_registered();
    const struct {
        const char *name;
        int value;
    } rows[] = {
        {"TIME_FPS", 0},
        {"MEMORY_MESSAGE_BUFFER_MAX", 7},
        {"OBJECT_ORPHAN_NODE_COUNT", 11},
        {"RENDER_SURFACE_CHANGES_IN_FRAME", 16},
        {"RENDER_USAGE_VIDEO_MEM_TOTAL", 23},
        {"PHYSICS_3D_ISLAND_COUNT", 29},
        {"AUDIO_OUTPUT_LATENCY", 30},
        {"MONITOR_MAX", 31},
    };
    for (const auto &row : rows) {
        bool found = false;
        EXPECT_EQ(ClassDB::get_integer_constant("Performance", row.name, &found), row.value) << row.name;
        EXPECT_TRUE(found) << row.name;
        bool in_enum = true;
        // An empty StringName means the constant belongs to no enumeration, although get_monitor
        // names one for its argument.
        EXPECT_EQ(ClassDB::get_integer_constant_enum("Performance", row.name, &in_enum), StringName()) << row.name;
    }
}

TEST(PerformanceTest, GetMonitorArgumentNamesTheMonitorEnumeration) {
    ensure_registered();
    MethodBind *bind = ClassDB::get_method("Performance", "get_monitor");
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(bind->get_argument_count(), 1);
    const PropertyInfo argument = bind->get_argument_info(0);
    EXPECT_EQ(argument.type, Variant::INT);
    EXPECT_EQ(argument.class_name, StringName("Performance.Monitor"));
    EXPECT_TRUE(argument.usage & PROPERTY_USAGE_CLASS_IS_ENUM);
    EXPECT_EQ(bind->get_return_info().type, Variant::REAL);
}

TEST(PerformanceTest, OutOfRangeAndMemoryMonitorsReadZeroWithoutReport) {
    Performance performance;
    ReportCounter reports;
    // Valid monitors run from 0 to 30, as MONITOR_MAX is 31, so -1, 31 and 1000 fall outside.
    // Values 3 to 6 are in range but must read zero too.
    for (int monitor : {-1, 31, 1000, 3, 4, 5, 6}) {
        EXPECT_EQ(performance.get_monitor((Performance::Monitor)monitor), 0.0f) << monitor;
    }
    EXPECT_EQ(reports.count(), 0);
}

TEST(PerformanceTest, CountsFollowObjectsAndNodesOutsideATree) {
    Performance performance;
    // The baselines are taken after performance is constructed, so the differences below come from
    // the node alone.
    const float objects = performance.get_monitor(Performance::OBJECT_COUNT);
    const float orphans = performance.get_monitor(Performance::OBJECT_ORPHAN_NODE_COUNT);
    Node *node = memnew(Node);
    EXPECT_EQ(performance.get_monitor(Performance::OBJECT_COUNT), objects + 1);
    EXPECT_EQ(performance.get_monitor(Performance::OBJECT_ORPHAN_NODE_COUNT), orphans + 1);
    memdelete(node);
    EXPECT_EQ(performance.get_monitor(Performance::OBJECT_COUNT), objects);
    EXPECT_EQ(performance.get_monitor(Performance::OBJECT_ORPHAN_NODE_COUNT), orphans);
    // No scene tree runs as the main loop here.
    EXPECT_EQ(performance.get_monitor(Performance::OBJECT_NODE_COUNT), 0.0f);
}

TEST(PerformanceTest, OnlyTheStartUpObjectCarriesTheFrameTimes) {
    ensure_registered();
    Performance *start_up = Performance::create_singleton();
    // 0.25 and 0.5 have exact float forms, so the comparisons below can be exact.
    start_up->set_process_time(0.25f);
    start_up->set_physics_process_time(0.5f);
    // A second instance must neither replace the singleton nor share its times: it reads 0 where
    // start_up reads 0.25 and 0.5.
    Object *made = ClassDB::instance("Performance");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Performance::get_singleton(), start_up);
    EXPECT_EQ(made->call("get_monitor", Performance::TIME_PROCESS), Variant(0.0f));
    EXPECT_EQ(made->call("get_monitor", Performance::TIME_PHYSICS_PROCESS), Variant(0.0f));
    EXPECT_EQ(start_up->get_monitor(Performance::TIME_PROCESS), 0.25f);
    EXPECT_EQ(start_up->get_monitor(Performance::TIME_PHYSICS_PROCESS), 0.5f);
    memdelete(made);
    memdelete(start_up);
    // Deleting the start-up object clears the singleton pointer, which leaves no dangling pointer
    // for later tests.
    EXPECT_EQ(Performance::get_singleton(), nullptr);
}

} // namespace
