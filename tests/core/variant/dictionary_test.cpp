#include "core/variant/dictionary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/variant/array.h"
#include "core/variant/variant.h"
#include "tests/test_utils/report_counter.h"

namespace {

class DictionaryTest : public testing::Test {};

// The keys in iteration order, as text.
std::string keys_text(const Dictionary &p_dictionary) {
    return String(Variant(p_dictionary.keys())).utf8().get_data();
}

TEST_F(DictionaryTest, InsertionOrderIsIterationOrder) {
    Dictionary d;
    d["b"] = 1;
    d["a"] = 2;
    d["b"] = 3; // an existing key keeps its place
    EXPECT_EQ(keys_text(d), "[b, a]");
    EXPECT_EQ(String(Variant(d.values())), "[3, 2]");

    EXPECT_TRUE(d.erase("b"));
    d["b"] = 4; // erased and inserted again: now last
    EXPECT_EQ(keys_text(d), "[a, b]");

    List<Variant> keys;
    d.get_key_list(&keys);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(String(keys.front()->get()), "a");

    const Variant *first = d.next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(String(*first), "a");
    const Variant *second = d.next(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(String(*second), "b");
    EXPECT_EQ(d.next(second), nullptr);
    const Variant missing = "zzz";
    EXPECT_EQ(d.next(&missing), nullptr);
    EXPECT_EQ(Dictionary().next(), nullptr);
}

TEST_F(DictionaryTest, KeysMatchByTypeAndNaNIsFoundAgain) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Dictionary d;
    d[1] = "int";
    d[1.0] = "float";
    EXPECT_EQ(d.size(), 2);
    EXPECT_EQ(String(d.get(1, Variant())), "int");
    EXPECT_EQ(String(d.get(1.0, Variant())), "float");

    d[nan] = "first";
    d[-nan] = "second"; // any NaN is the same key
    EXPECT_EQ(d.size(), 3);
    EXPECT_EQ(String(d.value_or_nil(nan)), "second");
    EXPECT_TRUE(d.erase(nan));
    EXPECT_FALSE(d.has(nan));
}

// An int key hashes as its low 32 bits, so true and 1, and ints 2^32 apart, share a hash: each is
// still its own key, with or without the index that larger dictionaries build.
TEST_F(DictionaryTest, IntKeysMatchOnlyEqualInts) {
    const int64_t high = (int64_t)1 << 32;
    for (int filler : {0, 40}) {
        SCOPED_TRACE(filler);
        Dictionary d;
        for (int i = 0; i < filler; i++) {
            d[String::num_int64(i)] = i;
        }
        d[true] = "bool";
        d[1] = "one";
        d[1 + high] = "one above";
        d[-1] = "minus one";
        d[-1 - high] = "minus one below";
        d[1.0] = "float";
        EXPECT_EQ(d.size(), filler + 6);
        const struct {
            Variant key;
            const char *value;
        } cases[] = {
            {true, "bool"}, {1, "one"}, {1 + high, "one above"}, {-1, "minus one"}, {-1 - high, "minus one below"},
            {1.0, "float"}};
        for (const auto &c : cases) {
            EXPECT_EQ(String(d.value_or_nil(c.key)), c.value) << String(c.key).utf8().get_data();
        }
        EXPECT_FALSE(d.has(1 - high));
        EXPECT_FALSE(d.has(high));
        EXPECT_TRUE(d.erase(1));
        EXPECT_FALSE(d.has(1));
        EXPECT_EQ(String(d.value_or_nil(true)), "bool");
        EXPECT_EQ(String(d.value_or_nil(1 + high)), "one above");
    }
}

TEST_F(DictionaryTest, MissingKeys) {
    ReportCounter reports;
    Dictionary d;
    d["nil"] = Variant();
    EXPECT_EQ(d.get("missing", 7).get_type(), Variant::INT);
    EXPECT_EQ(d.value_or_nil("missing").get_type(), Variant::NIL);
    EXPECT_EQ(d.value_or_nil("nil").get_type(), Variant::NIL);
    EXPECT_EQ(d.value_or_nil(1.0).get_type(), Variant::NIL);
    EXPECT_FALSE(d.erase("missing"));
    EXPECT_EQ(d.getptr("missing"), nullptr);
    EXPECT_EQ(d.size(), 1); // lookups insert nothing

    EXPECT_EQ(d["read"].get_type(), Variant::NIL); // operator[] inserts
    EXPECT_EQ(d.size(), 2);
    EXPECT_TRUE(d.has("read"));
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(DictionaryTest, ManyEntriesSurviveTableGrowthAndShrinking) {
    Dictionary d;
    for (int i = 0; i < 1000; i++) {
        d[i] = i * 2;
    }
    for (int i = 0; i < 1000; i += 2) {
        EXPECT_TRUE(d.erase(i));
    }
    EXPECT_EQ(d.size(), 500);
    for (int i = 0; i < 1000; i++) {
        EXPECT_EQ(d.has(i), i % 2 == 1) << i;
    }
    EXPECT_EQ((int)d[999], 1998);
    // Order survives the rebuilds.
    int expected = 1;
    for (const Variant *key = d.next(); key; key = d.next(key)) {
        EXPECT_EQ((int)*key, expected);
        expected += 2;
    }
    d.clear();
    EXPECT_TRUE(d.empty());
    d["again"] = 1;
    EXPECT_EQ(d.size(), 1);
}

// Entries inserted in order sit in consecutive slots, and the walks step from one to the next by
// pointer; slot chunks end after slots 3, 11, 27 and 59, where the next entry lies elsewhere.
TEST_F(DictionaryTest, InOrderWalksCrossChunkEnds) {
    Dictionary d;
    for (int i = 0; i < 100; i++) {
        d[i] = String::num_int64(-i);
    }
    const Array keys = d.keys();
    const Array values = d.values();
    List<Variant> key_list;
    d.get_key_list(&key_list);
    ASSERT_EQ(keys.size(), 100);
    ASSERT_EQ(values.size(), 100);
    ASSERT_EQ(key_list.size(), 100);
    const List<Variant>::Element *listed = key_list.front();
    for (int i = 0; i < 100; i++, listed = listed->next()) {
        EXPECT_EQ((int)keys[i], i);
        EXPECT_EQ(String(values[i]), String::num_int64(-i));
        EXPECT_EQ((int)listed->get(), i);
    }
}

// Keys whose hashes are all equal: "Aa" and "B@" hash alike, and so does every string made of them.
// Lookups must compare the keys themselves, and erasing from the middle of a run of equal hashes
// must leave every other key findable.
TEST_F(DictionaryTest, KeysWithEqualHashesStayFindableThroughErasure) {
    std::vector<String> keys;
    for (int bits = 0; bits < 64; bits++) {
        String key;
        for (int block = 0; block < 6; block++) {
            key += (bits >> block) & 1 ? "B@" : "Aa";
        }
        keys.push_back(key);
    }
    ASSERT_EQ(keys[0].hash(), keys[63].hash());

    Dictionary d;
    for (int i = 0; i < 64; i++) {
        d[keys[i]] = i;
    }
    d["other"] = -1;
    ASSERT_EQ(d.size(), 65);
    for (int i = 0; i < 64; i += 3) {
        EXPECT_TRUE(d.erase(keys[i]));
    }
    for (int i = 0; i < 64; i++) {
        const Variant *value = d.getptr(keys[i]);
        if (i % 3 == 0) {
            EXPECT_EQ(value, nullptr) << i;
        } else {
            ASSERT_NE(value, nullptr) << i;
            EXPECT_EQ((int)*value, i);
        }
    }
    EXPECT_EQ((int)d["other"], -1);

    // Erased keys come back at the end, after the ones that stayed.
    for (int i = 0; i < 64; i += 3) {
        d[keys[i]] = i;
    }
    EXPECT_EQ(d.size(), 65);
    const Variant *key = d.next();
    for (int i = 0; i < 64; i++) {
        if (i % 3 != 0) {
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(String(*key), keys[i]);
            key = d.next(key);
        }
    }
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(String(*key), "other");
    for (int i = 0; i < 64; i += 3) {
        key = d.next(key);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(String(*key), keys[i]);
    }
    EXPECT_EQ(d.next(key), nullptr);
}

// A value pointer stays valid while other keys come and go, across every growth of the storage.
TEST_F(DictionaryTest, ValuePointersSurviveOtherInsertionsAndErasures) {
    Dictionary d;
    d["kept"] = "value";
    Variant *kept = d.getptr("kept");
    ASSERT_NE(kept, nullptr);
    for (int i = 0; i < 5000; i++) {
        d[i] = i;
        if (i % 4 == 0) {
            d.erase(i / 2);
        }
    }
    EXPECT_EQ(d.getptr("kept"), kept);
    EXPECT_EQ(String(*kept), "value");
    *kept = 7;
    EXPECT_EQ((int)d["kept"], 7);
}

// Slots freed by erasure are used again without disturbing the order, in small dictionaries and past
// the size where an index is built, and once the dictionary has emptied.
TEST_F(DictionaryTest, OrderSurvivesSlotReuse) {
    for (int count : {3, 12, 13, 40}) {
        SCOPED_TRACE(count);
        Dictionary d;
        for (int i = 0; i < count; i++) {
            d[i] = i;
        }
        EXPECT_TRUE(d.erase(0));
        EXPECT_TRUE(d.erase(count / 2));
        d[-1] = -1;
        d[-2] = -2;
        std::string expected = "[";
        for (int i = 1; i < count; i++) {
            if (i != count / 2) {
                expected += std::to_string(i) + ", ";
            }
        }
        expected += "-1, -2]";
        EXPECT_EQ(keys_text(d), expected);
        EXPECT_EQ(d.size(), count);

        for (int i = 1; i < count; i++) {
            d.erase(i);
        }
        d.erase(-1);
        d.erase(-2);
        EXPECT_TRUE(d.empty());
        EXPECT_EQ(d.next(), nullptr);
        d["again"] = 1;
        EXPECT_EQ(keys_text(d), "[again]");
    }
}

TEST_F(DictionaryTest, EraseWithAKeyThatLivesInTheDictionary) {
    Dictionary d;
    d["a"] = "a"; // the value equals its own key
    d["b"] = 2;
    EXPECT_TRUE(d.erase(*d.getptr("a")));
    EXPECT_TRUE(d.erase(*d.next()));
    EXPECT_TRUE(d.empty());
}

TEST_F(DictionaryTest, Merge) {
    Dictionary d;
    d["a"] = 1;
    d["b"] = 2;
    Dictionary other;
    other["c"] = 30;
    other["b"] = 20;
    other["d"] = 40;

    Dictionary kept = d.duplicate();
    kept.merge(other);
    EXPECT_EQ(String(Variant(kept)), "{a:1, b:2, c:30, d:40}");
    EXPECT_EQ(keys_text(kept), "[a, b, c, d]"); // new keys in the other's order

    Dictionary replaced = d.duplicate();
    replaced.merge(other, true);
    EXPECT_EQ((int)replaced["b"], 20);
    EXPECT_EQ(keys_text(replaced), "[a, b, c, d]");
}

TEST_F(DictionaryTest, SharingAndDuplication) {
    Dictionary d;
    d["list"] = Array();
    Variant first = d;
    Variant second = first;
    ((Dictionary)second)["x"] = 1;
    EXPECT_TRUE(((Dictionary)first).has("x"));
    EXPECT_TRUE(first == second); // one body

    second = first; // assigning a sharer changes nothing
    EXPECT_EQ(((Dictionary)second).id(), d.id());

    Dictionary shallow = d.duplicate();
    Dictionary deep = d.duplicate(true);
    shallow["y"] = 2;
    EXPECT_FALSE(d.has("y"));
    (void)((Array)d["list"]).push_back(1);
    EXPECT_EQ(((Array)shallow["list"]).size(), 1); // shared nested array
    EXPECT_EQ(((Array)deep["list"]).size(), 0);
    EXPECT_FALSE(Variant(shallow) == Variant(d)); // equal contents, two bodies
}

TEST_F(DictionaryTest, Hash) {
    EXPECT_EQ(Dictionary().hash(), 177591u);
    Dictionary d;
    d[1] = 2;
    EXPECT_EQ(d.hash(), (177591u * 33u + 1u) * 33u + 2u);
}

} // namespace

TEST_F(DictionaryTest, WalksDoNotLookKeysUpAgain) {
    // An Array key changed after insertion no longer hashes to its slot; hashing, comparing and
    // printing the dictionary must still visit it.
    Array key;
    (void)key.push_back(1);
    Dictionary d;
    d[key] = "value";
    (void)key.push_back(2);
    const Variant v = d;
    const Variant same = d;
    EXPECT_EQ(v.hash(), same.hash());
    EXPECT_TRUE(v.deep_equal(same));
    EXPECT_EQ(String(v), "{[1, 2]:value}");

    // Dictionaries nested as keys cost one pass per level, not one per lookup: 200 levels finish
    // at once instead of taking exponential time.
    Variant nested = Dictionary();
    for (int i = 0; i < 200; i++) {
        Dictionary outer;
        outer[nested] = i;
        nested = outer;
    }
    EXPECT_NE(nested.hash(), 0u);
    EXPECT_TRUE(nested.deep_equal(nested.duplicate(true)));
}
