#include "core/templates/hash_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "core/string/ustring.h"
#include "tests/test_utils/report_counter.h"

namespace {
// Echoes each report's condition text, which the log shows only as the message when there is one.
void echo_error(void *, const char *, const char *, int, const char *p_error, const char *, ErrorHandlerType) {
    fprintf(stderr, "[%s]\n", p_error);
}

// Every key once through next(), in iteration order.
template <class K, class V> std::vector<K> keys_of(const HashMap<K, V> &p_map) {
    std::vector<K> out;
    for (const K *k = p_map.next(nullptr); k; k = p_map.next(k)) {
        out.push_back(*k);
    }
    return out;
}
} // namespace

TEST(HashMap, TableAppearsGrowsShrinksAndGoes) {
    // Only the bucket array is a padded block, so the padded usage is its size.
    const uint64_t base = Memory::get_mem_usage();
    const uint64_t live = Memory::get_alloc_count();
    HashMap<int, int> m;
    EXPECT_EQ(Memory::get_alloc_count(), live);

    m[0] = 0;
    EXPECT_EQ(Memory::get_mem_usage() - base, 8 * sizeof(void *)); // 8 buckets
    for (int i = 1; i < 64; i++) {
        m[i] = i;
    }
    EXPECT_EQ(Memory::get_mem_usage() - base, 8 * sizeof(void *)); // 64 = 8 * 8: no growth yet
    m[64] = 64;
    EXPECT_EQ(Memory::get_mem_usage() - base, 16 * sizeof(void *)); // 65 > 64
    EXPECT_EQ(m.size(), 65u);

    EXPECT_TRUE(m.erase(64));
    EXPECT_EQ(Memory::get_mem_usage() - base, 16 * sizeof(void *)); // 64 is not below 64
    EXPECT_TRUE(m.erase(63));
    EXPECT_EQ(Memory::get_mem_usage() - base, 8 * sizeof(void *)); // 63 < 64: back to 8
    for (int i = 0; i < 63; i++) {
        ASSERT_EQ(m.get(i), i); // every key findable after each rebuild
    }
    for (int i = 0; i < 63; i++) {
        EXPECT_TRUE(m.erase(i));
    }
    EXPECT_EQ(Memory::get_mem_usage(), base);
    EXPECT_EQ(Memory::get_alloc_count(), live);
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.next(nullptr), nullptr);
}

TEST(HashMap, LargeGrowthSkipsPowersAndKeepsElements) {
    HashMap<uint32_t, uint32_t> m;
    const uint32_t *first_data = nullptr;
    for (uint32_t i = 0; i < 5000; i++) {
        m.set(i * 2654435761u, i);
        if (i == 0) {
            first_data = m.getptr(0);
        }
    }
    EXPECT_EQ(m.getptr(0), first_data); // rebuilding moves pointers, not elements
    for (uint32_t i = 0; i < 5000; i++) {
        ASSERT_EQ(m.get(i * 2654435761u), i);
    }
    m.clear();
    EXPECT_EQ(m.size(), 0u);
    EXPECT_EQ(m.getptr(0), nullptr);
}

TEST(HashMap, LookupSetIndexAndErase) {
    HashMap<String, int> m;
    EXPECT_EQ(m.getptr("a"), nullptr);
    EXPECT_FALSE(m.erase("a"));
    EXPECT_FALSE(m.has("a"));

    m["a"] = 1;
    m.set("b", 2);
    int *a = m.getptr("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(&m["a"], a); // an existing key: the same data, nothing added
    EXPECT_EQ(m.size(), 2u);
    m.set("a", 10);
    EXPECT_EQ(*a, 10);
    const HashMap<String, int> &cm = m;
    EXPECT_EQ(cm["b"], 2);
    EXPECT_EQ(cm.get("a"), 10);

    EXPECT_TRUE(m.erase("a"));
    EXPECT_FALSE(m.erase("a"));
    EXPECT_EQ(m.getptr("a"), nullptr);
    EXPECT_EQ(m.size(), 1u);
}

TEST(HashMap, ChainsOfOneBucket) {
    // 1, 9, 17, 25 share bucket 1 of 8; the newest heads the chain.
    HashMap<int, int> m;
    for (int k : {1, 9, 17, 25}) {
        m[k] = k * 10;
    }
    EXPECT_EQ(keys_of(m), (std::vector<int>{25, 17, 9, 1}));
    EXPECT_TRUE(m.erase(17)); // inside the chain
    EXPECT_TRUE(m.erase(25)); // its head
    EXPECT_EQ(keys_of(m), (std::vector<int>{9, 1}));
    EXPECT_EQ(m.get(1), 10);
    EXPECT_EQ(m.get(9), 90);
}

TEST(HashMap, NextWalksEveryKeyOnce) {
    HashMap<String, int> m;
    for (int i = 0; i < 100; i++) {
        m[itos(i)] = i;
    }
    std::vector<String> keys = keys_of(m);
    std::set<int> seen;
    for (const String &k : keys) {
        seen.insert(m.get(k));
    }
    EXPECT_EQ(keys.size(), 100u);
    EXPECT_EQ(seen.size(), 100u);

    ReportCounter reports;
    String missing = "missing";
    EXPECT_EQ(m.next(&missing), nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!e\" is true. Returned: nullptr");
    EXPECT_EQ(reports.last().message, "Invalid key supplied.");
    EXPECT_EQ(reports.last().function, "next");
    EXPECT_EQ(reports.last().file, "core/templates/hash_map.h");
}

TEST(HashMapDeathTest, GetOfMissingKeyIsFatal) {
    HashMap<int, int> m;
    m[1] = 1;
    EXPECT_DEATH(
        {
            ErrorHandlerList echo;
            echo.errfunc = echo_error;
            add_error_handler(&echo);
            m.get(2);
        },
        "\\[FATAL: Condition \"!res\" is true\\.\\]");
    const HashMap<int, int> &cm = m;
    EXPECT_DEATH(cm.get(2), "Map key not found\\.");
    const HashMap<int, int> empty;
    EXPECT_DEATH(empty.get(1), "Map key not found\\.");
}

TEST(HashMap, CopiesKeepContentsAndOrder) {
    HashMap<String, String> a;
    for (int i = 0; i < 70; i++) {
        a[itos(i)] = itos(i * i);
    }
    HashMap<String, String> b = a;
    EXPECT_EQ(keys_of(b), keys_of(a));
    b["x"] = "y";
    EXPECT_FALSE(a.has("x"));
    a = b;
    EXPECT_EQ(a.size(), 71u);
    EXPECT_EQ(a.get("9"), String("81"));
    const HashMap<String, String> &same = a;
    a = same;
    EXPECT_EQ(a.size(), 71u);
    HashMap<String, String> empty;
    a = empty;
    EXPECT_TRUE(a.empty());
}

TEST(HashMap, KeyListAppends) {
    HashMap<int, int> m;
    m[3] = 0;
    m[4] = 0;
    List<int> keys;
    keys.push_back(-1);
    m.get_key_list(&keys);
    EXPECT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[0], -1);
}

TEST(HashMap, RealKeys) {
    // Both zeros and every NaN are one key each.
    HashMap<double, int> m;
    m[0.0] = 1;
    EXPECT_EQ(m.get(-0.0), 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    m[nan] = 2;
    EXPECT_EQ(m.get(-nan), 2);
    EXPECT_EQ(m.size(), 2u);
}

namespace {
// Counts its live instances, so that every element is destroyed exactly once.
struct Tracked {
    static int live;
    int value = 0;
    Tracked() { live++; }
    Tracked(int p_value) : value(p_value) { live++; }
    Tracked(const Tracked &p_other) : value(p_other.value) { live++; }
    Tracked &operator=(const Tracked &p_other) {
        value = p_other.value;
        return *this;
    }
    ~Tracked() { live--; }
};
int Tracked::live = 0;
} // namespace

// Elements share their blocks. Long runs of inserts and erases in a random order, against a standard
// map: every element stays where it was made, values survive the reuse of freed places, each element
// is destroyed once, and the map's blocks all come back when it empties (or is cleared or copied).
TEST(HashMap, SharedElementBlocksAgreeWithAReferenceMap) {
    const uint64_t live = Memory::get_alloc_count();
    std::mt19937 rng(11);
    {
        HashMap<int, Tracked> m;
        std::map<int, int> reference;
        std::map<int, const Tracked *> address;
        for (int round = 0; round < 6; round++) {
            const int span = 40 << round; // small and large maps
            for (int i = 0; i < 4000; i++) {
                const int key = (int)(rng() % (uint32_t)span);
                if (rng() % 3 == 0) {
                    EXPECT_EQ(m.erase(key), reference.erase(key) == 1);
                    address.erase(key);
                } else {
                    m[key] = Tracked(i);
                    reference[key] = i;
                    address.emplace(key, m.getptr(key)); // kept from the first insertion
                }
            }
            ASSERT_EQ(m.size(), reference.size());
            for (const auto &entry : reference) {
                const Tracked *found = m.getptr(entry.first);
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(found->value, entry.second);
                EXPECT_EQ(found, address[entry.first]);
            }
            EXPECT_EQ(Tracked::live, (int)reference.size());
        }

        const HashMap<int, Tracked> copy = m;
        EXPECT_EQ(keys_of(copy), keys_of(m));
        EXPECT_EQ(Tracked::live, 2 * (int)reference.size());
        m.clear();
        EXPECT_EQ(Tracked::live, (int)reference.size());
        for (const auto &entry : reference) {
            EXPECT_TRUE(m.set(entry.first, Tracked(-entry.second)));
        }
        for (const auto &entry : reference) {
            EXPECT_TRUE(m.erase(entry.first));
        }
        EXPECT_TRUE(m.empty());
        EXPECT_EQ(Tracked::live, (int)reference.size()); // the copy's
    }
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(Memory::get_alloc_count(), live);

    // In a map that stays in use, one element in and out leaves the block count where it was,
    // whichever place it lands in: long-lived maps (the object table) are measured that way.
    HashMap<int, int> kept;
    for (int n = 0; n < 600; n++) {
        const uint64_t before = Memory::get_alloc_count();
        kept[100000] = 1;
        kept.erase(100000);
        ASSERT_EQ(Memory::get_alloc_count(), before) << n;
        kept[n] = n;
    }
}

TEST(HashFuncs, KnownValues) {
    EXPECT_EQ(hash_djb2(""), 5381u);
    EXPECT_EQ(hash_djb2("a"), 5381u * 33 + 'a');
    // Bytes count as unsigned, as the String built from them (Latin-1) hashes.
    EXPECT_EQ(hash_djb2("\xe9t\xe9"), String::hash("\xe9t\xe9"));
    EXPECT_EQ(HashMapHasherDefault::hash(String("abc")), hash_djb2("abc"));
    const uint8_t bytes[] = {'a', 'b', 'c'};
    EXPECT_EQ(hash_djb2_buffer(bytes, 3), hash_djb2("abc"));
    EXPECT_EQ(hash_djb2_one_32(7), 5381u * 33 + 7);
    EXPECT_EQ(HashMapHasherDefault::hash((uint32_t)123456), 123456u);

    EXPECT_EQ(hash_djb2_one_float(0.0), 720197712u);
    EXPECT_EQ(hash_djb2_one_float(-0.0), 720197712u);
    EXPECT_EQ(hash_djb2_step_real(5381, std::numeric_limits<double>::quiet_NaN()), 891729828u);
    EXPECT_EQ(hash_djb2_step_real(5381, -std::numeric_limits<double>::quiet_NaN()), 891729828u);
    EXPECT_EQ(hash_one_uint64(0), 720020139u); // the mix alone, from the step above
    EXPECT_NE(HashMapHasherDefault::hash((uint64_t)1 << 32), HashMapHasherDefault::hash((uint64_t)0));

    EXPECT_EQ(make_uint32_t(1.0f), 0x3F800000u);
    EXPECT_EQ(make_uint64_t(1.0), 0x3FF0000000000000ull);
}
