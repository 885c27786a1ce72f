#ifndef VEXEL_TESTS_NATIVE_SAMPLE_LIBRARY_HANDLE_H
#define VEXEL_TESTS_NATIVE_SAMPLE_LIBRARY_HANDLE_H

// The sample library (tests/native/sample_library.c) opened through VXNative for a test's scope,
// with typed access to what it exports. Needs the OS and the VXNative registries set up.

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "modules/vxnative/vxnative.h"

// Any test library opened that way, by the path of its file; the library is not shared with other
// handles (load_once off), so each handle initialises and terminates it itself.
class TestNativeLibrary {
    Ref<VXNative> native;

public:
    explicit TestNativeLibrary(const char *p_path) {
        if (!ClassDB::class_exists("VXNativeLibrary")) {
            ClassDB::register_class<VXNativeLibrary>();
        }
        if (!ClassDB::class_exists("VXNative")) {
            ClassDB::register_class<VXNative>();
        }
        Ref<VXNativeLibrary> library;
        library.instance();
        library->set_load_once(false);
        library->set("entry/64", p_path);
        native.instance();
        native->set_library(library);
        EXPECT_TRUE(native->initialize());
    }
    ~TestNativeLibrary() {
        if (native->is_initialized()) {
            EXPECT_TRUE(native->terminate());
        }
    }
    TestNativeLibrary(const TestNativeLibrary &) = delete;
    TestNativeLibrary &operator=(const TestNativeLibrary &) = delete;

    const Ref<VXNative> &handle() const { return native; }

    // An exported function or variable as T (a function pointer type, or a pointer to data).
    template <class T> T symbol(const char *p_name) const {
        void *address = nullptr;
        EXPECT_EQ(native->get_symbol(p_name, address, false), OK) << p_name;
        return reinterpret_cast<T>(address);
    }
};

class SampleLibrary : public TestNativeLibrary {
public:
    SampleLibrary() : TestNativeLibrary(VEXEL_SAMPLE_NATIVE) {}
};

#endif // VEXEL_TESTS_NATIVE_SAMPLE_LIBRARY_HANDLE_H
