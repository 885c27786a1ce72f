#ifndef VEXEL_IP_ADDRESS_H
#define VEXEL_IP_ADDRESS_H

// One IPv4 or IPv6 address as a plain value. Every address has the 16-byte IPv6 layout in network
// byte order: an IPv4 address a.b.c.d is kept IPv4-mapped (::ffff:a.b.c.d). Besides a real address
// the value can be the wildcard "*" (any address, for binding) or empty (not valid).
//
// Text that is not a well-formed address gives an empty address with a report: dotted fields must
// be decimal numbers from 0 to 255, IPv6 text at most eight groups of up to four hex digits with at
// most one "::" and an optional dotted IPv4 tail. Scripts see addresses as their text form.

#include "core/string/ustring.h"
#include "core/variant/type_info.h"

struct IP_Address {
private:
    union {
        uint8_t field8[16];
        uint16_t field16[8]; // each group high byte first in memory
        uint32_t field32[4];
    };
    bool valid = false;    // holds a real address
    bool wildcard = false; // "*": any address; never valid at the same time

    // Strict dotted-decimal reader: four fields of 1 to 3 digits, each at most 255. Writes the four
    // bytes only when the whole text is well formed; false (with a report) otherwise.
    static bool _parse_ipv4(const String &p_string, int p_start, uint8_t *r_dest);
    bool _parse_ipv6(const String &p_string);

public:
    IP_Address() { clear(); }
    explicit IP_Address(const String &p_string);
    explicit IP_Address(const char *p_string) : IP_Address(String(p_string)) {}
    IP_Address(uint32_t p_a, uint32_t p_b, uint32_t p_c, uint32_t p_d, bool p_is_v6 = false);

    void clear();

    bool is_valid() const { return valid; }
    bool is_wildcard() const { return wildcard; }
    // The IPv4-mapped prefix, whatever the flags.
    bool is_ipv4() const;

    // Bytes 12 to 15; reported (and still returned) on an address that is not IPv4.
    const uint8_t *get_ipv4() const;
    void set_ipv4(const uint8_t *p_ip);
    const uint8_t *get_ipv6() const { return field8; }
    // Copies the 16 bytes, marks the address valid and not the wildcard.
    void set_ipv6(const uint8_t *p_buf);

    operator String() const;

    // Equal only when both are valid and hold the same 16 bytes: an invalid address equals nothing.
    bool operator==(const IP_Address &p_ip) const;
    bool operator!=(const IP_Address &p_ip) const { return !(*this == p_ip); }
};

// Bound methods take and return addresses as their text form.
template <> struct GetTypeInfo<IP_Address> {
    static constexpr Variant::Type VARIANT_TYPE = Variant::STRING;
    static PropertyInfo get_class_info() { return PropertyInfo(Variant::STRING, String()); }
};
template <> struct VariantCaster<IP_Address> {
    static IP_Address cast(const Variant &p_variant) { return IP_Address(p_variant.operator String()); }
};
template <> struct VariantReturn<IP_Address> {
    static Variant make(const IP_Address &p_value) { return Variant(String(p_value)); }
};
template <> struct PtrToArg<IP_Address> {
    static IP_Address convert(const void *p_ptr) { return IP_Address(*reinterpret_cast<const String *>(p_ptr)); }
    static void encode(const IP_Address &p_value, void *r_ptr) { *reinterpret_cast<String *>(r_ptr) = p_value; }
};

#endif // VEXEL_IP_ADDRESS_H
