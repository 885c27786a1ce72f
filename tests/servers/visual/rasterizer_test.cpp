// The storage base's own logic: the physics interpolation of multimeshes above the back end.

#include "servers/visual/rasterizer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/config/engine.h"
#include "tests/servers/visual/interpolating_storage.h"
#include "tests/test_utils/report_counter.h"

namespace {

PoolVector<float> floats(std::initializer_list<float> p_values) {
    PoolVector<float> array;
    for (float v : p_values) {
        array.push_back(v);
    }
    return array;
}

// Copies the array out, so the result compares directly with a std::vector and stays as it was
// when a later frame sends new data.
std::vector<float> values(const PoolVector<float> &p_array) {
    std::vector<float> out;
    PoolVector<float>::Read r = p_array.read();
    for (int i = 0; i < p_array.size(); i++) {
        out.push_back(r[i]);
    }
    return out;
}

// Copies the bits instead of converting the number: a packed colour travels in a float slot of the
// array, and a cast would change its bytes.
float packed(uint32_t p_word) {
    float slot;
    memcpy(&slot, &p_word, sizeof(slot));
    return slot;
}

// The reverse of packed(). Comparing words checks the four colour bytes exactly, which a float
// comparison with a tolerance would not.
uint32_t word_of(float p_slot) {
    uint32_t word;
    memcpy(&word, &p_slot, sizeof(word));
    return word;
}

// A storage with one multimesh, not yet allocated. The tests allocate it, write instances, call
// frame() with a fraction and read the array the storage last sent to the back end;
// interpolation_tick() moves on to the next physics tick. state(mm) gives the arrays and flags
// behind the blend.
class MultimeshInterpolationTest : public testing::Test {
protected:
    Engine *own_engine = nullptr; // when the binary runs without one
    InterpolatingStorage storage;
    RID mm;

    void SetUp() override {
        // The blend fraction lives in the Engine singleton, so one has to exist. An engine that
        // was already there is used and left in place.
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
        mm = storage.multimesh_create();
    }
    void TearDown() override {
        storage.free(mm);
        // Puts the fraction back for later tests that share the engine. It has to come before the
        // delete below, which may remove the singleton.
        Engine::get_singleton()->set_physics_interpolation_fraction(0);
        if (own_engine) {
            memdelete(own_engine);
        }
    }
    // Draws one frame at p_fraction of the way from the previous tick's data to the current. The
    // fraction is set first because interpolation_frame() is not given it.
    void frame(float p_fraction) {
        Engine::get_singleton()->set_physics_interpolation_fraction(p_fraction);
        storage.interpolation_frame(true);
    }
};

TEST_F(MultimeshInterpolationTest, AllocationSizesTheStateByTheFormats) {
    storage.multimesh_allocate(mm, 3, VisualServer::MULTIMESH_TRANSFORM_2D, VisualServer::MULTIMESH_COLOR_8BIT,
                               VisualServer::MULTIMESH_CUSTOM_DATA_FLOAT);
    const RasterizerStorage::MultimeshInterpolator *mmi = storage.state(mm);
    // A 2D transform takes 8 floats, an 8-bit colour is packed into 1 and float custom data takes
    // 4, so an instance takes 13. Three instances make 39 floats in each of the three arrays.
    EXPECT_EQ(mmi->_vf_size_xform, 8);
    EXPECT_EQ(mmi->_vf_size_color, 1);
    EXPECT_EQ(mmi->_vf_size_data, 4);
    EXPECT_EQ(mmi->_stride, 13);
    EXPECT_EQ(mmi->_num_instances, 3);
    EXPECT_EQ(mmi->_data_curr.size(), 39);
    EXPECT_EQ(mmi->_data_prev.size(), 39);
    EXPECT_EQ(mmi->_data_interpolated.size(), 39);
    EXPECT_EQ(storage.multimesh_get_instance_count(mm), 3); // the back end was allocated too
}

// Written in one tick only: blended during that tick, at the current data during the next, and
// off the list (nothing more sent) from the tick after.
TEST_F(MultimeshInterpolationTest, AMultimeshWrittenInOneTickBlendsThenSettles) {
    storage.multimesh_allocate(mm, 1, VisualServer::MULTIMESH_TRANSFORM_3D, VisualServer::MULTIMESH_COLOR_NONE,
                               VisualServer::MULTIMESH_CUSTOM_DATA_NONE);
    storage.multimesh_set_interpolated(mm, true);
    storage.interpolation_tick();
    // A 3D transform is 12 floats, three rows of three basis values and one origin value, so the
    // origin's x is float 3.
    storage.multimesh_instance_set_transform(mm, 0, Transform(Basis(), Vector3(4, 0, 0)));

    // A quarter of the way from 0 gives 0.25 on the diagonal and 4 * 0.25 = 1 for the origin's x.
    frame(0.25f); // from the zeros of the allocation
    EXPECT_EQ(values(storage.last_bulk_array),
              (std::vector<float>{0.25f, 0, 0, 1, 0, 0.25f, 0, 0, 0, 0, 0.25f, 0}));
    // Going back to 0 must give the zeros again: each frame blends from the previous and current
    // data, not from the last result.
    frame(0);
    EXPECT_EQ(values(storage.last_bulk_array), std::vector<float>(12, 0.0f));
    frame(1);
    EXPECT_EQ(values(storage.last_bulk_array), (std::vector<float>{1, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1, 0}));

    // With no new write, this tick makes the previous data equal to the current, so a fraction of
    // 0.25 already gives x = 4. The multimesh stays listed for this tick because the last frame
    // before it may have sent a partial blend.
    storage.interpolation_tick();
    frame(0.25f);
    EXPECT_EQ(values(storage.last_bulk_array), (std::vector<float>{1, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1, 0}));
    EXPECT_TRUE(storage.state(mm)->on_interpolate_update_list);

    // Nothing is left to blend, so the multimesh leaves the list, and the interpolated array must
    // hold the current data, not an old blend.
    storage.interpolation_tick();
    EXPECT_FALSE(storage.state(mm)->on_interpolate_update_list);
    EXPECT_EQ(values(storage.state(mm)->_data_interpolated), values(storage.state(mm)->_data_curr));
    const int sent = storage.bulk_arrays_sent;
    frame(0.5f);
    EXPECT_EQ(storage.bulk_arrays_sent, sent);
}

TEST_F(MultimeshInterpolationTest, PackedColoursBlendByteByByteAndFloatsLinearly) {
    // 2D transforms (8 floats), an 8-bit colour and float custom data: 13 floats.
    storage.multimesh_allocate(mm, 1, VisualServer::MULTIMESH_TRANSFORM_2D, VisualServer::MULTIMESH_COLOR_8BIT,
                               VisualServer::MULTIMESH_CUSTOM_DATA_FLOAT);
    // Float 8, right after the transform, is the packed colour, and floats 9 to 12 are the custom
    // data. Blending the colour slot as one float would not blend its bytes.
    const PoolVector<float> previous =
        floats({0, 0, 0, 0, 0, 0, 0, 0, packed(0x00000000u), 0, 0, 0, 0});
    const PoolVector<float> current =
        floats({2, 0, 0, 0, 0, 2, 0, 0, packed(0xFF20FF10u), 1, 2, 3, 4});
    // No interpolated flag needed for the paired form.
    storage.multimesh_set_as_bulk_array_interpolated(mm, current, previous);

    struct Case {
        float fraction;
        uint32_t word; // each byte a + (b - a) * d / 255, d = clamp(int(f * 256), 0, 255)
        float custom_first;
    } cases[] = {
        {0.0f, 0x00000000u, 0.0f},
        {0.5f, 0x80108008u, 0.5f}, // d = 128: 255 -> 128, 0x20 -> 16, 0x10 -> 8
        {1.0f, 0xFF20FF10u, 1.0f}, // d = 255: the current bytes
    };
    // Frames leave the previous and current data alone, so the cases don't depend on their order.
    for (const Case &c : cases) {
        frame(c.fraction);
        const std::vector<float> out = values(storage.last_bulk_array);
        ASSERT_EQ(out.size(), 13u);
        EXPECT_FLOAT_EQ(out[0], 2 * c.fraction) << c.fraction;
        EXPECT_EQ(word_of(out[8]), c.word) << c.fraction;
        EXPECT_FLOAT_EQ(out[9], c.custom_first) << c.fraction;
        EXPECT_FLOAT_EQ(out[12], 4 * c.fraction) << c.fraction;
    }
}

TEST_F(MultimeshInterpolationTest, HighQualitySlerpsRotationsWhereFastBlendsFloats) {
    storage.multimesh_allocate(mm, 1, VisualServer::MULTIMESH_TRANSFORM_3D, VisualServer::MULTIMESH_COLOR_NONE,
                               VisualServer::MULTIMESH_CUSTOM_DATA_NONE);
    // Identity at the origin, then a quarter turn about y at x = 4 (rows: (0, 0, 1), (0, 1, 0), (-1, 0, 0)).
    const PoolVector<float> previous = floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    const PoolVector<float> current = floats({0, 0, 1, 4, 0, 1, 0, 0, -1, 0, 0, 0});
    storage.multimesh_set_as_bulk_array_interpolated(mm, current, previous);

    // Blending the floats halfway leaves basis vectors such as (0.5, 0, -0.5), about 0.707 long,
    // so the instance shrinks in mid-turn.
    frame(0.5f);
    EXPECT_EQ(values(storage.last_bulk_array),
              (std::vector<float>{0.5f, 0, 0.5f, 2, 0, 1, 0, 0, -0.5f, 0, 0.5f, 0}));

    // Only the quality changes; the data is not sent again. The rotation now keeps its unit
    // length, while the origin is still blended linearly to x = 2.
    storage.multimesh_set_physics_interpolation_quality(mm, 1);
    frame(0.5f);
    const std::vector<float> out = values(storage.last_bulk_array);
    const float h = 0.70710678f; // a turn of 45 degrees
    const float expected[12] = {h, 0, h, 2, 0, 1, 0, 0, -h, 0, h, 0};
    for (int i = 0; i < 12; i++) {
        // The slerped values are not exact in float, hence the tolerance; the halves of the fast
        // blend above are exact and compare directly.
        EXPECT_NEAR(out[i], expected[i], 1e-5) << i;
    }
}

TEST_F(MultimeshInterpolationTest, WritesAreCheckedAgainstTheState) {
    storage.multimesh_allocate(mm, 2, VisualServer::MULTIMESH_TRANSFORM_2D, VisualServer::MULTIMESH_COLOR_NONE,
                               VisualServer::MULTIMESH_CUSTOM_DATA_NONE);
    storage.multimesh_set_interpolated(mm, true);
    ReportCounter reports;
    storage.multimesh_instance_set_transform(mm, 0, Transform()); // a 3D transform on a 2D multimesh
    storage.multimesh_instance_set_color(mm, 0, Color(1, 1, 1));  // no colour allocated
    storage.multimesh_instance_set_custom_data(mm, 1, Color());   // no custom data
    storage.multimesh_instance_set_color(mm, 2, Color());         // past the count
    storage.multimesh_instance_set_color(mm, -1, Color());        // before the first
    storage.multimesh_instance_reset_physics_interpolation(mm, 2);
    storage.multimesh_set_physics_interpolation_quality(mm, 2);
    // One report for each of the seven calls above. A refused write must also leave the quality as
    // it was and not put the multimesh on the update list.
    EXPECT_EQ(reports.count(), 7);
    EXPECT_EQ(storage.state(mm)->quality, 0);
    EXPECT_FALSE(storage.state(mm)->on_interpolate_update_list);

    // Not interpolated: the back end takes the write.
    storage.multimesh_allocate(mm, 1, VisualServer::MULTIMESH_TRANSFORM_3D, VisualServer::MULTIMESH_COLOR_NONE,
                               VisualServer::MULTIMESH_CUSTOM_DATA_NONE);
    storage.multimesh_set_interpolated(mm, false);
    storage.multimesh_instance_set_transform(mm, 0, Transform(Basis(), Vector3(7, 0, 0)));
    // The getter finds the new origin without a frame having been drawn, and the update list is
    // not involved.
    EXPECT_EQ(storage.multimesh_instance_get_transform(mm, 0).origin, Vector3(7, 0, 0));
    EXPECT_FALSE(storage.state(mm)->on_interpolate_update_list);
}

// A bulk array shorter than the allocation must not be written past by an instance setter.
TEST_F(MultimeshInterpolationTest, ACallerArrayShorterThanTheAllocationIsNotWrittenPast) {
    storage.multimesh_allocate(mm, 4, VisualServer::MULTIMESH_TRANSFORM_3D, VisualServer::MULTIMESH_COLOR_NONE,
                               VisualServer::MULTIMESH_CUSTOM_DATA_NONE);
    storage.multimesh_set_interpolated(mm, true);
    // Twelve floats are one instance, though four are allocated. The current data takes the size
    // of the caller's array.
    storage.multimesh_set_as_bulk_array(mm, floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    ReportCounter reports;
    // Index 3 is within the allocated count but would start at float 3 * 12 = 36 of a 12-float
    // array. A check against the count alone would let it through, so the setter and the reset
    // must both check the array's size.
    storage.multimesh_instance_set_transform(mm, 3, Transform());
    storage.multimesh_instance_reset_physics_interpolation(mm, 3);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(storage.state(mm)->_data_curr.size(), 12);
    frame(0.5f); // blends the one instance all arrays hold
}

TEST_F(MultimeshInterpolationTest, AResetInstanceShowsItsCurrentDataWithoutABlend) {
    storage.multimesh_allocate(mm, 2, VisualServer::MULTIMESH_TRANSFORM_3D, VisualServer::MULTIMESH_COLOR_NONE,
                               VisualServer::MULTIMESH_CUSTOM_DATA_NONE);
    storage.multimesh_set_interpolated(mm, true);
    storage.multimesh_instance_set_transform(mm, 0, Transform(Basis(), Vector3(4, 0, 0)));
    storage.multimesh_instance_set_transform(mm, 1, Transform(Basis(), Vector3(8, 0, 0)));
    // Comes after the write, since it makes the previous data of instance 1 equal to what is
    // current at that moment. Its blend then runs from 8 to 8, while instance 0 still runs from 0
    // to 4.
    storage.multimesh_instance_reset_physics_interpolation(mm, 1);
    frame(0.5f);
    const std::vector<float> out = values(storage.last_bulk_array);
    EXPECT_FLOAT_EQ(out[3], 2.0f);  // instance 0 halfway from the zeros
    // Instance 1 starts at float 12, so its origin's x is float 12 + 3 = 15.
    EXPECT_FLOAT_EQ(out[15], 8.0f); // instance 1 already there
}

// Uses the dummy back end's storage directly, which keeps no interpolation state. Writes must
// reach the back end even with the interpolated flag on, or they would be lost.
TEST(MultimeshWithoutInterpolationStateTest, EveryOperationGoesToTheBackEnd) {
    RasterizerDummy rasterizer;
    RasterizerStorage *storage = rasterizer.get_storage();
    const RID mm = storage->multimesh_create();
    storage->multimesh_allocate(mm, 1, VisualServer::MULTIMESH_TRANSFORM_3D, VisualServer::MULTIMESH_COLOR_NONE,
                                VisualServer::MULTIMESH_CUSTOM_DATA_NONE);
    storage->multimesh_set_interpolated(mm, true);
    storage->multimesh_instance_set_transform(mm, 0, Transform(Basis(), Vector3(1, 0, 0)));
    EXPECT_EQ(storage->multimesh_instance_get_transform(mm, 0).origin, Vector3(1, 0, 0));

    // The paired form still shows the current data on a back end that blends nothing.
    storage->multimesh_set_as_bulk_array_interpolated(mm, floats({1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0}),
                                                      floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(storage->multimesh_instance_get_transform(mm, 0).origin, Vector3(5, 0, 0));
    // With no state to work on, the tick, the frame and the reset must all leave the stored
    // transform as it is.
    storage->interpolation_tick();
    storage->interpolation_frame(true);
    storage->multimesh_instance_reset_physics_interpolation(mm, 0);
    EXPECT_EQ(storage->multimesh_instance_get_transform(mm, 0).origin, Vector3(5, 0, 0));
    storage->free(mm);
}

} // namespace
