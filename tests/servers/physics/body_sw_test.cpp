#include "servers/physics/body_sw.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A constraint that does nothing: only its links into the bodies' lists matter here.
class LinkOnly : public ConstraintSW {
public:
    BodySW *pair[2];
    LinkOnly(BodySW *p_a, BodySW *p_b) : ConstraintSW(pair, 2) {
        pair[0] = p_a;
        pair[1] = p_b;
        p_a->add_constraint(this, 0);
        p_b->add_constraint(this, 1);
    }
    ~LinkOnly() override {
        pair[0]->remove_constraint(this, 0);
        pair[1]->remove_constraint(this, 1);
    }
    bool setup(float) override { return false; }
    void solve(float) override {}
};

std::vector<const ConstraintSW *> linked(const BodySW &p_body, int p_index) {
    std::vector<const ConstraintSW *> out;
    for (uint32_t i = 0; i < p_body.get_constraint_map().size(); i++) {
        const BodySW::ConstraintLink &link = p_body.get_constraint_map()[i];
        EXPECT_EQ(link.index, p_index);
        out.push_back(link.constraint);
    }
    return out;
}

} // namespace

TEST(BodySWTest, ConstraintLinksLeaveInAnyOrderAndTheRestStayFindable) {
    BodySW a;
    BodySW b;
    LinkOnly *c[4];
    for (int i = 0; i < 4; i++) {
        c[i] = new LinkOnly(&a, &b);
    }
    // The first leaves: the last takes its slot, and can itself leave by that slot afterwards.
    delete c[0];
    EXPECT_EQ(linked(a, 0), (std::vector<const ConstraintSW *>{c[3], c[1], c[2]}));
    EXPECT_EQ(linked(b, 1), (std::vector<const ConstraintSW *>{c[3], c[1], c[2]}));
    delete c[3];
    EXPECT_EQ(linked(a, 0), (std::vector<const ConstraintSW *>{c[2], c[1]}));
    delete c[1];
    EXPECT_EQ(linked(b, 1), (std::vector<const ConstraintSW *>{c[2]}));
    delete c[2];
    EXPECT_TRUE(a.get_constraint_map().empty());
    EXPECT_TRUE(b.get_constraint_map().empty());
}

namespace {

// The contact buffer is allocated at once: a script's count is held to what a body can use.
TEST(BodySWTest, ReportedContactsAreHeldToTheBound) {
    BodySW body;
    body.set_max_contacts_reported(0x7FFFFFFF);
    EXPECT_EQ(body.get_max_contacts_reported(), BodySW::MAX_CONTACTS_REPORTED);
    body.set_max_contacts_reported(3);
    EXPECT_EQ(body.get_max_contacts_reported(), 3);
}

} // namespace
