#include "core/templates/rid.h"

#include <gtest/gtest.h>

#include "core/templates/set.h"
#include "core/variant/variant.h"

namespace {

struct Shape : public RID_Data {
    int sides = 0;
};

struct Body : public RID_Data {};

TEST(RIDTest, OwnersStampRecordsAndResolveThem) {
    RID_Owner<Shape> shapes;
    RID_Owner<Body> bodies;
    Shape triangle;
    triangle.sides = 3;
    Shape square;
    Body body;

    const RID a = shapes.make_rid(&triangle);
    const RID b = shapes.make_rid(&square);
    const RID c = bodies.make_rid(&body);

    EXPECT_NE(a.get_id(), 0u);
    EXPECT_LT(a.get_id(), b.get_id()); // one process-wide counter
    EXPECT_LT(b.get_id(), c.get_id());
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(RID() < a); // the empty RID orders as 0
    EXPECT_EQ(RID().get_id(), 0u);
    EXPECT_TRUE(RID().is_null());

    EXPECT_EQ(shapes.get(a)->sides, 3);
    EXPECT_EQ(shapes.getornull(a), &triangle);
    EXPECT_TRUE(shapes.owns(a));
    EXPECT_FALSE(shapes.owns(c)); // another kind
    EXPECT_EQ(shapes.getornull(c), nullptr);
    EXPECT_FALSE(shapes.owns(RID()));
    EXPECT_EQ(shapes.getornull(RID()), nullptr);

    shapes.free(a); // forgotten: no longer resolves, though the record still exists
    EXPECT_FALSE(shapes.owns(a));
    EXPECT_EQ(shapes.getornull(a), nullptr);

    RID copy = b;
    EXPECT_TRUE(copy == b);
    EXPECT_FALSE(copy == a);
}

TEST(RIDTest, AFreedRecordNoLongerResolvesAndItsRIDsKeepTheirOrder) {
    RID_Owner<Shape> shapes;
    Shape *first = new Shape;
    const RID freed = shapes.make_rid(first);
    Shape later;
    const RID kept = shapes.make_rid(&later);
    Set<RID> set;
    set.insert(freed);
    set.insert(kept);

    shapes.free(freed);
    delete first;
    // The next record takes the freed one's place in the table (and, often, its memory).
    Shape *next = new Shape;
    const RID newcomer = shapes.make_rid(next);
    EXPECT_EQ(shapes.getornull(freed), nullptr);
    EXPECT_EQ(shapes.get(freed), nullptr);
    EXPECT_FALSE(shapes.owns(freed));
    EXPECT_EQ(freed.get_data(), nullptr);
    EXPECT_EQ(shapes.getornull(newcomer), next);
    EXPECT_TRUE(freed != newcomer);
    // Ordered by the ids the RIDs carry: no record is read.
    EXPECT_TRUE(set.has(freed));
    EXPECT_TRUE(set.has(kept));
    EXPECT_FALSE(set.has(newcomer));
    EXPECT_TRUE(freed < kept && kept < newcomer);
    EXPECT_TRUE(freed.is_valid()); // still a handle, of nothing
    shapes.free(freed);            // a second free changes nothing
    EXPECT_EQ(shapes.getornull(newcomer), next);

    // A record destroyed without being freed leaves the table too.
    delete next;
    EXPECT_EQ(shapes.getornull(newcomer), nullptr);
    EXPECT_EQ(shapes.getornull(kept), &later);
}

TEST(RIDTest, ARecordMadeAgainAnswersOnlyItsNewRID) {
    RID_Owner<Shape> shapes;
    RID_Owner<Body> bodies;
    Shape shape;
    const RID old_rid = shapes.make_rid(&shape);
    const RID new_rid = shapes.make_rid(&shape);
    EXPECT_EQ(shapes.getornull(old_rid), nullptr);
    EXPECT_EQ(shapes.getornull(new_rid), &shape);
    // An owner frees only what it made.
    bodies.free(new_rid);
    EXPECT_EQ(shapes.getornull(new_rid), &shape);
}

TEST(RIDTest, VariantsHoldRIDsInline) {
    RID_Owner<Shape> shapes;
    Shape shape;
    const RID rid = shapes.make_rid(&shape);
    const Variant v = rid;
    EXPECT_EQ(v.get_type(), Variant::_RID);
    EXPECT_TRUE((RID)v == rid);
    EXPECT_EQ(v.hash(), 177573u + rid.get_id());
    EXPECT_FALSE(v.is_zero());
    EXPECT_TRUE(Variant(RID()).is_zero());
    EXPECT_EQ((RID)Variant(5), RID());
}

} // namespace
