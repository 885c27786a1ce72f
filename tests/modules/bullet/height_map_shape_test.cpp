// HeightMapShape against the default 3D server: what it keeps, what it sends, what it refuses.

#include "scene/resources/height_map_shape.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/bullet/bullet_physics_server.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The Bullet server, keeping every shape_set_data it is given.
class RecordingServer : public BulletPhysicsServer {
public:
    // One entry per call, in call order, so the size counts the sends and the back is the newest
    // one.
    std::vector<Variant> sent;
    // The call is recorded and then forwarded, so the real server still gets the data and the
    // shape stays usable for the type query and for later sends.
    void shape_set_data(RID p_shape, const Variant &p_data) override {
        sent.push_back(p_data);
        BulletPhysicsServer::shape_set_data(p_shape, p_data);
    }
};

PoolRealArray reals(const std::vector<real_t> &p_values) {
    PoolRealArray out;
    for (real_t v : p_values) {
        out.push_back(v);
    }
    return out;
}

// Copies the samples into a std::vector, which gtest can compare and print as a whole. The Read
// object gives access to the pool memory and has to outlive the loop.
std::vector<real_t> values(const PoolRealArray &p_array) {
    std::vector<real_t> out;
    PoolRealArray::Read r = p_array.read();
    for (int i = 0; i < p_array.size(); i++) {
        out.push_back(r[i]);
    }
    return out;
}

class HeightMapShapeTest : public testing::Test {
protected:
    RecordingServer *ps = nullptr;
    Ref<HeightMapShape> map;

    // The server has to exist before the shape: instancing the shape already creates its server
    // side and makes the first send, so every test starts with one entry in sent.
    void SetUp() override {
        ps = memnew(RecordingServer);
        ps->init();
        map.instance();
    }
    // The reverse of SetUp: the shape lets go of its RID while the server is still running, and
    // the server is finished before it is deleted.
    void TearDown() override {
        map.unref();
        ps->finish();
        memdelete(ps);
    }
    // Gives an empty Dictionary when nothing was sent, because back() on an empty vector is
    // undefined.
    Dictionary last_sent() const { return ps->sent.empty() ? Dictionary() : Dictionary(ps->sent.back()); }
};

TEST_F(HeightMapShapeTest, NewShapeIsATwoByTwoGridOfZerosSentOnce) {
    EXPECT_EQ(ps->shape_get_type(map->get_rid()), PhysicsServer::SHAPE_HEIGHTMAP);
    EXPECT_EQ(map->get_map_width(), 2);
    EXPECT_EQ(map->get_map_depth(), 2);
    EXPECT_EQ(values(map->get_map_data()), (std::vector<real_t>{0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(map->get_margin(), 0.04f);

    ASSERT_EQ(ps->sent.size(), 1u);
    Dictionary d = last_sent();
    Array keys = d.keys();
    ASSERT_EQ(keys.size(), 5);
    // A Dictionary keeps its keys in insertion order, so this also fixes the order in which the
    // shape fills them in.
    const char *order[] = {"width", "depth", "heights", "min_height", "max_height"};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(String(keys[i]), String(order[i]));
    }
    EXPECT_EQ(d["width"].get_type(), Variant::INT);
    EXPECT_EQ((int)d["width"], 2);
    EXPECT_EQ((int)d["depth"], 2);
    ASSERT_EQ(d["heights"].get_type(), Variant::POOL_REAL_ARRAY);
    EXPECT_EQ(values(d["heights"]), (std::vector<real_t>{0, 0, 0, 0}));
    EXPECT_EQ(d["min_height"].get_type(), Variant::REAL);
    EXPECT_EQ((real_t)d["min_height"], 0.0f);
    EXPECT_EQ((real_t)d["max_height"], 0.0f);

    // Width and depth count as sample numbers here: 2 * 2 + 2 * 2 = 8, with no height difference
    // to add.
    EXPECT_FLOAT_EQ(map->get_enclosing_radius(), Math::sqrt(8.0f));
    // One square: four edges and one diagonal from its (1, 0) corner to its (0, 1) corner.
    const Vector<Vector3> lines = map->get_debug_mesh_lines();
    // Two points per line, so five lines. The samples are one unit apart and centred on the
    // origin, which puts a grid of two at -0.5 and 0.5.
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], Vector3(-0.5, 0, -0.5));
    EXPECT_EQ(lines[1], Vector3(0.5, 0, -0.5));
    // Points 4 and 5 are the third line, the diagonal.
    EXPECT_EQ(lines[4], Vector3(0.5, 0, -0.5));
    EXPECT_EQ(lines[5], Vector3(-0.5, 0, 0.5));
}

TEST_F(HeightMapShapeTest, DataAndResizesKeepFlatIndicesPadWithZerosAndKeepTheExtremes) {
    map->set_map_data(reals({1, 2, 3, 4}));
    EXPECT_EQ((real_t)last_sent()["min_height"], 1.0f);
    EXPECT_EQ((real_t)last_sent()["max_height"], 4.0f);
    // The height range now joins the sum: 2 * 2 + (4 - 1) * (4 - 1) + 2 * 2 = 17.
    EXPECT_FLOAT_EQ(map->get_enclosing_radius(), Math::sqrt(17.0f));

    struct Step {
        bool width; // set_map_width, else set_map_depth
        int value;
        int width_after, depth_after;
        std::vector<real_t> data;
    };
    const Step steps[] = {
            {true, 3, 3, 2, {1, 2, 3, 4, 0, 0}},
            {false, 3, 3, 3, {1, 2, 3, 4, 0, 0, 0, 0, 0}},
            {true, 1, 1, 3, {1, 2, 3}}, // shrinking keeps the first samples, re-cut into rows
    };
    // The steps build on each other. Going from 2x2 to 3x2, the sample 3 keeps index 2 and so
    // moves from the start of the second row to the end of the first.
    for (const Step &s : steps) {
        const size_t sends = ps->sent.size();
        if (s.width) {
            map->set_map_width(s.value);
        } else {
            map->set_map_depth(s.value);
        }
        EXPECT_EQ(map->get_map_width(), s.width_after);
        EXPECT_EQ(map->get_map_depth(), s.depth_after);
        EXPECT_EQ(values(map->get_map_data()), s.data);
        // A resize is one send that carries the new size and the new samples together.
        ASSERT_EQ(ps->sent.size(), sends + 1);
        Dictionary d = last_sent();
        EXPECT_EQ((int)d["width"], s.width_after);
        EXPECT_EQ((int)d["depth"], s.depth_after);
        EXPECT_EQ(values(d["heights"]), s.data);
        // Only set_map_data recomputes the extremes.
        EXPECT_EQ((real_t)d["min_height"], 1.0f);
        EXPECT_EQ((real_t)d["max_height"], 4.0f);
    }
}

TEST_F(HeightMapShapeTest, BadSizesAndMismatchedDataChangeAndSendNothing) {
    // Fives rather than zeros, so that a refused call that cleared or padded the samples would
    // show.
    map->set_map_data(reals({5, 5, 5, 5}));
    const size_t sends = ps->sent.size();
    ReportCounter reports;
    map->set_map_depth(-1);
    map->set_map_width(0);
    map->set_map_width(2); // unchanged
    // A 2x2 grid takes exactly four samples: one too many and one too few are both refused, not
    // cut or padded.
    map->set_map_data(reals({1, 2, 3, 4, 5}));
    map->set_map_data(reals({1, 2, 3}));
    EXPECT_EQ(reports.count(), 0); // these refusals are silent
    EXPECT_EQ(ps->sent.size(), sends);
    EXPECT_EQ(map->get_map_width(), 2);
    EXPECT_EQ(map->get_map_depth(), 2);
    EXPECT_EQ(values(map->get_map_data()), (std::vector<real_t>{5, 5, 5, 5}));
}

TEST_F(HeightMapShapeTest, GridPastTheCellLimitIsRefusedWithAReport) {
    // 65536 * 2 = 131072 cells, which the limit still allows.
    map->set_map_width(65536);
    ASSERT_EQ(map->get_map_data().size(), 131072);
    const size_t sends = ps->sent.size();
    {
        // 65536 * 65536 is 0 in 32 bits: the samples would be dropped while the grid claims 2^32.
        ReportCounter reports;
        map->set_map_depth(65536);
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(map->get_map_width(), 65536);
    EXPECT_EQ(map->get_map_depth(), 2);
    EXPECT_EQ(map->get_map_data().size(), 131072);
    EXPECT_EQ(ps->sent.size(), sends);

    // A product that fits in 32 bits but passes the limit by one is refused as well.
    map->set_map_width(1);
    // The division rounds down, so at width 2 this is the greatest depth within the limit, and one
    // more row is the first to be refused.
    const int depth = (int)(HeightMapShape::MAX_CELLS / 2);
    {
        ReportCounter reports;
        // Widening from 1 to 2 is valid and silent, so the single report belongs to the depth
        // call.
        map->set_map_width(2);
        map->set_map_depth(depth + 1);
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(map->get_map_width(), 2);
    EXPECT_EQ(map->get_map_depth(), 2);
}

} // namespace
