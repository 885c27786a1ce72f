/*
 * Checks the shared table of pre-made names: the text and position of its fields, and how long the
 * table lives. Two tests use the instance that is already up when they start; the last pauses the
 * core, then starts and stops it by hand to watch the singleton appear and vanish. ReportCounter
 * collects error reports, so the tests can compare an expected one or prove that none came.
 */
#include "core/string/core_string_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/register_core_types.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/test_environment.h"

namespace {

class CoreStringNamesTest : public testing::Test {};

TEST_F(CoreStringNamesTest, EveryFieldHoldsItsTextInOrder) {
    const CoreStringNames *names = CoreStringNames::get_singleton();
    ASSERT_NE(names, nullptr);
    // Field order is the interning order.
    const std::vector<std::pair<const StringName *, const char *>> fields = {
        {&names->_free, "free"},
        {&names->changed, "changed"},
        {&names->_meta, "__meta__"},
        {&names->script, "script"},
        {&names->script_changed, "script_changed"},
        {&names->_pdcdata, "___pdcdata"},
        {&names->_getvar, "__getvar"},
        {&names->_iter_init, "_iter_init"},
        {&names->_iter_next, "_iter_next"},
        {&names->_iter_get, "_iter_get"},
        {&names->get_rid, "get_rid"},
        {&names->_to_string, "_to_string"},
        {&names->_custom_features, "_custom_features"},
        {&names->x, "x"},
        {&names->y, "y"},
        {&names->z, "z"},
        {&names->w, "w"},
        {&names->r, "r"},
        {&names->g, "g"},
        {&names->b, "b"},
        {&names->a, "a"},
        {&names->position, "position"},
        {&names->size, "size"},
        {&names->end, "end"},
        {&names->basis, "basis"},
        {&names->origin, "origin"},
        {&names->normal, "normal"},
        {&names->d, "d"},
        {&names->h, "h"},
        {&names->s, "s"},
        {&names->v, "v"},
        {&names->r8, "r8"},
        {&names->g8, "g8"},
        {&names->b8, "b8"},
        {&names->a8, "a8"},
    };
    // A new field raises both counts by one and needs a row above, at its place in declaration
    // order.
    ASSERT_EQ(fields.size(), 35u);
    ASSERT_EQ(sizeof(CoreStringNames), 35 * sizeof(StringName)); // no field left out of the list
    for (size_t i = 0; i < fields.size(); i++) {
        const StringName &field = *fields[i].first;
        EXPECT_EQ(std::string(String(field).utf8().get_data()), fields[i].second);
        // Interned: a name made from the same text elsewhere is the same record.
        EXPECT_EQ(field, StringName(fields[i].second)) << fields[i].second;
        if (i > 0) {
            // Neighbouring rows must be neighbours in memory: for i = 1, the address of _free plus
            // one StringName has to be the address of changed. Together with the size check this
            // leaves no gap for an unlisted field.
            EXPECT_EQ(fields[i - 1].first + 1, fields[i].first) << "out of order at " << fields[i].second;
        }
    }
}

TEST_F(CoreStringNamesTest, SecondCreateReportsAndKeepsTheInstance) {
    CoreStringNames *first = CoreStringNames::get_singleton();
    ReportCounter reports;
    // The guard must fire before the pointer is touched: exactly one report, and names handed out
    // earlier stay valid.
    CoreStringNames::create();
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"singleton\" is true.");
    EXPECT_EQ(CoreStringNames::get_singleton(), first);
}

TEST(CoreStringNamesLifecycle, LivesFromCoreStartUpToShutDown) {
    // Pausing comes first, since a running core would already hold an instance and the null check
    // would fail.
    CorePause paused;
    ASSERT_EQ(CoreStringNames::get_singleton(), nullptr);
    // Counts from before start-up to the end, so a report from either phase shows up in the checks
    // below.
    ReportCounter reports;
    register_core_types();
    ASSERT_NE(CoreStringNames::get_singleton(), nullptr);
    EXPECT_EQ(CoreStringNames::get_singleton()->position, StringName("position"));
    unregister_core_types();
    EXPECT_EQ(CoreStringNames::get_singleton(), nullptr);
    // Freed before the name table closed: no name outlived it, so nothing reported.
    EXPECT_EQ(reports.count(), 0);

    CoreStringNames::free(); // nothing left to free
    EXPECT_EQ(reports.count(), 0);
}

} // namespace
