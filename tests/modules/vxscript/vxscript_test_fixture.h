#ifndef VEXEL_TESTS_VXSCRIPT_TEST_FIXTURE_H
#define VEXEL_TESTS_VXSCRIPT_TEST_FIXTURE_H

// A registered VXScript language for one test, scripts compiled from text, and the lines printed
// while a test runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/project_settings.h"
#include "core/string/print_string.h"
#include "modules/vxscript/register_types.h"
#include "modules/vxscript/vxscript.h"

class VXScriptRuntimeTest : public ::testing::Test {
    PrintHandlerList print_handler;
    ProjectSettings *owned_settings = nullptr;

    static void _on_print(void *p_self, const String &p_string, bool p_error) {
        static_cast<VXScriptRuntimeTest *>(p_self)->printed.push_back(
                std::string(p_error ? "E:" : "") + p_string.utf8().get_data());
    }

protected:
    std::vector<std::string> printed;

    void SetUp() override {
        if (!ProjectSettings::get_singleton()) {
            owned_settings = memnew(ProjectSettings);
        }
        register_vxscript_types();
        VXScriptLanguage::get_singleton()->init();
        print_handler.printfunc = &VXScriptRuntimeTest::_on_print;
        print_handler.userdata = this;
        add_print_handler(&print_handler);
    }

    void TearDown() override {
        remove_print_handler(&print_handler);
        VXScriptLanguage::get_singleton()->finish();
        unregister_vxscript_types();
        if (owned_settings) {
            memdelete(owned_settings);
        }
    }

    // A script compiled from p_source under the path res://test.vx; null when it fails.
    static Ref<VXScript> compile(const char *p_source, Error *r_error = nullptr) {
        Ref<VXScript> script;
        script.instance();
        script->set_source_code(String::utf8(p_source));
        script->set_script_path("res://test.vx");
        const Error err = script->reload();
        if (r_error) {
            *r_error = err;
        }
        return err == OK ? script : Ref<VXScript>();
    }

    // Runs the script's static function "run" with no arguments.
    static Variant run_static(const Ref<VXScript> &p_script, const char *p_func = "run") {
        Variant::CallError ce;
        return p_script->call(p_func, nullptr, 0, ce);
    }
};

#endif // VEXEL_TESTS_VXSCRIPT_TEST_FIXTURE_H
