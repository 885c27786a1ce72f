#ifndef VEXEL_TESTS_TEST_ENVIRONMENT_H
#define VEXEL_TESTS_TEST_ENVIRONMENT_H

// Start-up shared by the tests of one binary. tests/test_main.cpp sets up the core before the first
// test and tears it down after the last; a layer above the core adds its own start-up from a file in
// its test folder, run after the core's and undone before it:
//
//     const bool scene_registered = add_layer_environment(new SceneEnvironment);
//
// Tests of the core's start-up itself pause the shared core with CorePause.

#include <gtest/gtest.h>

#include "core/register_core_types.h"

// Takes ownership; call it before main runs (from a namespace-scope initializer).
bool add_layer_environment(testing::Environment *p_environment);

// Shuts the shared core down for its own life and starts it again after, so that a test can run
// start-up and shut-down cycles of its own and the next test still finds the core as usual.
// Classes that tests registered by hand are gone afterwards; suites register theirs in
// SetUpTestSuite.
class CorePause {
public:
    CorePause() { unregister_core_types(); }
    ~CorePause() { register_core_types(); }
    CorePause(const CorePause &) = delete;
    CorePause &operator=(const CorePause &) = delete;
};

#endif // VEXEL_TESTS_TEST_ENVIRONMENT_H
