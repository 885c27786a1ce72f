/*
 * Saves resources in the binary format and checks the result at three levels: the exact bytes of
 * single values, the layout of a whole file, and the objects that come back from loading. Most
 * tests save a small resource class through ResourceSaver, read or alter the file on disk, and
 * load it past the cache, so that the file and not a live object answers. Resource paths are
 * shared state here: giving a resource a path makes later saves refer to it as an external file
 * and lets loads find it in memory. Several tests therefore set, clear or release paths and
 * references in a fixed order.
 */
#include "core/io/resource_format_binary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/io/file_access_memory.h"
#include "core/object/class_db.h"
#include "core/string/translation.h"
#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A resource with one free value and two resource slots.
class BinThing : public Resource {
    VXCLASS(BinThing, Resource);

public:
    Variant value;
    Ref<Resource> sub;
    Ref<Resource> other;

protected:
    // The accessor names given to add_property have to match the names bound above them, since the
    // properties are reached through those strings.
    static void _bind_methods() {
        ClassDB::bind_method("set_value", &BinThing::set_value);
        ClassDB::bind_method("get_value", &BinThing::get_value);
        ClassDB::bind_method("set_sub", &BinThing::set_sub);
        ClassDB::bind_method("get_sub", &BinThing::get_sub);
        ClassDB::bind_method("set_other", &BinThing::set_other);
        ClassDB::bind_method("get_other", &BinThing::get_other);
        // NIL together with PROPERTY_USAGE_NIL_IS_VARIANT declares a property that takes a value
        // of any type, which is what lets one class carry every kind of value tested here.
        ClassDB::add_property("BinThing",
                              PropertyInfo(Variant::NIL, "value", PROPERTY_HINT_NONE, String(),
                                           PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_NIL_IS_VARIANT),
                              "set_value", "get_value");
        ClassDB::add_property("BinThing", PropertyInfo(Variant::OBJECT, "sub"), "set_sub", "get_sub");
        ClassDB::add_property("BinThing", PropertyInfo(Variant::OBJECT, "other"), "set_other", "get_other");
    }

public:
    void set_value(const Variant &p_value) { value = p_value; }
    Variant get_value() const { return value; }
    void set_sub(const Ref<Resource> &p_sub) { sub = p_sub; }
    Ref<Resource> get_sub() const { return sub; }
    void set_other(const Ref<Resource> &p_other) { other = p_other; }
    Ref<Resource> get_other() const { return other; }
};

typedef std::vector<uint8_t> Bytes;

// Reads a little-endian word whatever the file's own byte order. The cast to uint8_t prevents sign
// extension for bytes from 0x80 up, and the caller must make sure that four bytes are there.
uint32_t get32(const std::string &p_data, size_t p_at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) {
        value |= uint32_t((uint8_t)p_data[p_at + i]) << (8 * i);
    }
    return value;
}

uint64_t get64(const std::string &p_data, size_t p_at) {
    return get32(p_data, p_at) | (uint64_t(get32(p_data, p_at + 4)) << 32);
}

// What write_variant makes of one value, with no string table.
Bytes encoded(const Variant &p_value) {
    // Static and reused, so each call writes from the start again. An encoding has to fit in 4096
    // bytes.
    static uint8_t buffer[4096];
    FileAccessMemory f;
    EXPECT_EQ(f.open_custom(buffer, sizeof(buffer)), OK);
    ResourceFormatSaverBinaryInstance saver;
    saver.write_variant(&f, p_value);
    // The position after writing is the length of the encoding, so leftovers of an earlier, longer
    // value are not copied.
    return Bytes(buffer, buffer + f.get_position());
}

class ResourceFormatBinaryTest : public UnixFileLayerTest {
protected:
    // The loader creates objects from the class name stored in the file, so the class must be
    // registered before the first test loads one.
    static void SetUpTestSuite() { ClassDB::register_class<BinThing>(); }

    Ref<BinThing> thing(const Variant &p_value) {
        Ref<BinThing> made;
        made.instance();
        made->value = p_value;
        return made;
    }
    Ref<BinThing> load_fresh(const String &p_path, Error *r_error = nullptr) {
        // The third argument bypasses the cache. The result is null both when the load fails and
        // when the file holds a resource of another class.
        return Ref<BinThing>(ResourceLoader::load(p_path, "", true, r_error));
    }
};

TEST_F(ResourceFormatBinaryTest, ValueEncodingsAreExact) {
    struct Case {
        const char *what;
        Variant value;
        Bytes bytes;
    };
    std::vector<Case> cases;
    auto add = [&](const char *p_what, const Variant &p_value, std::initializer_list<uint8_t> p_bytes) {
        cases.push_back({p_what, p_value, Bytes(p_bytes)});
    };
    add("nil", Variant(), {1, 0, 0, 0});
    // Each value starts with a 32-bit type code, low byte first, followed by its payload. A bool
    // takes a whole word.
    add("true", true, {2, 0, 0, 0, 1, 0, 0, 0});
    add("int max", (int64_t)2147483647, {3, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f});
    add("int min", (int64_t)-2147483648LL, {3, 0, 0, 0, 0, 0, 0, 0x80});
    // One past the 32-bit range switches from code 3 to code 40 with eight bytes: 0x80000000 as
    // the low word, then a zero high word.
    add("int max + 1", (int64_t)2147483648LL, {40, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0});
    add("0.5", 0.5, {4, 0, 0, 0, 0, 0, 0, 0x3f});
    // 0.5 is exact as a float and takes code 4 with four bytes. 0.1 would lose digits, so it is
    // stored as a double under code 41.
    add("0.1", 0.1, {41, 0, 0, 0, 0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0xb9, 0x3f});
    // The length counts the closing zero, so an empty string has length 1 and not 0.
    add("empty string", String(), {5, 0, 0, 0, 1, 0, 0, 0, 0});
    // The length is in UTF-8 bytes, not characters: one for h, two for the accented letter and one
    // for the closing zero make 4.
    add("string", String::utf8("hé"), {5, 0, 0, 0, 4, 0, 0, 0, 'h', 0xc3, 0xa9, 0});
    PoolByteArray five;
    for (int i = 1; i <= 5; i++) {
        five.push_back(i);
    }
    // Byte arrays are padded to a multiple of four: 5 bytes are followed by 3 zeros, while the
    // length word still says 5.
    add("5 bytes", five, {31, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0});
    // Two 16-bit counts come first: 2 names and 1 subname, the latter with its top bit set because
    // the path is absolute. Each name then has a word whose top bit marks text written in place,
    // with the length in the lower bits: "root" and its zero give 5. No padding follows the names.
    add("node path", NodePath("/root/a:b"),
        {22, 0, 0, 0, 2, 0, 1, 0x80, 5, 0, 0, 0x80, 'r', 'o', 'o', 't', 0, 2, 0, 0, 0x80, 'a', 0, 2, 0, 0, 0x80, 'b', 0});
    Array array;
    (void)array.push_back(1);
    // Elements are complete values with their own type codes, unlike the pooled vector array
    // below, which stores bare floats after its count.
    add("array", array, {30, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0});
    PoolVector2Array vectors;
    vectors.push_back(Vector2(1, 2));
    add("vector2 array", vectors, {37, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0x40});

    for (const Case &c : cases) {
        EXPECT_EQ(encoded(c.value), c.bytes) << c.what;
    }
    EXPECT_EQ(encoded(Math_NAN)[0], 41); // NaN needs the double
}

// All values sit in one array, so a reader that takes too many or too few bytes for one kind also
// spoils the values behind it. The same array is saved in each combination of byte order and
// compression.
TEST_F(ResourceFormatBinaryTest, EveryValueKindReadsBackInEveryContainerForm) {
    Array values;
    (void)values.push_back(Variant());
    (void)values.push_back(true);
    (void)values.push_back((int64_t)-5);
    (void)values.push_back((int64_t)1 << 40);
    (void)values.push_back(0.5);
    (void)values.push_back(0.1);
    (void)values.push_back(String("text"));
    (void)values.push_back(Vector2(1, 2));
    (void)values.push_back(Rect2(1, 2, 3, 4));
    (void)values.push_back(Vector3(1, 2, 3));
    (void)values.push_back(Plane(1, 2, 3, 4));
    (void)values.push_back(Quat(1, 2, 3, 4));
    (void)values.push_back(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
    (void)values.push_back(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9));
    (void)values.push_back(Transform(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12)));
    (void)values.push_back(Transform2D(1, 2, 3, 4, 5, 6));
    (void)values.push_back(Color(0.25, 0.5, 0.75, 1));
    (void)values.push_back(NodePath("Main/Player:position:x"));
    Dictionary dictionary;
    dictionary["key"] = 1;
    dictionary[2] = Vector2(3, 4);
    (void)values.push_back(dictionary);
    PoolByteArray bytes;
    bytes.push_back(7);
    (void)values.push_back(bytes);
    PoolIntArray ints;
    ints.push_back(-1);
    ints.push_back(1 << 30);
    (void)values.push_back(ints);
    PoolRealArray reals;
    reals.push_back(1.5);
    (void)values.push_back(reals);
    PoolStringArray strings;
    strings.push_back("a");
    // An empty string inside a pooled array checks that the element is kept and not skipped.
    strings.push_back("");
    (void)values.push_back(strings);
    PoolVector3Array vectors3;
    vectors3.push_back(Vector3(1, 2, 3));
    (void)values.push_back(vectors3);
    PoolColorArray colors;
    colors.push_back(Color(1, 0, 0, 1));
    (void)values.push_back(colors);
    PoolVector2Array vectors2;
    vectors2.push_back(Vector2(5, 6));
    (void)values.push_back(vectors2);

    const uint32_t forms[] = {0, ResourceSaver::FLAG_SAVE_BIG_ENDIAN, ResourceSaver::FLAG_COMPRESS,
                              ResourceSaver::FLAG_COMPRESS | ResourceSaver::FLAG_SAVE_BIG_ENDIAN};
    for (uint32_t flags : forms) {
        SCOPED_TRACE(flags);
        ASSERT_EQ(ResourceSaver::save("res://values.res", thing(values), flags), OK);
        const std::string file = tree.read("project/values.res");
        EXPECT_EQ(file.substr(0, 4), (flags & ResourceSaver::FLAG_COMPRESS) ? "RSCC" : "RSRC");
        // In a compressed file the header fields are not at their plain offsets, so only its magic
        // is checked.
        if (!(flags & ResourceSaver::FLAG_COMPRESS)) {
            // get32 reads low byte first, yet a big-endian file must also give 1 here. The word
            // that announces the byte order is itself stored in little-endian form.
            EXPECT_EQ(get32(file, 4), (flags & ResourceSaver::FLAG_SAVE_BIG_ENDIAN) ? 1u : 0u);
            EXPECT_EQ(file.substr(file.size() - 4), "RSRC");
        }
        EXPECT_FALSE(tree.exists("project/values.res.tmp"));

        Ref<BinThing> loaded = load_fresh("res://values.res");
        ASSERT_TRUE(loaded.is_valid());
        const Array back = loaded->value;
        ASSERT_EQ(back.size(), values.size());
        for (int i = 0; i < values.size(); i++) {
            if (values[i].get_type() == Variant::DICTIONARY) { // compared by content, not identity
                const Dictionary expected = values[i];
                const Dictionary got = back[i];
                // Comparing the text of the key and value lists also checks that the order of the
                // entries survived.
                EXPECT_EQ(utf8(String(Variant(got.keys()))), utf8(String(Variant(expected.keys()))));
                EXPECT_EQ(utf8(String(Variant(got.values()))), utf8(String(Variant(expected.values()))));
                continue;
            }
            EXPECT_EQ(back[i], values[i]) << i << ": " << utf8(String(values[i]));
        }
    }
}

TEST_F(ResourceFormatBinaryTest, TheFileLaysOutTablesAndOffsets) {
    // An external file, then a main resource with two sub-resources where A uses B.
    Ref<BinThing> texture = thing(1);
    tree.mkdir("project/textures");
    tree.mkdir("project/levels");
    ASSERT_EQ(ResourceSaver::save("res://textures/t.res", texture), OK);
    // The path is set after the save. From here on the texture counts as a file of its own, so the
    // main resource refers to it instead of embedding it, and it can be found in the cache.
    texture->set_path("res://textures/t.res");

    Ref<BinThing> b = thing("b");
    Ref<BinThing> a = thing("a");
    a->sub = b;
    Ref<BinThing> main = thing(NodePath("x:y"));
    main->sub = a;
    main->other = texture;
    ASSERT_EQ(ResourceSaver::save("res://levels/main.res", main, ResourceSaver::FLAG_RELATIVE_PATHS), OK);
    EXPECT_EQ(b->get_subindex(), 1); // post order: B, A, then the main resource
    EXPECT_EQ(a->get_subindex(), 2);

    const std::string file = tree.read("project/levels/main.res");
    size_t at = 0;
    EXPECT_EQ(file.substr(at, 4), "RSRC");
    EXPECT_EQ(get32(file, 4), 0u);
    EXPECT_EQ(get32(file, 8), 0u);
    // The word at 12 is the engine's major version and the word at 20 the format version. The test
    // for bad files raises each of them to 4 and expects a refusal.
    EXPECT_EQ(get32(file, 12), 3u);
    EXPECT_EQ(get32(file, 16), 5u);
    EXPECT_EQ(get32(file, 20), 3u);
    at = 24;
    // Reads at the shared position and moves it past the string. The length includes the closing
    // zero, so "BinThing" at 24 has length 9 and leaves the position at 24 + 4 + 9 = 37. A length
    // of 0 has no bytes behind it, not even the zero.
    auto read_string = [&]() {
        const uint32_t len = get32(file, at);
        at += 4;
        std::string text = len ? file.substr(at, len - 1) : "";
        if (len) {
            EXPECT_EQ(file[at + len - 1], '\0');
        }
        at += len;
        return text;
    };
    EXPECT_EQ(read_string(), "BinThing");
    EXPECT_EQ(get64(file, at), 0u);
    // Skips the 64-bit field just checked and 14 further words: 37 + 8 + 56 = 101, where the
    // string count is.
    at += 8 + 14 * 4;
    const uint32_t string_count = get32(file, at);
    at += 4;
    std::vector<std::string> table;
    for (uint32_t i = 0; i < string_count; i++) {
        table.push_back(read_string());
    }
    EXPECT_NE(std::find(table.begin(), table.end(), "value"), table.end());
    EXPECT_NE(std::find(table.begin(), table.end(), "x"), table.end()); // node-path names too
    ASSERT_EQ(get32(file, at), 1u); // one external
    at += 4;
    // An external entry is a type name followed by a path, while an internal one is a path
    // followed by the 64-bit offset of its record.
    EXPECT_EQ(read_string(), "BinThing");
    EXPECT_EQ(read_string(), "../textures/t.res"); // relative to the saved file
    ASSERT_EQ(get32(file, at), 3u);
    at += 4;
    const std::vector<std::string> expected_paths = {"local://1", "local://2", "local://3"};
    std::vector<uint64_t> offsets;
    for (const std::string &expected : expected_paths) {
        EXPECT_EQ(read_string(), expected);
        offsets.push_back(get64(file, at));
        at += 8;
    }
    EXPECT_EQ(offsets[0], at); // the first record follows the table directly
    for (uint64_t offset : offsets) {
        // Moving the shared position to the offset makes read_string start at the record, whose
        // first field is its type name.
        at = offset;
        EXPECT_EQ(read_string(), "BinThing") << offset;
    }
    EXPECT_EQ(file.substr(file.size() - 4), "RSRC");

    // Read back: sub-resources under the file's path and their ids; the external one from the cache.
    Ref<BinThing> loaded(ResourceLoader::load("res://levels/main.res"));
    ASSERT_TRUE(loaded.is_valid());
    Ref<BinThing> loaded_a(loaded->sub);
    ASSERT_TRUE(loaded_a.is_valid());
    EXPECT_EQ(utf8(loaded_a->get_path()), "res://levels/main.res::2");
    EXPECT_EQ(loaded_a->get_subindex(), 2);
    Ref<BinThing> loaded_b(loaded_a->sub);
    ASSERT_TRUE(loaded_b.is_valid());
    EXPECT_EQ(String(loaded_b->value), "b");
    // The comparison is by reference: the texture is still alive under its path, so the loader
    // hands out that very object.
    EXPECT_EQ(loaded->other, texture);
    EXPECT_EQ(loaded->value, Variant(NodePath("x:y")));

    List<String> dependencies;
    ResourceLoader::get_dependencies("res://levels/main.res", &dependencies, true);
    ASSERT_EQ(dependencies.size(), 1);
    // With types requested, the entry is the path as stored in the file, still relative, joined to
    // the type by "::".
    EXPECT_EQ(utf8(dependencies.front()->get()), "../textures/t.res::BinThing");
    EXPECT_EQ(utf8(ResourceFormatLoaderBinary().get_resource_type("res://levels/main.res")), "BinThing");
}

TEST_F(ResourceFormatBinaryTest, SavingRefusesReferencesItCannotStore) {
    ASSERT_EQ(ResourceSaver::save("res://keep.res", thing("old")), OK);
    const std::string before = tree.read("project/keep.res");

    // A sub-resource that refers back to the file being saved.
    Ref<BinThing> main = thing("new");
    // With the path of the target file, the main resource looks like the file being written, so
    // the reference from its sub-resource points back into the save.
    main->set_path("res://keep.res");
    Ref<BinThing> sub = thing(1);
    sub->sub = main;
    main->sub = sub;
    ReportCounter reports;
    EXPECT_EQ(ResourceSaver::save("res://keep.res", main), ERR_CYCLIC_LINK);
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(tree.read("project/keep.res"), before); // the old file stays
    EXPECT_FALSE(tree.exists("project/keep.res.tmp"));
    // The two resources hold each other, and reference counts would never reach zero without
    // breaking the link. Clearing the path keeps the resource from standing in for the file later
    // on.
    main->sub.unref();
    main->set_path("");

    // Sub-resources that hold each other: refused instead of recursing without end.
    Ref<BinThing> a = thing(1);
    Ref<BinThing> b = thing(2);
    a->sub = b;
    b->sub = a;
    Ref<BinThing> holder = thing(3);
    holder->sub = a;
    reports.clear();
    EXPECT_EQ(ResourceSaver::save("res://keep.res", holder), ERR_CYCLIC_LINK);
    EXPECT_EQ(tree.read("project/keep.res"), before);
    // Breaking one link is enough: b then goes when its own variable does, and releases a.
    a->sub.unref();
}

TEST_F(ResourceFormatBinaryTest, BundledFilesLoadBackAsSubResources) {
    Ref<BinThing> texture = thing("pixels");
    ASSERT_EQ(ResourceSaver::save("res://bundle_t.res", texture), OK);
    // Having a path would normally make the texture an external reference. The bundle flag has to
    // override that.
    texture->set_path("res://bundle_t.res");
    Ref<BinThing> main = thing(1);
    main->other = texture;
    ASSERT_EQ(ResourceSaver::save("res://bundle.res", main, ResourceSaver::FLAG_BUNDLE_RESOURCES), OK);
    texture.unref();
    tree.write("project/bundle_t.res", ""); // the original file is gone

    Ref<BinThing> loaded = load_fresh("res://bundle.res");
    ASSERT_TRUE(loaded.is_valid());
    Ref<BinThing> bundled(loaded->other);
    ASSERT_TRUE(bundled.is_valid());
    EXPECT_EQ(String(bundled->value), "pixels");
    List<String> dependencies;
    ResourceLoader::get_dependencies("res://bundle.res", &dependencies);
    // The main resource still keeps the original texture in memory, so the empty list is what
    // shows that the value came out of the bundle and not through a reference to the old path.
    EXPECT_EQ(dependencies.size(), 0);
}

TEST_F(ResourceFormatBinaryTest, StepWiseLoadingRunsOneStagePerResource) {
    ASSERT_EQ(ResourceSaver::save("res://one.res", thing(5)), OK);
    Ref<ResourceInteractiveLoader> steps = ResourceLoader::load_interactive("res://one.res");
    ASSERT_TRUE(steps.is_valid());
    // The resource has no dependencies and no sub-resources, which leaves one stage. The poll that
    // loads it returns OK, and the end is announced by ERR_FILE_EOF from the next one.
    EXPECT_EQ(steps->get_stage_count(), 1);
    EXPECT_EQ(steps->poll(), OK);
    EXPECT_EQ(steps->poll(), ERR_FILE_EOF);
    ASSERT_TRUE(steps->get_resource().is_valid());
    EXPECT_EQ(utf8(steps->get_resource()->get_path()), "res://one.res");
}

TEST_F(ResourceFormatBinaryTest, CachedPathsAreKeptWhenTheFileIsLoadedAgain) {
    Ref<BinThing> sub = thing("sub");
    Ref<BinThing> main = thing(1);
    main->sub = sub;
    ASSERT_EQ(ResourceSaver::save("res://twice.res", main), OK);

    Ref<BinThing> cached(ResourceLoader::load("res://twice.res"));
    ASSERT_TRUE(cached.is_valid());
    Ref<BinThing> cached_sub(cached->sub);
    ASSERT_TRUE(cached_sub.is_valid());
    // The file still says "sub", so the value tells later whether the embedded resource was taken
    // from memory or read again.
    cached_sub->value = "changed in memory";

    // Bypassing the cache: a new main resource without a path; the embedded resource already in
    // memory under its path is taken as it is, not read again.
    Ref<BinThing> fresh = load_fresh("res://twice.res");
    ASSERT_TRUE(fresh.is_valid());
    EXPECT_NE(fresh, cached);
    EXPECT_TRUE(fresh->get_path().empty());
    EXPECT_EQ(fresh->sub, cached_sub);
    EXPECT_EQ(String(Ref<BinThing>(fresh->sub)->value), "changed in memory");
}

TEST_F(ResourceFormatBinaryTest, CompressedTranslationsLoadAsResources) {
    // One bucket (seed 0) holding "hi" -> "salut", stored raw.
    PoolVector<uint8_t> strings;
    for (char c : std::string("salut")) {
        strings.push_back(c);
    }
    PoolVector<int> buckets;
    // Bucket size 1 and seed 0, then one entry: the hash of the key, offset 0 into the strings,
    // and 5 twice, for the stored and the unpacked length. They are equal because the text is not
    // compressed.
    for (uint32_t w : {1u, 0u, PHashTranslation::hash(0, "hi", 2), 0u, 5u, 5u}) {
        buckets.push_back((int)w);
    }
    PoolVector<int> table;
    // A table with one slot, holding the bucket's position 0, so every key leads to the same
    // bucket.
    table.push_back(0);
    Ref<PHashTranslation> packed;
    packed.instance();
    packed->set_locale("fr");
    packed->set("hash_table", table);
    packed->set("bucket_table", buckets);
    packed->set("strings", strings);
    ASSERT_EQ(ResourceSaver::save("res://fr.translation", packed), OK);

    Ref<PHashTranslation> loaded(ResourceLoader::load("res://fr.translation", "Translation", true));
    ASSERT_TRUE(loaded.is_valid());
    EXPECT_EQ(utf8(loaded->get_locale()), "fr");
    EXPECT_EQ(utf8(loaded->get_message("hi")), "salut");
    // This key reaches the same bucket as "hi", so it is the comparison of the stored hash that
    // must turn it away.
    EXPECT_EQ(loaded->get_message("other"), StringName());
}

TEST_F(ResourceFormatBinaryTest, MissingDependenciesAbortOrReadAsNull) {
    Ref<BinThing> texture = thing(1);
    ASSERT_EQ(ResourceSaver::save("res://gone.res", texture), OK);
    texture->set_path("res://gone.res");
    Ref<BinThing> main = thing(2);
    main->other = texture;
    ASSERT_EQ(ResourceSaver::save("res://needs.res", main), OK);
    texture.unref();
    main.unref(); // the last holder of the texture: it leaves the cache
    // The file is removed only after the texture has left the cache. Otherwise the reference could
    // still be satisfied from memory and nothing would be missing.
    std::filesystem::remove(tree.path("project/gone.res"));

    ReportCounter reports;
    Error err = OK;
    EXPECT_TRUE(load_fresh("res://needs.res", &err).is_null());
    EXPECT_EQ(err, ERR_FILE_MISSING_DEPENDENCIES);

    // The setting is global. It is switched back right after the load, before an assertion can end
    // the test and leave it changed for others.
    ResourceLoader::set_abort_on_missing_resources(false);
    Ref<BinThing> loaded = load_fresh("res://needs.res");
    ResourceLoader::set_abort_on_missing_resources(true);
    ASSERT_TRUE(loaded.is_valid());
    EXPECT_TRUE(loaded->other.is_null());
    EXPECT_EQ((int)loaded->value, 2);
}

TEST_F(ResourceFormatBinaryTest, BadFilesFailWithoutReadingPastTheirEnd) {
    Array values;
    (void)values.push_back("text");
    PoolIntArray ints;
    ints.push_back(1);
    (void)values.push_back(ints);
    Dictionary d;
    d["k"] = NodePath("a:b");
    (void)values.push_back(d);
    ASSERT_EQ(ResourceSaver::save("res://good.res", thing(values)), OK);
    const std::string good = tree.read("project/good.res");

    // Every truncation fails cleanly.
    for (size_t len = 0; len + 4 < good.size(); len += 3) {
        tree.write("project/cut.res", good.substr(0, len));
        ReportCounter reports;
        Error err = OK;
        EXPECT_TRUE(load_fresh("res://cut.res", &err).is_null()) << len;
        EXPECT_NE(err, OK) << len;
    }

    struct Case {
        const char *what;
        size_t at;
        uint32_t word;
        Error expected;
    };
    // Offsets into the header: the string count follows the main type at 24 + 4 + 9.
    const size_t string_count_at = 24 + 4 + 9 + 8 + 14 * 4;
    // The string count is at 24 + 4 + 9 + 8 + 56 = 101, and the length of the first string follows
    // at 105. Both are replaced by values far larger than the file, which the loader must refuse
    // instead of trusting them for reading.
    const Case cases[] = {
        {"string count beyond the file", string_count_at, 0x7FFFFFF0, ERR_FILE_CORRUPT},
        {"string length beyond the file", string_count_at + 4, 0xFFFFFFF0, ERR_FILE_CORRUPT},
        {"format version 4", 20, 4, ERR_FILE_UNRECOGNIZED},
        {"engine major 4", 12, 4, ERR_FILE_UNRECOGNIZED},
    };
    for (const Case &c : cases) {
        std::string bad = good;
        // The word is written low byte first, to match a file saved without the big-endian flag.
        for (int i = 0; i < 4; i++) {
            bad[c.at + i] = char((c.word >> (8 * i)) & 0xFF);
        }
        tree.write("project/bad.res", bad);
        ReportCounter reports;
        Error err = OK;
        EXPECT_TRUE(load_fresh("res://bad.res", &err).is_null()) << c.what;
        EXPECT_EQ(err, c.expected) << c.what;
        EXPECT_GE(reports.count(), 1) << c.what;
    }

    tree.write("project/magic.res", "RSRX" + good.substr(4));
    ReportCounter reports;
    EXPECT_TRUE(load_fresh("res://magic.res").is_null());
    // The first report is checked, not the last, since callers further up may add their own after
    // it.
    EXPECT_EQ(reports.reports()[0].message, "Unrecognized binary resource file: res://magic.res.");
    EXPECT_EQ(utf8(ResourceFormatLoaderBinary().get_resource_type("res://magic.res")), "");
}

TEST_F(ResourceFormatBinaryTest, BadValueCodesFailTheLoad) {
    // The main record's first value starts with its code: replace it.
    ASSERT_EQ(ResourceSaver::save("res://code.res", thing((int64_t)1)), OK);
    std::string file = tree.read("project/code.res");
    // The explicit length is needed: built from the literal alone, the string would end at the
    // first zero byte, after the code.
    const std::string int_value("\x03\x00\x00\x00\x01\x00\x00\x00", 8);
    // Searched from the end, because the main record is the last one in the file.
    const size_t at = file.rfind(int_value);
    ASSERT_NE(at, std::string::npos);
    struct Case {
        uint32_t code;
        Error expected;
    };
    for (const Case &c : {Case{25, ERR_FILE_CORRUPT}, Case{19, ERR_FILE_CORRUPT}}) {
        std::string bad = file;
        // Both codes fit in one byte, so replacing the low byte of the code word is enough. The
        // upper three are already zero.
        bad[at] = char(c.code);
        tree.write("project/badcode.res", bad);
        ReportCounter reports;
        Error err = OK;
        EXPECT_TRUE(load_fresh("res://badcode.res", &err).is_null()) << c.code;
        EXPECT_EQ(err, c.expected) << c.code;
    }
}

TEST_F(ResourceFormatBinaryTest, ImageValuesLoadAsImages) {
    // The main record is the file's last: its first value is spliced into an image value.
    ASSERT_EQ(ResourceSaver::save("res://code.res", thing((int64_t)1)), OK);
    const std::string file = tree.read("project/code.res");
    const std::string int_value("\x03\x00\x00\x00\x01\x00\x00\x00", 8);
    const size_t at = file.rfind(int_value);
    ASSERT_NE(at, std::string::npos);
    // Writes the words low byte first, adds the tail as it is, and puts the result in place of the
    // 8-byte int. The length may change, because the stored offset of the record lies before the
    // splice and remains right.
    const auto with_value = [&](const std::vector<uint32_t> &p_words, const Bytes &p_tail) {
        std::string value;
        for (uint32_t word : p_words) {
            for (int i = 0; i < 4; i++) {
                value += char(word >> (8 * i));
            }
        }
        value.append(p_tail.begin(), p_tail.end());
        tree.write("project/image.res", file.substr(0, at) + value + file.substr(at + int_value.size()));
    };

    // raw: 2x1 L8, two bytes and two of padding
    with_value({21, 1, 2, 1, 0, 0, 2}, {7, 9, 0, 0});
    Error err = FAILED;
    Ref<BinThing> loaded = load_fresh("res://image.res", &err);
    ASSERT_EQ(err, OK);
    Ref<Image> image = Ref<Image>(loaded->value);
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image->get_width(), 2);
    EXPECT_EQ(image->get_format(), Image::FORMAT_L8);
    EXPECT_EQ(image->get_data()[1], 9);

    // An image value of kind 0 has nothing behind it. It is a valid empty image, so the load
    // succeeds with a null reference.
    with_value({21, 0}, {});
    loaded = load_fresh("res://image.res", &err);
    ASSERT_EQ(err, OK);
    EXPECT_TRUE(Ref<Image>(loaded->value).is_null());

    // PNG bytes without an unpacker read as no image
    auto unpack = Image::_lossless_unpack_func;
    Image::_lossless_unpack_func = nullptr;
    // Kind 2 holds a length and that many bytes, here 3 plus one of padding. They must be skipped
    // even though nothing can unpack them, or the properties behind them would be misread.
    with_value({21, 2, 3}, {1, 2, 3, 0});
    loaded = load_fresh("res://image.res", &err);
    // The hook is static, so it is restored before the assertion, which could leave the test
    // early.
    Image::_lossless_unpack_func = unpack;
    ASSERT_EQ(err, OK);
    EXPECT_TRUE(Ref<Image>(loaded->value).is_null());

    struct Case {
        const char *what;
        std::vector<uint32_t> words;
        Bytes tail;
        Error expected;
    };
    // Each case changes one thing about the good 2x1 image. Such an L8 image needs exactly 2
    // bytes, so a length of 3 is corrupt even though the bytes are there. A set top byte in the
    // format word is the one case that gives a parse error.
    const Case bad[] = {
        {"format word version", {21, 1, 2, 1, 0, 0x01000000, 2}, {7, 9, 0, 0}, ERR_PARSE_ERROR},
        {"data of another size", {21, 1, 2, 1, 0, 0, 3}, {7, 9, 1, 0}, ERR_FILE_CORRUPT},
        {"length past the end", {21, 1, 2, 1, 0, 0, 0x7ffffff0}, {}, ERR_FILE_CORRUPT},
        {"width past the limit", {21, 1, 0x80000001, 1, 0, 0, 4}, {7, 9, 1, 0}, ERR_FILE_CORRUPT},
        {"unknown format", {21, 1, 2, 1, 0, 37, 4}, {7, 9, 1, 0}, ERR_FILE_CORRUPT},
    };
    for (const Case &c : bad) {
        with_value(c.words, c.tail);
        ReportCounter reports;
        EXPECT_TRUE(load_fresh("res://image.res", &err).is_null()) << c.what;
        EXPECT_EQ(err, c.expected) << c.what;
        EXPECT_GE(reports.count(), 1) << c.what;
    }
}

TEST_F(ResourceFormatBinaryTest, RenamingDependenciesShiftsOffsetsAndKeepsRecords) {
    Ref<BinThing> old_texture = thing(1);
    ASSERT_EQ(ResourceSaver::save("res://old.res", old_texture), OK);
    old_texture->set_path("res://old.res");
    Ref<BinThing> main = thing(2);
    main->other = old_texture;
    for (uint32_t flags : {0u, (uint32_t)ResourceSaver::FLAG_COMPRESS}) {
        SCOPED_TRACE(flags);
        // Each pass saves afresh from memory, where the dependency still has its old path, so the
        // second pass does not start from a file already renamed.
        ASSERT_EQ(ResourceSaver::save("res://scene.res", main, flags), OK);
        const std::string before = tree.read("project/scene.res");

        Map<String, String> renames;
        // No file exists under the new name. Renaming rewrites the stored path, and listing the
        // dependencies reads it back without opening them.
        renames["res://old.res"] = "res://new/old.res";
        ResourceFormatLoaderBinary loader;
        ASSERT_EQ(loader.rename_dependencies("res://scene.res", renames), OK);
        const std::string after = tree.read("project/scene.res");
        EXPECT_FALSE(tree.exists("project/scene.res.depren"));
        EXPECT_EQ(after.substr(0, 4), before.substr(0, 4)); // stays compressed, or plain
        List<String> dependencies;
        loader.get_dependencies("res://scene.res", &dependencies);
        ASSERT_EQ(dependencies.size(), 1);
        EXPECT_EQ(utf8(dependencies.front()->get()), "res://new/old.res");
        if (!flags) {
            // "new/" adds four characters to the one stored path, and strings are not padded, so
            // the file grows by exactly 4.
            ASSERT_EQ(after.size(), before.size() + 4);
            // The record bytes are the same, 4 bytes later.
            // The records follow the offset of the last internal entry: their bytes are the same and
            // every offset grew by 4.
            const size_t records_before = before.find("local://1") + 10 + 8;
            const size_t records_after = after.find("local://1") + 10 + 8;
            EXPECT_EQ(records_after, records_before + 4);
            EXPECT_EQ(after.substr(records_after), before.substr(records_before));
            // Eight bytes before the records is that entry's offset field, which has to move along
            // with the record it points to.
            EXPECT_EQ(get64(after, records_after - 8), get64(before, records_before - 8) + 4);
        }
    }

    // Files of the user's under the names fixed-name saves used are never touched.
    tree.write("project/scene.res.depren", "the user's own");
    tree.write("project/scene.res.tmp", "the user's own too");
    Map<String, String> renames;
    // The key is the path left in the file by the last pass above, not the one the texture has in
    // memory.
    renames["res://new/old.res"] = "res://x.res";
    ResourceFormatLoaderBinary loader;
    ASSERT_EQ(loader.rename_dependencies("res://scene.res", renames), OK);
    ASSERT_EQ(ResourceSaver::save("res://scene.res", main), OK);
    EXPECT_EQ(tree.read("project/scene.res.depren"), "the user's own");
    EXPECT_EQ(tree.read("project/scene.res.tmp"), "the user's own too");
}

} // namespace
