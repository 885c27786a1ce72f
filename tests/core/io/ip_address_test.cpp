/*
 * Checks how IP_Address turns text into sixteen bytes and back, and what it does with text it
 * can't read. Addresses are built from text, numbers, raw bytes or a Variant, then read back
 * through their flags, their printed form and their byte pointers. An IPv4 address sits in the
 * last four bytes behind a ::ffff prefix, which is why the two spellings of it compare equal.
 * Malformed text leaves an address that is not valid and prints as nothing.
 */
#include "core/io/ip_address.h"

#include <gtest/gtest.h>

#include <string>

#include "core/variant/variant.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const IP_Address &p_ip) {
    return String(p_ip).utf8().get_data();
}

} // namespace

TEST(IPAddress, WellFormedTextsParseAndPrint) {
    const struct {
        const char *input;
        const char *printed;
        bool ipv4;
    } cases[] = {
        {"1.2.3.4", "1.2.3.4", true},
        {"0.0.0.0", "0.0.0.0", true},
        {"255.255.255.255", "255.255.255.255", true},
        {"::ffff:1.2.3.4", "1.2.3.4", true},
        {"::1", "0:0:0:0:0:0:0:1", false},
        {"::", "0:0:0:0:0:0:0:0", false},
        {"FE80::A", "fe80:0:0:0:0:0:0:a", false},
        {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304", false},
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8", false},
        {"1::8", "1:0:0:0:0:0:0:8", false},
        {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0", false},
        {"2001:db8::ff00:42:8329", "2001:db8:0:0:0:ff00:42:8329", false},
    };
    for (const auto &c : cases) {
        // Has to exist before the address, since parsing happens in the constructor.
        ReportCounter reports;
        IP_Address ip(c.input);
        EXPECT_TRUE(ip.is_valid()) << c.input;
        EXPECT_FALSE(ip.is_wildcard()) << c.input;
        EXPECT_EQ(ip.is_ipv4(), c.ipv4) << c.input;
        EXPECT_EQ(text(ip), c.printed) << c.input;
        EXPECT_EQ(reports.count(), 0) << c.input;
    }
}

TEST(IPAddress, MalformedTextsAreEmptyAndReported) {
    const char *cases[] = {
        "", "1.2.3", "1.2.3.4.5", "1.2.3.300", "a.b.c.d", "1..2.3", "01234.1.1.1", "-1.2.3.4", " 1.2.3.4",
        "12345::", "1::2::3", ":::", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7", "fe80::1%eth0", "1:2", ":1::",
        "1::2:", "::1.2.3", "1.2.3.4::", "::1.2.3.4:5", "1:2:3:4:5:6:7:1.2.3.4", "g::1",
    };
    for (const char *input : cases) {
        ReportCounter reports;
        IP_Address ip(input);
        EXPECT_FALSE(ip.is_valid()) << input;
        EXPECT_FALSE(ip.is_wildcard()) << input;
        EXPECT_EQ(text(ip), "") << input;
        // A lower bound, so a text may be reported more than once; the next test fixes the count
        // at one for three texts.
        EXPECT_GE(reports.count(), 1) << input;
    }
}

TEST(IPAddress, ReportTextsAreTheFixedOnes) {
    {
        ReportCounter reports;
        IP_Address ip("1.2.3");
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Invalid IP address.");
        EXPECT_EQ(reports.last().function, "IP_Address");
    }
    {
        ReportCounter reports;
        IP_Address ip("fe80::1%eth0");
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, "Invalid character in IPv6 address: fe80::1%eth0.");
    }
    {
        ReportCounter reports;
        IP_Address ip("1.2.3.300");
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, "Invalid IP address string: 1.2.3.300.");
    }
}

TEST(IPAddress, WildcardAndEmpty) {
    // The wildcard has its own flag and is not a valid address, so it compares unequal even to
    // itself, as an empty address does.
    IP_Address any("*");
    EXPECT_TRUE(any.is_wildcard());
    EXPECT_FALSE(any.is_valid());
    EXPECT_EQ(text(any), "*");
    EXPECT_FALSE(any == any);

    IP_Address empty;
    EXPECT_FALSE(empty.is_valid());
    EXPECT_FALSE(empty == IP_Address());
    EXPECT_TRUE(empty != IP_Address());
}

TEST(IPAddress, EqualityLooksAtValidBytesOnly) {
    EXPECT_TRUE(IP_Address("10.0.0.1") == IP_Address("10.0.0.1"));
    EXPECT_TRUE(IP_Address("10.0.0.1") == IP_Address("::ffff:10.0.0.1"));
    EXPECT_FALSE(IP_Address("10.0.0.1") == IP_Address("10.0.0.2"));
    EXPECT_TRUE(IP_Address(127, 0, 0, 1) == IP_Address("127.0.0.1"));
}

TEST(IPAddress, RawBytesAndTheIPv4View) {
    const uint8_t loop6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    IP_Address ip;
    ip.set_ipv6(loop6);
    EXPECT_TRUE(ip.is_valid());
    EXPECT_EQ(text(ip), "0:0:0:0:0:0:0:1");

    ReportCounter reports;
    // The report doesn't stop the call. The pointer still leads to byte 12 of the object's own
    // storage, so it must not be used after ip is gone.
    const uint8_t *tail = ip.get_ipv4();
    EXPECT_EQ(tail, ip.get_ipv6() + 12);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!is_ipv4()\" is true. Returned: &(field8[12])");
    EXPECT_EQ(reports.last().message, "IPv4 requested, but current IP is IPv6.");

    const IP_Address v4("192.168.1.20");
    const uint8_t *b = v4.get_ipv4();
    EXPECT_EQ(b[0], 192);
    EXPECT_EQ(b[3], 20);
    // Ten zero bytes and two 0xff bytes precede the four IPv4 bytes.
    const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    EXPECT_EQ(memcmp(v4.get_ipv6(), mapped, 12), 0);
}

TEST(IPAddress, TravelsInVariantsAsText) {
    Variant v = IP_Address("::1");
    // The Variant holds a plain string in the printed form, so the short spelling "::1" is not
    // preserved.
    EXPECT_EQ(v.get_type(), Variant::STRING);
    EXPECT_EQ(String(v), "0:0:0:0:0:0:0:1");
    const IP_Address back = Variant("10.1.2.3");
    EXPECT_EQ(text(back), "10.1.2.3");
    EXPECT_FALSE(IP_Address(Variant(5)).is_valid());
}
