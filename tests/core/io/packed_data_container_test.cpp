/*
 * Pins down the bytes that PackedDataContainer::pack produces and how getvar, size and the
 * iteration methods read them back. A packed container starts with a tag word and a count; an
 * array then has one position per element, a dictionary a hash, key position and value position
 * per entry, and positions count from the start of the buffer. Nested containers are read through
 * PackedDataContainerRef views on the same bytes. The helpers build expected bytes with the same
 * encoder, and hand-made buffers go in through _set_data, which lets tests reach collisions and
 * corrupt data that pack would not give them.
 */
#include "core/io/packed_data_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/color.h"
#include "core/io/marshalls.h"
#include "core/templates/rid.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Copies the bytes while the Read guard is alive, so the result stays usable after the pool array
// is gone.
Bytes bytes_of(const PoolByteArray &p_data) {
    PoolByteArray::Read r = p_data.read();
    return Bytes(r.ptr(), r.ptr() + p_data.size());
}

PoolByteArray pool_of(const Bytes &p_bytes) {
    PoolByteArray pool;
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so only
    // compiles in a void function.
    EXPECT_EQ(pool.resize((int)p_bytes.size()), OK);
    PoolByteArray::Write w = pool.write();
    for (size_t i = 0; i < p_bytes.size(); i++) {
        w.ptr()[i] = p_bytes[i];
    }
    return pool;
}

// Nothing checks the range here: p_pos + 4 must lie within the bytes, so tests compare sizes first
// where a wrong layout could make them shorter.
uint32_t word_at(const Bytes &p_bytes, size_t p_pos) {
    return decode_uint32(p_bytes.data() + p_pos);
}

void put_word(Bytes &r_bytes, uint32_t p_word) {
    uint8_t buf[4];
    encode_uint32(p_word, buf);
    r_bytes.insert(r_bytes.end(), buf, buf + 4);
}

// Encodes in two passes: with a null buffer the encoder only measures, then the vector grows by
// that length and the value is written at the old end. The end is kept as an index because resize
// may move the storage.
void put_value(Bytes &r_bytes, const Variant &p_value) {
    int len = 0;
    ASSERT_EQ(encode_variant(p_value, nullptr, len), OK);
    const size_t pos = r_bytes.size();
    r_bytes.resize(pos + len);
    ASSERT_EQ(encode_variant(p_value, r_bytes.data() + pos, len), OK);
}

Bytes encoded(const Variant &p_value) {
    Bytes bytes;
    put_value(bytes, p_value);
    return bytes;
}

class PackedDataContainerTest : public testing::Test {
protected:
    Ref<PackedDataContainer> container;
    void SetUp() override { container.instance(); }

    Ref<PackedDataContainer> packed(const Variant &p_value) {
        Ref<PackedDataContainer> c;
        c.instance();
        EXPECT_EQ(c->pack(p_value), OK);
        return c;
    }
    Bytes data_of(const Ref<PackedDataContainer> &p_container) { return bytes_of(p_container->_get_data()); }
    // Keys (or elements) in iteration order, through the script protocol.
    template <class T> std::vector<Variant> iterate(T *p_iterable) {
        // The one-element array carries the iteration state between calls: _iter_init and
        // _iter_next update it, and _iter_get receives its content. If _iter_init says false there
        // is nothing to read and the result is empty.
        std::vector<Variant> out;
        Array iter;
        (void)iter.push_back(Variant());
        if (!p_iterable->_iter_init(iter).booleanize()) {
            return out;
        }
        // Stops after 1000 elements, so a corrupt count cannot keep the loop running.
        do {
            out.push_back(p_iterable->_iter_get(iter[0]));
        } while (p_iterable->_iter_next(iter).booleanize() && out.size() < 1000);
        return out;
    }
};

// -- Layout ---------------------------------------------------------------------------------------------

TEST_F(PackedDataContainerTest, PlainValueIsItsEncoding) {
    // A root that is not a container has no tag, count or table, just the encoded value.
    EXPECT_EQ(data_of(packed(5)), encoded(5));
}

TEST_F(PackedDataContainerTest, EmptyContainers) {
    // Only the tag and a zero count, 8 bytes in all. The words are little-endian, so the array tag
    // 0xFFFFFFFE begins with 0xFE.
    EXPECT_EQ(data_of(packed(Dictionary())), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(data_of(packed(Array())), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
}

TEST_F(PackedDataContainerTest, ArrayOfIntsLayout) {
    Array array;
    (void)array.push_back(10);
    (void)array.push_back(20);
    (void)array.push_back(30);
    const Bytes data = data_of(packed(array));
    // The head is 4 bytes of tag, 4 of count and 3 * 4 of positions, 20 in all; each encoded int
    // then takes 8.
    ASSERT_EQ(data.size(), 20u + 3 * 8);
    EXPECT_EQ(word_at(data, 0), 0xFFFFFFFEu);
    EXPECT_EQ(word_at(data, 4), 3u);
    for (int i = 0; i < 3; i++) {
        const uint32_t pos = word_at(data, 8 + 4 * i);
        // The elements follow the table without gaps, at 20, 28 and 36.
        EXPECT_EQ(pos, 20u + 8 * i);
        EXPECT_EQ(Bytes(data.begin() + pos, data.begin() + pos + 8), encoded(array[i]));
    }
}

TEST_F(PackedDataContainerTest, EqualStringsAreStoredOnce) {
    Array array;
    (void)array.push_back("a");
    (void)array.push_back("a");
    const Bytes array_data = data_of(packed(array));
    // Two positions after the 8-byte head put the first value at 8 + 2 * 4 = 16, and both
    // positions name that single copy.
    EXPECT_EQ(word_at(array_data, 8), 16u);
    EXPECT_EQ(word_at(array_data, 12), 16u);
    EXPECT_EQ(array_data.size(), 16u + encoded("a").size());

    Dictionary dict;
    dict["a"] = "x";
    dict["b"] = "x";
    const Bytes dict_data = data_of(packed(dict));
    // Entry i starts at 8 + 12 * i with its hash, then the key position 4 bytes on and the value
    // position 8 bytes on: 16 for entry 0, 28 for entry 1.
    EXPECT_EQ(word_at(dict_data, 16), word_at(dict_data, 28)); // both value positions
    // A key equal to a value shares it as well.
    Dictionary same;
    same["k"] = "k";
    const Bytes same_data = data_of(packed(same));
    // In the only entry, 12 holds the key position and 16 the value position.
    EXPECT_EQ(word_at(same_data, 12), word_at(same_data, 16));
}

TEST_F(PackedDataContainerTest, DictionaryEntriesInHashOrder) {
    Dictionary dict;
    for (int i = 0; i < 20; i++) {
        dict[String("key") + itos(i)] = i;
    }
    Ref<PackedDataContainer> c = packed(dict);
    const Bytes data = data_of(c);
    for (int i = 1; i < 20; i++) {
        // The first word of each entry is its hash. Equal neighbours are allowed, since different
        // keys may share a hash.
        EXPECT_LE(word_at(data, 8 + 12 * (i - 1)), word_at(data, 8 + 12 * i));
    }

    const std::vector<Variant> keys = iterate(c.ptr());
    ASSERT_EQ(keys.size(), 20u);
    for (size_t i = 0; i < keys.size(); i++) {
        // Iteration follows the table, so the i-th key must hash to the word stored in the i-th
        // entry.
        EXPECT_EQ(keys[i].hash(), word_at(data, 8 + 12 * i));
        bool valid = false;
        EXPECT_EQ(c->getvar(keys[i], &valid), dict[keys[i]]);
        EXPECT_TRUE(valid);
    }
}

// -- Reading ----------------------------------------------------------------------------------------------

TEST_F(PackedDataContainerTest, ArrayIndexing) {
    Array array;
    (void)array.push_back("zero");
    (void)array.push_back("one");
    (void)array.push_back("two");
    Ref<PackedDataContainer> c = packed(array);
    // Real keys are cut toward zero, so 1.9 reads element 1 and -0.5 element 0. Cutting 1 << 32 to
    // 32 bits would give 0 and wrongly find "zero". A string is not converted, even when it spells
    // a number.
    const struct {
        Variant key;
        bool valid;
        Variant value;
    } cases[] = {
        {0, true, "zero"},
        {1, true, "one"},
        {1.0, true, "one"},
        {1.9, true, "one"},
        {-0.5, true, "zero"},
        {2, true, "two"},
        {-1, false, Variant()},
        {3, false, Variant()},
        {int64_t(1) << 32, false, Variant()}, // not cut to 32 bits
        {"1", false, Variant()},
        {Variant(), false, Variant()},
    };
    for (const auto &c_case : cases) {
        // Starts as the opposite of the expected answer, so a getvar that leaves the flag
        // untouched fails the test.
        bool valid = !c_case.valid;
        EXPECT_EQ(c->getvar(c_case.key, &valid), c_case.value) << std::string(String(c_case.key).utf8().get_data());
        EXPECT_EQ(valid, c_case.valid) << std::string(String(c_case.key).utf8().get_data());
    }
    EXPECT_EQ(c->size(), 3);
}

TEST_F(PackedDataContainerTest, NestedContainersAreViews) {
    Array inner;
    (void)inner.push_back(1);
    (void)inner.push_back(2);
    Dictionary inner_dict;
    // These components are exact in binary floating point, so the colour read back can be compared
    // for equality.
    inner_dict["deep"] = Color(0.25, 0.5, 0.75, 1);
    Dictionary top;
    top["list"] = inner;
    top["dict"] = inner_dict;
    Ref<PackedDataContainer> c = packed(top);

    bool valid = false;
    // A nested array does not come back as an Array but as a reference to a view, which answers
    // size, getvar and iteration itself.
    Ref<PackedDataContainerRef> list(c->getvar("list", &valid));
    ASSERT_TRUE(valid);
    ASSERT_TRUE(list.is_valid());
    EXPECT_FALSE(list->_is_dictionary());
    EXPECT_EQ(list->size(), 2);
    EXPECT_EQ(list->getvar(1), Variant(2));
    const std::vector<Variant> elements = iterate(list.ptr());
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0], Variant(1));

    Ref<PackedDataContainerRef> dict(c->getvar("dict"));
    ASSERT_TRUE(dict.is_valid());
    EXPECT_TRUE(dict->_is_dictionary());
    EXPECT_EQ(dict->getvar("deep", &valid), Variant(Color(0.25, 0.5, 0.75, 1)));
    EXPECT_TRUE(valid);
    // The flag is still true from the read before, so the lookup of a missing key has to clear it.
    dict->getvar("absent", &valid);
    EXPECT_FALSE(valid);

    // A view keeps the bytes alive after the last other holder lets go.
    c.unref();
    EXPECT_EQ(list->getvar(0), Variant(1));
}

TEST_F(PackedDataContainerTest, ObjectsAndRidsReadBackAsNil) {
    Ref<Reference> object;
    object.instance();
    Array array;
    (void)array.push_back(Variant(object.ptr()));
    (void)array.push_back(RID());
    (void)array.push_back(Color(1, 0, 0, 1));
    Ref<PackedDataContainer> c = packed(array);
    // Objects and RIDs lose their value but keep their slot, so the colour is still found at index
    // 2.
    EXPECT_EQ(c->getvar(0).get_type(), Variant::NIL);
    EXPECT_EQ(c->getvar(1).get_type(), Variant::NIL);
    EXPECT_EQ(c->getvar(2), Variant(Color(1, 0, 0, 1)));
}

TEST_F(PackedDataContainerTest, PlainRootHasNoKeys) {
    Ref<PackedDataContainer> c = packed(42);
    bool valid = true;
    EXPECT_EQ(c->getvar(0, &valid).get_type(), Variant::NIL);
    EXPECT_FALSE(valid);
    // -1 marks a root that is not a container, while an empty array or dictionary has a count of
    // 0.
    EXPECT_EQ(c->size(), -1);
    // Iteration starts but finds every index out of range.
    Array iter;
    (void)iter.push_back(Variant());
    EXPECT_TRUE(c->_iter_init(iter).booleanize());
    EXPECT_EQ(c->_iter_get(iter[0]).get_type(), Variant::NIL);
    EXPECT_FALSE(c->_iter_next(iter).booleanize());
}

TEST_F(PackedDataContainerTest, EmptyContainerReportsThePositionTest) {
    ReportCounter reports;
    // The container was never packed and holds no bytes, so reading the tag at position 0 fails
    // the test 0 + 4 > 0. The size is then 0, not the -1 of a plain value.
    EXPECT_EQ(container->size(), 0);
    ASSERT_EQ(reports.count(), 1);
    // The report quotes the condition and the function name from the implementation, so renaming a
    // variable or function there changes the expected text.
    EXPECT_EQ(reports.last().error, "Condition \"p_ofs + 4 > (uint32_t)data.size()\" is true. Returned: 0");
    EXPECT_EQ(reports.last().function, "_size");

    // Starts false, so the true seen afterwards was written by getvar.
    bool valid = false;
    EXPECT_EQ(container->getvar("k", &valid).get_type(), Variant::NIL);
    EXPECT_TRUE(valid); // the position test does not mark the read invalid
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().error, "Condition \"p_ofs + 4 > (uint32_t)data.size()\" is true. Returned: Variant()");
    EXPECT_EQ(reports.last().function, "_key_at_ofs");
}

TEST_F(PackedDataContainerTest, IterationProtocolChecksItsArray) {
    Array array;
    (void)array.push_back(7);
    Ref<PackedDataContainer> c = packed(array);
    // The state array must have exactly one element; both calls refuse this one, although its
    // first element would be a usable index.
    Array two;
    (void)two.push_back(0);
    (void)two.push_back(0);
    EXPECT_FALSE(c->_iter_init(two).booleanize());
    EXPECT_FALSE(c->_iter_next(two).booleanize());
    Array iter;
    (void)iter.push_back(Variant());
    EXPECT_TRUE(c->_iter_init(iter).booleanize());
    EXPECT_EQ(c->_iter_get(iter[0]), Variant(7));
    EXPECT_FALSE(c->_iter_next(iter).booleanize()); // the last element
    EXPECT_EQ(c->_iter_get(-1).get_type(), Variant::NIL);
    // Init answers false for an empty array, so a caller never asks for a first element. The array
    // still carries the state of the finished iteration, which must not matter.
    EXPECT_FALSE(packed(Array())->_iter_init(iter).booleanize());
}

// Hand-made bytes: a dictionary whose two entries share one hash, as colliding keys would.
TEST_F(PackedDataContainerTest, LookupWalksTheRunOfEqualHashes) {
    // Both entries get the hash of "b", though the first holds the key "a". Looking up "b"
    // therefore meets a matching hash on the wrong key and must compare the keys themselves to go
    // on to the second entry.
    const uint32_t shared = Variant("b").hash();
    Bytes bytes;
    put_word(bytes, 0xFFFFFFFF);
    put_word(bytes, 2);
    // The head takes 8 bytes and the two entries 2 * 12 = 24, so the first key lies at 32. The + 8
    // below is the size of an encoded int. The values must be appended in this same order, or the
    // positions in the table point at the wrong bytes.
    const uint32_t key_a = 8 + 24, value_a = key_a + (uint32_t)encoded("a").size();
    const uint32_t key_b = value_a + 8, value_b = key_b + (uint32_t)encoded("b").size();
    for (uint32_t word : {shared, key_a, value_a, shared, key_b, value_b}) {
        put_word(bytes, word);
    }
    put_value(bytes, "a");
    put_value(bytes, 1);
    put_value(bytes, "b");
    put_value(bytes, 2);
    container->_set_data(pool_of(bytes));

    bool valid = false;
    EXPECT_EQ(container->getvar("b", &valid), Variant(2)); // the first entry's key differs
    EXPECT_TRUE(valid);
    // "a" hashes elsewhere: the walk passes every entry and fails.
    container->getvar("a", &valid);
    EXPECT_FALSE(valid);
}

TEST_F(PackedDataContainerTest, CorruptBytesAreRefusedNotRead) {
    const struct {
        const char *what;
        // The buffers are these words and nothing else. A count of 1000 needs 4000 bytes of
        // positions where none follow, and 5 entries need 60 bytes where 8 follow. Position 400
        // lies beyond a 12-byte buffer. 0xFFFFFFFE + 4 is 2 in 32 bits, so a sum that wraps would
        // seem to be in range.
        std::vector<uint32_t> words;
    } cases[] = {
        {"count beyond the data", {0xFFFFFFFE, 1000}},
        {"no count word", {0xFFFFFFFF}},
        {"element beyond the data", {0xFFFFFFFE, 1, 400}},
        {"element at the end of the offset range", {0xFFFFFFFE, 1, 0xFFFFFFFE}},
        {"dictionary table beyond the data", {0xFFFFFFFF, 5, 0, 0}},
    };
    for (const auto &c : cases) {
        Bytes bytes;
        for (uint32_t word : c.words) {
            put_word(bytes, word);
        }
        container->_set_data(pool_of(bytes));
        ReportCounter reports;
        bool valid = true;
        EXPECT_EQ(container->getvar(0, &valid).get_type(), Variant::NIL) << c.what;
        // Size 1 is right for the two cases with a single bad element, whose table is intact; the
        // inflated counts 1000 and 5 must not come back.
        EXPECT_LE(container->size(), 1) << c.what;
        // The elements are not looked at: the loop only has to end without reading outside the
        // buffer.
        iterate(container.ptr());
        // One report is enough, whether it came from getvar, size or the iteration.
        EXPECT_GE(reports.count(), 1) << c.what;
    }
}

TEST_F(PackedDataContainerTest, UndecodableValueMarksTheReadInvalid) {
    Bytes bytes;
    put_word(bytes, 0xFFFFFFFE);
    put_word(bytes, 1);
    // The position 12 is just past the tag, the count and this word, so the decoder starts at the
    // next word and takes it as the value's type.
    put_word(bytes, 12);
    put_word(bytes, 0x7F); // no such value type
    container->_set_data(pool_of(bytes));
    ReportCounter reports;
    bool valid = true;
    EXPECT_EQ(container->getvar(0, &valid).get_type(), Variant::NIL);
    EXPECT_FALSE(valid);
    bool found = false;
    // The decoder may report errors of its own, so the expected one is searched for among all
    // reports instead of being taken from a fixed place.
    for (const Report &report : reports.reports()) {
        if (report.error == "Condition \"err != OK\" is true. Returned: Variant()") {
            found = true;
            EXPECT_EQ(report.message, "Error when trying to decode Variant.");
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(PackedDataContainerTest, SelfContainingValueFailsToPack) {
    Array cycle;
    (void)cycle.push_back(1);
    (void)cycle.push_back(cycle);
    // Packs a plain value first, so there are known bytes to compare with after the failed pack.
    ASSERT_EQ(container->pack(7), OK);
    const Bytes before = data_of(container);
    ReportCounter reports;
    EXPECT_NE(container->pack(cycle), OK);
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(data_of(container), before); // unchanged
    cycle.clear();                         // breaks the cycle so the array is freed
}

// -- Resource form ----------------------------------------------------------------------------------------

TEST_F(PackedDataContainerTest, DataPropertyRoundTrip) {
    Dictionary dict;
    dict["a"] = 1;
    Ref<PackedDataContainer> source = packed(dict);
    bool valid = false;
    const Variant stored = source->get("__data__", &valid);
    ASSERT_TRUE(valid);
    // Setting the property is enough to make the container readable, with no call to pack; the
    // bytes come out the same as in the source.
    container->set("__data__", stored, &valid);
    ASSERT_TRUE(valid);
    EXPECT_EQ(container->getvar("a"), Variant(1));
    EXPECT_EQ(bytes_of(container->_get_data()), data_of(source));

    List<PropertyInfo> properties;
    container->get_property_list(&properties);
    bool listed = false;
    // The property must also be listed, with its type, not just answer get and set.
    for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
        if (e->get().name == "__data__") {
            listed = true;
            EXPECT_EQ(e->get().type, Variant::POOL_BYTE_ARRAY);
        }
    }
    EXPECT_TRUE(listed);
    EXPECT_TRUE(container->is_class("PackedDataContainer"));
    EXPECT_TRUE(container->is_class("Resource"));
    EXPECT_TRUE(container->is_class("Reference"));
    Ref<PackedDataContainerRef> view;
    view.instance();
    EXPECT_TRUE(view->is_class("PackedDataContainerRef"));
}

TEST_F(PackedDataContainerTest, ScriptMethodsAreBound) {
    for (const char *method : {"_set_data", "_get_data", "_iter_init", "_iter_get", "_iter_next", "pack", "size"}) {
        EXPECT_TRUE(ClassDB::has_method("PackedDataContainer", method, true)) << method;
    }
    for (const char *method : {"size", "_iter_init", "_iter_get", "_iter_next", "_is_dictionary"}) {
        EXPECT_TRUE(ClassDB::has_method("PackedDataContainerRef", method, true)) << method;
    }
    Array array;
    (void)array.push_back(3);
    // The call takes pointers to its arguments, so the Variant needs a name and must outlive the
    // call.
    const Variant value = array;
    const Variant *args[1] = {&value};
    Variant::CallError error;
    // Through a dynamic call the error code comes back as an integer Variant, hence the cast of OK
    // before comparing.
    EXPECT_EQ(container->call("pack", args, 1, error), Variant((int64_t)OK));
    EXPECT_EQ(container->call("size", nullptr, 0, error), Variant(1));
}

} // namespace
