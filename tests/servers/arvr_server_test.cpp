#include "servers/arvr_server.h"

#include <gtest/gtest.h>

#include "servers/camera_server.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Each server is one per process: a second construction is reported and leaves the first one
// the singleton, before and after the second is deleted.
template <class T> void expect_second_refused() {
    T *first = memnew(T);
    ASSERT_EQ(T::get_singleton(), first);
    {
        ReportCounter reports;
        T *second = memnew(T);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(T::get_singleton(), first);
        memdelete(second);
    }
    EXPECT_EQ(T::get_singleton(), first);
    memdelete(first);
    EXPECT_EQ(T::get_singleton(), nullptr);
}

TEST(ServerSingletons, ASecondARVRServerIsRefused) {
    expect_second_refused<ARVRServer>();
}

TEST(ServerSingletons, ASecondCameraServerIsRefused) {
    expect_second_refused<CameraServer>();
}

} // namespace
