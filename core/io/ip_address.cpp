/*
 * Parses, stores and prints IP addresses. Both families share one 16-byte array in network byte
 * order; an IPv4 address sits in the last four bytes behind ten zero bytes and two 0xff bytes, and
 * that pattern is how the two are told apart. The string constructor picks a parser by the
 * separators it finds and sets the valid flag once parsing succeeds. A failed parse leaves a
 * cleared, invalid address, and "*" is a separate wildcard state that is not valid either.
 */
#include "core/io/ip_address.h"

#include <cstring>

namespace {

int hex_digit(CharType p_char) {
    if (p_char >= '0' && p_char <= '9') {
        return p_char - '0';
    }
    if (p_char >= 'a' && p_char <= 'f') {
        return p_char - 'a' + 10;
    }
    if (p_char >= 'A' && p_char <= 'F') {
        return p_char - 'A' + 10;
    }
    return -1;
}

bool is_ipv6_char(CharType p_char) {
    return hex_digit(p_char) >= 0 || p_char == ':' || p_char == '.';
}

} // namespace

void IP_Address::clear() {
    memset(field8, 0, sizeof(field8));
    valid = false;
    wildcard = false;
}

// Tests for the prefix ::ffff:0:0/96. 0xffff reads the same in either byte order, so the 16-bit
// comparison needs no swap.
bool IP_Address::is_ipv4() const {
    return field32[0] == 0 && field32[1] == 0 && field16[4] == 0 && field16[5] == 0xffff;
}

// The pointer leads into this object and lives no longer than it. For an IPv6 address the call is
// reported but still returns the last four bytes.
const uint8_t *IP_Address::get_ipv4() const {
    ERR_FAIL_COND_V_MSG(!is_ipv4(), &(field8[12]), "IPv4 requested, but current IP is IPv6.");
    return &(field8[12]);
}

void IP_Address::set_ipv4(const uint8_t *p_ip) {
    // Zeroes the prefix that is_ipv4 tests. It runs before the copy, so p_ip must not point into
    // this same object.
    clear();
    valid = true;
    field16[5] = 0xffff;
    memcpy(&field8[12], p_ip, 4);
}

void IP_Address::set_ipv6(const uint8_t *p_buf) {
    clear();
    valid = true;
    memcpy(field8, p_buf, 16);
}

bool IP_Address::_parse_ipv4(const String &p_string, int p_start, uint8_t *r_dest) {
    const String ip = p_start != 0 ? p_string.substr(p_start, p_string.length() - p_start) : p_string;
    const Vector<String> fields = ip.split(".");
    const int slices = fields.size();
    ERR_FAIL_COND_V_MSG(slices != 4, false, "Invalid IP address string: " + ip + ".");
    uint8_t bytes[4];
    for (int i = 0; i < 4; i++) {
        const String &field = fields[i];
        // One to three digits bound the value to 999, so it cannot overflow; "256" then fails the
        // range test. Leading zeros are read as decimal: "010" is 10.
        bool digits = field.length() >= 1 && field.length() <= 3;
        int value = 0;
        for (int c = 0; digits && c < field.length(); c++) {
            digits = field[c] >= '0' && field[c] <= '9';
            value = value * 10 + (field[c] - '0');
        }
        ERR_FAIL_COND_V_MSG(!digits || value > 255, false, "Invalid IP address string: " + ip + ".");
        bytes[i] = (uint8_t)value;
    }
    // Written after all four fields have passed, so a failure leaves r_dest untouched.
    memcpy(r_dest, bytes, 4);
    return true;
}

// Groups before and after the one "::" (if any) are read separately; the zero run fills the gap.
// A dotted IPv4 tail is allowed as the last item and counts as two groups.
bool IP_Address::_parse_ipv6(const String &p_string) {
    for (int i = 0; i < p_string.length(); i++) {
        ERR_FAIL_COND_V_MSG(!is_ipv6_char(p_string[i]), false,
                            "Invalid character in IPv6 address: " + p_string + ".");
    }

    const int run = p_string.find("::");
    // The second search starts one character on, so ":::" is refused as two overlapping runs.
    ERR_FAIL_COND_V_MSG(run >= 0 && p_string.find("::", run + 1) >= 0, false,
                        "Invalid IPv6 address: " + p_string + ".");

    uint16_t head[8] = {};
    uint16_t tail[8] = {};
    int head_count = 0;
    int tail_count = 0;

    // Reads "g:g:...:g" (possibly empty when p_may_be_empty) into r_groups; false on any malformed item.
    auto read_groups = [&](const String &p_part, bool p_ipv4_tail_allowed, uint16_t *r_groups, int &r_count) {
        if (p_part.empty()) {
            return true;
        }
        const Vector<String> items = p_part.split(":");
        for (int i = 0; i < items.size(); i++) {
            const String &item = items[i];
            if (item.find(".") >= 0) {
                // A dotted tail fills two groups, so at most six may come before it.
                if (!p_ipv4_tail_allowed || i != items.size() - 1 || r_count > 6) {
                    return false;
                }
                uint8_t bytes[4];
                if (!_parse_ipv4(item, 0, bytes)) {
                    return false;
                }
                r_groups[r_count++] = (uint16_t)((bytes[0] << 8) | bytes[1]);
                r_groups[r_count++] = (uint16_t)((bytes[2] << 8) | bytes[3]);
                continue;
            }
            if (item.empty() || item.length() > 4 || r_count >= 8) {
                return false;
            }
            uint32_t value = 0;
            for (int c = 0; c < item.length(); c++) {
                // hex_digit cannot give -1 here: the characters were checked above, colons were
                // split away and items with dots took the other branch.
                value = value * 16 + (uint32_t)hex_digit(item[c]);
            }
            r_groups[r_count++] = (uint16_t)value;
        }
        return true;
    };

    bool ok;
    if (run < 0) {
        ok = read_groups(p_string, true, head, head_count) && head_count == 8;
    } else {
        const String before = p_string.substr(0, run);
        const String after = p_string.substr(run + 2, p_string.length() - run - 2);
        // At most seven written groups, so "::" stands for at least one zero group. A dotted part
        // is refused before the run, since it must end the address.
        ok = read_groups(before, false, head, head_count) && read_groups(after, true, tail, tail_count) &&
             head_count + tail_count <= 7;
    }
    ERR_FAIL_COND_V_MSG(!ok, false, "Invalid IPv6 address: " + p_string + ".");

    for (int i = 0; i < 8; i++) {
        uint16_t group = 0;
        // For "fe80::1" both counts are 1: group 0 comes from head, groups 1 to 6 stay zero, and
        // group 7 is tail[0].
        if (i < head_count) {
            group = head[i];
        } else if (i >= 8 - tail_count) {
            group = tail[i - (8 - tail_count)];
        }
        field8[i * 2] = (uint8_t)(group >> 8);
        field8[i * 2 + 1] = (uint8_t)(group & 0xff);
    }
    return true;
}

IP_Address::IP_Address(const String &p_string) {
    clear();

    if (p_string == "*") {
        wildcard = true;
        return;
    }
    if (p_string.find(":") >= 0) {
        if (_parse_ipv6(p_string)) {
            valid = true;
        } else {
            clear();
        }
        return;
    }
    if (p_string.get_slice_count(".") == 4) {
        if (_parse_ipv4(p_string, 0, &field8[12])) {
            // The marker bytes follow a successful parse, so a refused string leaves the array
            // zero.
            field8[10] = 0xff;
            field8[11] = 0xff;
            valid = true;
        }
        return;
    }
    ERR_PRINT("Invalid IP address.");
}

// For IPv4 each argument supplies one byte, its low eight bits. For IPv6 each is a 32-bit word
// stored high byte first: 0x20010db8 gives 20 01 0d b8.
IP_Address::IP_Address(uint32_t p_a, uint32_t p_b, uint32_t p_c, uint32_t p_d, bool p_is_v6) {
    clear();
    valid = true;
    if (!p_is_v6) {
        field8[10] = 0xff;
        field8[11] = 0xff;
        field8[12] = (uint8_t)p_a;
        field8[13] = (uint8_t)p_b;
        field8[14] = (uint8_t)p_c;
        field8[15] = (uint8_t)p_d;
        return;
    }
    const uint32_t words[4] = {p_a, p_b, p_c, p_d};
    for (int i = 0; i < 4; i++) {
        field8[i * 4 + 0] = (uint8_t)(words[i] >> 24);
        field8[i * 4 + 1] = (uint8_t)(words[i] >> 16);
        field8[i * 4 + 2] = (uint8_t)(words[i] >> 8);
        field8[i * 4 + 3] = (uint8_t)words[i];
    }
}

// The wildcard is tested first because it is not valid and would otherwise print as "". IPv6 is
// written as eight groups with no "::", which the string constructor reads back.
IP_Address::operator String() const {
    if (wildcard) {
        return "*";
    }
    if (!valid) {
        return "";
    }
    if (is_ipv4()) {
        return itos(field8[12]) + "." + itos(field8[13]) + "." + itos(field8[14]) + "." + itos(field8[15]);
    }
    String ret;
    for (int i = 0; i < 8; i++) {
        if (i > 0) {
            ret += ":";
        }
        const uint16_t group = (uint16_t)((field8[i * 2] << 8) | field8[i * 2 + 1]);
        ret += String::num_int64(group, 16);
    }
    return ret;
}

// An invalid address equals nothing, itself included, and so does the wildcard.
bool IP_Address::operator==(const IP_Address &p_ip) const {
    if (!valid || !p_ip.valid) {
        return false;
    }
    return memcmp(field8, p_ip.field8, 16) == 0;
}
