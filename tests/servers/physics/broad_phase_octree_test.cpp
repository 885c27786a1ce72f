/*
 * Tests the octree that finds which boxes meet, with plain ints as owners and a text log of its
 * callbacks. The tests create, move, re-mask and erase elements, then check which octants hold an
 * element, how many pairs and pair records exist, and which events were logged. A pair record can
 * exist for two elements that merely share octants; a pair is counted and reported once their
 * boxes meet as well. Ids are handed out from 1 in order of creation, so events such as "pair 2-1"
 * can be written by hand. Erasing the last element must leave no octant, pair or record.
 */
#include "servers/physics/broad_phase_octree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef Octree<int> TestOctree;
typedef TestOctree::OctreeElementID EID;

// The low 20 bits are set, which covers the types 1 and 2 used in these tests.
const uint32_t DYNAMIC_MASK = 0xFFFFF;

// Logs the octree's reports by element id, in the order the callbacks give them.
struct Log {
    std::vector<std::string> events;
    static void *pair(void *p_self, EID p_a, int *, int, EID p_b, int *, int) {
        static_cast<Log *>(p_self)->events.push_back("pair " + std::to_string(p_a) + "-" + std::to_string(p_b));
        // The returned pointer is the pair's own data, which the octree must hand back on
        // unpairing. It encodes both ids: 2 and 1 give 201. This stays readable while ids are
        // below 100.
        return reinterpret_cast<void *>((intptr_t)(p_a * 100 + p_b));
    }
    // The data tells which pair call this event belongs to, even when the ids come in the other
    // order: "unpair 1-2 data 201" ends the pair reported as 2-1.
    static void unpair(void *p_self, EID p_a, int *, int, EID p_b, int *, int, void *p_data) {
        static_cast<Log *>(p_self)->events.push_back("unpair " + std::to_string(p_a) + "-" + std::to_string(p_b) +
                                                     " data " + std::to_string((intptr_t)p_data));
    }
};

// A cube given by its minimum corner and edge length.
AABB box(float x, float y, float z, float size = 1.0f) {
    return AABB(Vector3(x, y, z), Vector3(size, size, size));
}

class OctreeTest : public testing::Test {
protected:
    TestOctree octree;
    Log log;
    // Just the addresses matter: they identify the owners, and elements with the same owner do not
    // pair.
    int owners[8] = {};

    void SetUp() override {
        octree.set_pair_callback(Log::pair, &log);
        octree.set_unpair_callback(Log::unpair, &log);
    }
    // A pairable element of type 2 whose mask accepts the types used here, so two of them pair
    // whenever their owners differ and their boxes meet.
    EID dynamic(int p_owner, const AABB &p_box) {
        return octree.create(&owners[p_owner], p_box, 0, true, 2, DYNAMIC_MASK);
    }
    // Copies the boxes into a std::vector so that they can be compared with ==. An element that is
    // in no octant gives an empty vector.
    std::vector<AABB> octants_of(EID p_id) {
        LocalVector<AABB> boxes;
        octree.get_octant_boxes(p_id, boxes);
        return std::vector<AABB>(boxes.ptr(), boxes.ptr() + boxes.size());
    }
};

TEST_F(OctreeTest, FirstRootGrowsTowardTheBoxAndKeepsALargeElement) {
    const EID a = dynamic(0, box(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(a, 1u);
    // The box spans 0.5 to 1.5 and the root -1 to 3 on each axis. The element's 1.01 exceeds 1, a
    // quarter of the edge 4, so it stays in the root and no child is made.
    EXPECT_EQ(octree.get_root_aabb(), AABB(Vector3(-1, -1, -1), Vector3(4, 4, 4)));
    EXPECT_EQ(octree.get_octant_count(), 1);
    EXPECT_EQ(octants_of(a), std::vector<AABB>{octree.get_root_aabb()});
}

TEST_F(OctreeTest, ElementStaysWhereItsSizeExceedsAQuarterOfTheEdge) {
    dynamic(0, box(0.5f, 0.5f, 0.5f)); // root (-1,-1,-1), edge 4
    const AABB root = AABB(Vector3(-1, -1, -1), Vector3(4, 4, 4));
    const AABB child0 = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
    // 1.01 times this extent is exactly 1.0, a quarter of the root's edge: not more, so one level down.
    const float quarter = (float)(1.0 / 1.01);
    // Guards the boundary case: if the product did not round to exactly 1, the first case below
    // would no longer sit on the limit.
    ASSERT_EQ((float)((double)quarter * 1.01), 1.0f);
    // The next float above the limit is already too large to go down and stays in the root. For
    // extent 0.1 the compared value is 0.101: not above 0.125 at edge 0.5, but above 0.0625 at
    // edge 0.25, where it stops.
    struct Case {
        float extent;
        AABB expected;
    } cases[] = {{quarter, child0}, {std::nextafter(quarter, 2.0f), root}, {0.1f, AABB(Vector3(-1, -1, -1), Vector3(0.25f, 0.25f, 0.25f))}};
    for (const Case &c : cases) {
        const EID e = dynamic(1, box(-0.9f, -0.9f, -0.9f, c.extent));
        EXPECT_EQ(octants_of(e), std::vector<AABB>{c.expected}) << c.extent;
        octree.erase(e);
    }
    // Erasing the elements also removed the octants made for them; the root stays for the first
    // element.
    EXPECT_EQ(octree.get_octant_count(), 1);
}

TEST_F(OctreeTest, ElementAcrossOctantBoundariesSitsInEachOneOfALevel) {
    dynamic(0, box(0.5f, 0.5f, 0.5f)); // root (-1,-1,-1), edge 4; children of edge 2 meet at 1
    // Only x crosses a boundary, from 0.9 to 1.1. In y and z the box lies between -0.4 and -0.2,
    // inside the single cell from -0.5 to 0.
    const EID e = dynamic(1, AABB(Vector3(0.9f, -0.4f, -0.4f), Vector3(0.2f, 0.2f, 0.2f)));
    // 0.202 first exceeds a quarter of the edge at edge 0.5: one octant of that level on each side of x = 1.
    const std::vector<AABB> expected = {AABB(Vector3(0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)),
                                        AABB(Vector3(1.0f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f))};
    EXPECT_EQ(octants_of(e), expected);
}

TEST_F(OctreeTest, ElementLimitKeepsElementsHigherWhileTheListIsShort) {
    // With limit 2, an octant that holds fewer than two elements keeps a newcomer whatever its
    // size. The second element finds one in the root and stays; the third finds two, goes down and
    // stops in the empty child.
    octree.set_element_limit(2);
    dynamic(0, box(0.5f, 0.5f, 0.5f)); // stays in the root by its size
    const EID kept = dynamic(1, box(0.1f, 0.1f, 0.1f, 0.1f));
    const EID next = dynamic(2, box(0.1f, 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(octants_of(kept), std::vector<AABB>{AABB(Vector3(-1, -1, -1), Vector3(4, 4, 4))});
    EXPECT_EQ(octants_of(next), std::vector<AABB>{AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2))});

    octree.set_element_limit(0); // never applies: the same box goes down to edge 0.25
    const EID free = dynamic(3, box(0.1f, 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(octants_of(free), std::vector<AABB>{AABB(Vector3(0, 0, 0), Vector3(0.25f, 0.25f, 0.25f))});
}

TEST_F(OctreeTest, PairsAppearAndDisappearOnceAsElementsMove) {
    const EID a = dynamic(0, box(0.5f, 0.5f, 0.5f));
    const EID b = dynamic(1, box(10, 10, 10));
    // The root had to grow to take in the far box, and that alone must report nothing.
    EXPECT_TRUE(log.events.empty());

    octree.move(b, box(1.0f, 1.0f, 1.0f)); // overlaps a
    octree.move(b, box(1.2f, 1.0f, 1.0f)); // still overlaps: no report
    EXPECT_EQ(octree.get_pair_count(), 1);
    octree.move(b, box(10, 10, 10));
    // Three moves, two reports. The moved element b comes first in both, and the data of the pair
    // comes back with the unpair.
    EXPECT_EQ((std::vector<std::string>{"pair 2-1", "unpair 2-1 data 201"}), log.events);
    EXPECT_EQ(octree.get_pair_count(), 0);
    EXPECT_EQ(octree.get_pair_record_count(), 0);
    (void)a;
}

TEST_F(OctreeTest, MoveAcrossOctantsKeepsASharedPairWithoutReports) {
    const EID a = dynamic(0, box(0.5f, 0.5f, 0.5f)); // in the root
    const EID b = dynamic(1, box(0.6f, 0.6f, 0.6f, 0.1f)); // deep, in one octant of edge 0.25
    EXPECT_EQ(log.events, std::vector<std::string>{"pair 2-1"});
    // Out of its octants, into eight new ones, still over a: the record never reaches zero.
    octree.move(b, box(1.2f, 1.2f, 1.2f, 0.1f));
    // The box runs from 1.2 to 1.3 and crosses the cell boundary at 1.25 on all three axes, hence
    // 2 x 2 x 2 octants.
    EXPECT_EQ(octants_of(b).size(), 8u);
    EXPECT_EQ(log.events, std::vector<std::string>{"pair 2-1"});
    // Still one record: it belongs to the two elements, however many octants bring them together.
    EXPECT_EQ(octree.get_pair_record_count(), 1);

    octree.erase(a); // the pair goes with a, reported with a first
    EXPECT_EQ(log.events, (std::vector<std::string>{"pair 2-1", "unpair 1-2 data 201"}));
    EXPECT_EQ(octree.get_pair_record_count(), 0);
    EXPECT_EQ(octree.get_pair_count(), 0);
}

TEST_F(OctreeTest, TouchingBoxesPairAndMovesInsideTheContainerOnlyRecheck) {
    const EID a = dynamic(0, box(0.5f, 0.5f, 0.5f));
    // A gap of 0.1: a ends at x = 1.5 and b starts at 1.6.
    const EID b = dynamic(1, box(1.6f, 0.5f, 0.5f)); // both in the root: a record, no intersection
    EXPECT_EQ(octree.get_pair_record_count(), 1);
    EXPECT_TRUE(log.events.empty());
    const int octants = octree.get_octant_count();

    octree.move(b, box(1.5f, 0.5f, 0.5f)); // b's minimum x equals a's maximum x
    EXPECT_EQ(log.events, std::vector<std::string>{"pair 2-1"});
    octree.move(a, box(0.4f, 0.5f, 0.5f)); // apart again; the record was made by b, so b reports first
    EXPECT_EQ(log.events, (std::vector<std::string>{"pair 2-1", "unpair 2-1 data 201"}));
    // Neither move left the root, so no octant was added or removed and the record outlives the
    // pair.
    EXPECT_EQ(octree.get_octant_count(), octants);
    EXPECT_EQ(octree.get_pair_record_count(), 1);
}

TEST_F(OctreeTest, MasksAndOwnersDecideWhichElementsPair) {
    // Two elements pair if at least one is pairable, the type of one is in the mask of the other,
    // and their owners differ. In "one mask suffices" a's mask 1 holds b's type 1, although b's
    // mask is empty. In "kinds outside both masks" mask 2 misses type 1 both ways.
    struct Case {
        const char *name;
        bool pairable_a;
        uint32_t type_a, mask_a;
        bool pairable_b;
        uint32_t type_b, mask_b;
        bool same_owner;
        bool pairs;
    } cases[] = {
        {"dynamic with static", true, 2, DYNAMIC_MASK, false, 2, 0, false, true},
        {"static with dynamic", false, 2, 0, true, 2, DYNAMIC_MASK, false, true},
        {"static with static", false, 2, 0, false, 2, 0, false, false},
        {"kinds outside both masks", true, 1, 2, true, 1, 2, false, false},
        {"one mask suffices", true, 2, 1, true, 1, 0, false, true},
        {"two shapes of one owner", true, 2, DYNAMIC_MASK, true, 2, DYNAMIC_MASK, true, false},
    };
    for (const Case &c : cases) {
        // A fresh tree for each case restarts the ids, so the expected event is "pair 2-1" every
        // time.
        TestOctree t;
        Log l;
        t.set_pair_callback(Log::pair, &l);
        t.set_unpair_callback(Log::unpair, &l);
        int o[2];
        t.create(&o[0], box(0, 0, 0), 0, c.pairable_a, c.type_a, c.mask_a);
        // The boxes overlap in every case, so just the flags, types, masks and owners decide.
        t.create(c.same_owner ? &o[0] : &o[1], box(0.5f, 0, 0), 1, c.pairable_b, c.type_b, c.mask_b);
        EXPECT_EQ(t.get_pair_count(), c.pairs ? 1 : 0) << c.name;
        EXPECT_EQ(l.events, c.pairs ? std::vector<std::string>{"pair 2-1"} : std::vector<std::string>{}) << c.name;
    }
}

TEST_F(OctreeTest, SetPairableChangesPairingAndIgnoresTheSameValues) {
    const EID a = dynamic(0, box(0, 0, 0));
    const EID b = dynamic(1, box(0.5f, 0, 0));
    EXPECT_EQ(log.events, std::vector<std::string>{"pair 2-1"});

    octree.set_pairable(a, true, 2, DYNAMIC_MASK); // unchanged: nothing happens
    EXPECT_EQ(log.events.size(), 1u);
    octree.set_pairable(a, false, 2, 0);
    octree.set_pairable(b, false, 2, 0); // two statics never pair
    EXPECT_FALSE(octree.is_pairable(a));
    EXPECT_EQ(octree.get_pair_count(), 0);
    EXPECT_EQ(octree.get_pair_record_count(), 0);
    // a leaves and comes back static, still pairing with the dynamic b; then b turns static too.
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"pair 2-1", "unpair 1-2 data 201", "pair 1-2", "unpair 2-1 data 102"}));
}

TEST_F(OctreeTest, EraseDissolvesEveryPairOfTheElementFirst) {
    const EID a = dynamic(0, box(0, 0, 0));
    const EID b = dynamic(1, box(0.5f, 0, 0));
    const EID c = dynamic(2, box(0, 0.5f, 0));
    const EID d = dynamic(3, box(1.5f, 1.5f, 0)); // shares octants with a, its box does not meet a's
    ASSERT_EQ(octree.get_pair_count(), 3); // a-b, a-c, b-c
    // Drops the events of the setup, so that the log holds what the erase reports.
    log.events.clear();

    octree.erase(a);
    // The order in which the pairs of one element dissolve is left open, so a sorted copy is
    // compared. There is no event for a and d, whose boxes never met.
    std::vector<std::string> sorted = log.events;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"unpair 1-2 data 201", "unpair 1-3 data 301"}));
    EXPECT_EQ(octree.get_pair_count(), 1);
    // Four elements sharing octants make six records; the three that involve a are gone, and b-d
    // and c-d remain without being pairs.
    EXPECT_EQ(octree.get_pair_record_count(), 3); // b-c, b-d, c-d
    (void)d;

    octree.erase(b);
    octree.erase(c);
    octree.erase(d);
    EXPECT_EQ(octree.get_octant_count(), 0);
    EXPECT_EQ(octree.get_pair_count(), 0);
    EXPECT_EQ(octree.get_pair_record_count(), 0);
    // The root goes with the last element, and its box reads as an empty one.
    EXPECT_EQ(octree.get_root_aabb(), AABB());
}

TEST_F(OctreeTest, BoxWithoutSurfaceStaysOutUntilItGetsOne) {
    const EID a = dynamic(0, box(0, 0, 0));
    const EID z = dynamic(1, AABB(Vector3(0.5f, 0.5f, 0.5f), Vector3()));
    // The one octant is the root made for a; the box without size has an id but no place in the
    // tree.
    EXPECT_EQ(octree.get_octant_count(), 1);
    EXPECT_TRUE(octants_of(z).empty());
    EXPECT_EQ(octree.get_pair_record_count(), 0);
    EXPECT_TRUE(log.events.empty());

    octree.move(z, box(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(log.events, std::vector<std::string>{"pair 2-1"});
    // Losing its size takes the element out of the tree, which ends its pair just as moving away
    // would.
    octree.move(z, AABB(Vector3(0.5f, 0.5f, 0.5f), Vector3()));
    EXPECT_EQ(log.events, (std::vector<std::string>{"pair 2-1", "unpair 2-1 data 201"}));
    // The stored box is reset as a whole: the position 0.5 is not kept either.
    EXPECT_EQ(octree.get_aabb(z), AABB());
    (void)a;
}

TEST_F(OctreeTest, UnboundedBoxesAreRefusedAndTinyOnesStayBounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and infinity in position or size, then finite values that are too large for the tree to
    // accept.
    const AABB refused[] = {
        AABB(Vector3(nan, 0, 0), Vector3(1, 1, 1)),
        AABB(Vector3(0, 0, 0), Vector3(nan, nan, nan)),
        AABB(Vector3(0, 0, 0), Vector3(inf, 1, 1)),
        AABB(Vector3(-inf, 0, 0), Vector3(1, 1, 1)),
        AABB(Vector3(1e30f, 0, 0), Vector3(1, 1, 1)),
        AABB(Vector3(0, 0, 0), Vector3(1e20f, 1e20f, 1e20f)),
    };
    for (const AABB &b : refused) {
        // Creation still returns an id that can be used later, but no octant is made for it.
        const EID e = dynamic(0, b);
        EXPECT_EQ(octree.get_octant_count(), 0);
        EXPECT_TRUE(octants_of(e).empty());
        octree.move(e, box(0, 0, 0)); // a sound box later puts it in the tree
        EXPECT_EQ(octants_of(e).size(), 1u);
        octree.move(e, b); // and an unbounded one leaves it where it was
        EXPECT_EQ(octree.get_aabb(e), box(0, 0, 0));
        EXPECT_EQ(octants_of(e).size(), 1u);
        octree.erase(e);
        EXPECT_EQ(octree.get_octant_count(), 0);
    }

    // Halving octants down to a box this small would take more than a hundred levels. The element
    // must still end in one octant, and two such boxes at the same place must pair.
    const EID tiny = dynamic(0, AABB(Vector3(0, 0, 0), Vector3(1e-40f, 1e-40f, 1e-40f)));
    const EID other = dynamic(1, AABB(Vector3(0, 0, 0), Vector3(1e-40f, 1e-40f, 1e-40f)));
    EXPECT_EQ(octants_of(tiny).size(), 1u);
    EXPECT_EQ(octree.get_pair_count(), 1);
    octree.erase(tiny);
    octree.erase(other);
    EXPECT_EQ(octree.get_octant_count(), 0);
    EXPECT_EQ(octree.get_pair_record_count(), 0);
}

TEST_F(OctreeTest, UnknownIdsAreRefused) {
    // The only id in use is 1, so 99 was never handed out.
    const EID a = dynamic(3, box(0, 0, 0));
    EXPECT_EQ(octree.get(a), &owners[3]);
    EXPECT_EQ(octree.get(99), nullptr);
    EXPECT_FALSE(octree.is_pairable(99));
    EXPECT_EQ(octree.get_subindex(99), -1);
    EXPECT_EQ(octree.get_aabb(99), AABB());
    // These calls must leave the tree alone; the two checks at the end compare a's box and the
    // octant count.
    octree.move(99, box(5, 5, 5));
    octree.set_pairable(99, false, 1, 0);
    octree.erase(99);
    EXPECT_EQ(octree.get_aabb(a), box(0, 0, 0));
    EXPECT_EQ(octree.get_octant_count(), 1);
}

TEST_F(OctreeTest, CullsReportEachElementOnceUpToTheCapacity) {
    const EID a = dynamic(0, box(0.5f, 0.5f, 0.5f)); // in the root
    dynamic(1, AABB(Vector3(0.9f, -0.4f, -0.4f), Vector3(0.2f, 0.2f, 0.2f))); // in two octants
    dynamic(2, box(2.5f, 2.5f, 2.5f, 0.1f));
    int *found[4];
    int subindices[4];
    // The query box touches a at x = 0.5 and covers both octants of the second element, which is
    // still reported once. The third lies outside.
    EXPECT_EQ(octree.cull_aabb(AABB(Vector3(0.5f, -1, -1), Vector3(1, 1.6f, 1.6f)), found, 4, subindices), 2);
    EXPECT_EQ(found[0], &owners[0]);
    EXPECT_EQ(found[1], &owners[1]);
    // All three elements lie in this box, but the cull stops at the capacity of 1. The subindex
    // array is optional.
    EXPECT_EQ(octree.cull_aabb(AABB(Vector3(-1, -1, -1), Vector3(4, 4, 4)), found, 1), 1);
    EXPECT_EQ(octree.cull_point(Vector3(2.55f, 2.55f, 2.55f), found, 4), 1);
    EXPECT_EQ(found[0], &owners[2]);
    // The segment runs along y = z = 1, where it passes through a and misses the other two.
    EXPECT_EQ(octree.cull_segment(Vector3(-1, 1, 1), Vector3(3, 1, 1), found, 4), 1);
    EXPECT_EQ(found[0], &owners[0]);
    (void)a;
}

} // namespace
