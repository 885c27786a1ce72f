// The crypto back end and the TLS stream for every test of this binary, as start-up installs them,
// with host files for the keys and certificates the tests write.

#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "modules/mbedtls/register_types.h"
#include "tests/test_utils/test_environment.h"

namespace {

class MbedTLSEnvironment : public testing::Environment {
    FileAccess *(*saved_file)() = nullptr;
    DirAccess *(*saved_dir)() = nullptr;

public:
    void SetUp() override {
        saved_file = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
        saved_dir = DirAccess::get_create_func(DirAccess::ACCESS_FILESYSTEM);
        if (!saved_file) {
            FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        }
        if (!saved_dir) {
            DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
        }
        register_mbedtls_types();
    }
    void TearDown() override {
        unregister_mbedtls_types();
        FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved_file);
        DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved_dir);
    }
};

const bool mbedtls_registered = add_layer_environment(new MbedTLSEnvironment);

} // namespace
