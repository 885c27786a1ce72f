/*
 * Exercises message catalogues, the server that chooses between them, and a hashed catalogue with
 * compressed texts. Small helpers turn a String into UTF-8 that gtest can compare and print, and
 * build a catalogue from a locale and key/text pairs. Servers are local to their test; tr() and
 * RTR() find the existing one without being handed it, so checks without a server must come before
 * it is built. On a miss a catalogue answers with an empty name, a server with the text it was
 * asked for.
 */
#include "core/string/translation.h"

#include <gtest/gtest.h>

#include <string>

#include "core/os/os.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

Ref<Translation> catalogue(const char *p_locale, std::initializer_list<std::pair<const char *, const char *>> p_pairs) {
    Ref<Translation> t;
    t.instance();
    t->set_locale(p_locale);
    for (const auto &pair : p_pairs) {
        t->add_message(pair.first, pair.second);
    }
    return t;
}

TEST(TranslationTest, LocalesAreNormalisedAndChecked) {
    Ref<Translation> t;
    t.instance();
    EXPECT_EQ(text(t->get_locale()), "en");
    struct Case {
        const char *given;
        const char *becomes;
    };
    // A dash becomes an underscore, an old language code is replaced, "C" means English, an
    // unknown region is cut off and a script suffix stays. The last row also sets the locale that
    // the refused one below must leave in place.
    const Case cases[] = {{"en-US", "en_US"}, {"in", "id"}, {"C", "en"}, {"en_XX", "en"}, {"sr_Latn", "sr_Latn"}};
    for (const Case &c : cases) {
        t->set_locale(c.given);
        EXPECT_EQ(text(t->get_locale()), c.becomes) << c.given;
    }
    ReportCounter reports;
    t->set_locale("xx_YY");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Invalid locale: xx.");
    EXPECT_EQ(text(t->get_locale()), "sr_Latn"); // kept
}

TEST(TranslationTest, MessagesAreStoredAsPairs) {
    Ref<Translation> t = catalogue("de", {{"Hello", "Hallo"}, {"Bye", "Tschüss"}});
    EXPECT_EQ(t->get_message_count(), 2);
    t->erase_message("Bye");
    EXPECT_EQ(t->get_message_count(), 1);
    EXPECT_EQ(t->get_message("Bye"), StringName());

    const PoolVector<String> stored = t->get("messages");
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(text(stored[0]), "Hello");
    EXPECT_EQ(text(stored[1]), "Hallo");

    // Two pairs for one key leave a single message, "a" to "c"; with "Hello" still stored the
    // count is 1 + 1 = 2.
    PoolVector<String> pairs;
    pairs.push_back("a");
    pairs.push_back("b");
    pairs.push_back("a");
    pairs.push_back("c");
    t->set("messages", pairs);
    EXPECT_EQ(text(t->get_message("a")), "c"); // the later pair wins
    EXPECT_EQ(t->get_message_count(), 2);      // added to what was there

    ReportCounter reports;
    // Five strings cannot form pairs, so the list is refused with one report and the count stays
    // at two.
    pairs.push_back("odd");
    t->set("messages", pairs);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(t->get_message_count(), 2);
    EXPECT_EQ(text(t->get_base_extension()), "translation");
}

TEST(TranslationServerTest, LocalesFallBackAndAreNamed) {
    TranslationServer server;
    struct Case {
        const char *given;
        const char *becomes;
        int reports;
    };
    // The last column counts error reports: dropping an unknown region is silent, an unknown
    // language is reported once and a one-letter locale twice. The counter is made anew for each
    // row.
    const Case cases[] = {{"de-AT", "de_AT", 0}, {"de_XX", "de", 0}, {"xx", "en", 1}, {"C", "en", 0}, {"x", "en", 2}};
    for (const Case &c : cases) {
        ReportCounter reports;
        server.set_locale(c.given);
        EXPECT_EQ(text(server.get_locale()), c.becomes) << c.given;
        EXPECT_EQ(reports.count(), c.reports) << c.given;
    }
    EXPECT_EQ(text(server.get_locale_name("pt_BR")), "Portuguese (Brazil)");
    EXPECT_EQ(text(server.get_locale_name("sr_Latn")), "Serbian (Latin)");
    EXPECT_EQ(text(server.get_locale_name("mi")), "Māori");
    EXPECT_EQ(text(server.get_locale_name("tzm_MA")), "Central Atlas Tamazight (Marrocos)");
    // Names are looked up by the underscore form; the dash that set_locale accepts is not
    // converted here.
    EXPECT_EQ(text(server.get_locale_name("pt-BR")), "");
    EXPECT_TRUE(TranslationServer::is_locale_valid("gd_GB"));
    EXPECT_FALSE(TranslationServer::is_locale_valid("en_us"));
}

TEST(TranslationServerTest, ExactLocaleWinsThenNearThenFallback) {
    TranslationServer server;
    Ref<Translation> fr_fr = catalogue("fr_FR", {{"hello", "bonjour (FR)"}, {"car", "voiture"}});
    Ref<Translation> fr_ca = catalogue("fr_CA", {{"hello", "bonjour (CA)"}});
    Ref<Translation> en = catalogue("en", {{"bye", "goodbye"}});
    server.add_translation(fr_fr);
    server.add_translation(fr_ca);
    server.add_translation(fr_ca); // once only
    server.add_translation(en);
    EXPECT_EQ(server.get_loaded_locales().size(), 3);

    server.set_locale("fr_CA");
    EXPECT_EQ(text(server.translate("hello")), "bonjour (CA)"); // exact, wherever it lies in the set
    EXPECT_EQ(text(server.translate("car")), "voiture");        // near: same language
    EXPECT_EQ(text(server.translate("bye")), "bye");            // no fall-back set
    server.set_fallback_locale("en");
    EXPECT_EQ(text(server.translate("bye")), "goodbye");
    server.set_fallback_locale("e"); // too short: the fall-back pass is skipped
    EXPECT_EQ(text(server.translate("bye")), "bye");

    server.remove_translation(fr_ca);
    EXPECT_EQ(text(server.translate("hello")), "bonjour (FR)");
    server.clear();
    EXPECT_EQ(text(server.translate("hello")), "hello");
}

TEST(TranslationServerTest, ObjectsTranslateThroughTheServer) {
    Object object;
    EXPECT_EQ(text(object.tr("hello")), "hello"); // no server
    TranslationServer server;
    server.add_translation(catalogue("de", {{"hello", "hallo"}}));
    server.set_locale("de");
    EXPECT_EQ(text(object.tr("hello")), "hallo");
    object.set_message_translation(false);
    EXPECT_EQ(text(object.tr("hello")), "hello");
}

TEST(TranslationServerTest, EngineTextsTranslateOnlyWithAServer) {
    EXPECT_EQ(text(RTR("KiB")), "KiB"); // no server yet
    TranslationServer server;
    server.add_translation(catalogue("fr", {{"KiB", "Kio"}}));
    server.set_locale("fr");
    EXPECT_EQ(text(RTR("KiB")), "Kio");
    EXPECT_EQ(text(RTR("MiB")), "MiB"); // no catalogue has it
    EXPECT_EQ(text(RTR("")), "");
}

// A table with one bucket of two elements: "hi" stored raw, "the cat" SMAZ-compressed.
TEST(PHashTranslationTest, LooksUpThroughBothHashesAndDecodes) {
    // Seed 0 is replaced by 0x01000193: hashing no bytes returns that value, and passing it as the
    // seed gives the same hash as 0.
    EXPECT_EQ(PHashTranslation::hash(0, "", 0), 0x01000193u);
    EXPECT_EQ(PHashTranslation::hash(0, "abc", 3), 0x4B3C77EDu);
    EXPECT_EQ(PHashTranslation::hash(0, "\xC3\xA9", 2), 0x2BE69537u); // bytes sign-extended
    EXPECT_EQ(PHashTranslation::hash(0, "abc", 3), PHashTranslation::hash(0x01000193, "abc", 3));

    // The key hashes below must be made with the same seed that the bucket stores, or the lookup
    // would not match them.
    const uint32_t seed = 7;
    PoolVector<uint8_t> strings;
    for (char c : std::string("salut")) {
        strings.push_back(c);
    }
    // "the" (1), " " (0), then "c", "a", "t" as verbatim bytes (254 c), and a run (255, 0, 't').
    const uint8_t compressed[] = {1, 0, 254, 'c', 255, 0, 'a', 3};
    for (uint8_t b : compressed) {
        strings.push_back(b);
    }
    PoolVector<int> buckets;
    auto word = [&](uint32_t w) { buckets.push_back((int)w); };
    // Element count and seed come first, then four words per element: key hash, offset in the
    // pool, stored size, decoded size. "hi" has 0, 5, 5, equal sizes for raw text; "cat" has 5, 8,
    // 7.
    word(2);
    word(seed);
    word(PHashTranslation::hash(seed, "hi", 2));
    word(0);
    word(5);
    word(5);
    word(PHashTranslation::hash(seed, "cat", 3));
    word(5);
    word(sizeof(compressed));
    word(7);
    PoolVector<int> table;
    // The slot holds the position in bucket_table where the bucket starts. With one slot every key
    // lands there, so "dog" reaches this bucket too and must be turned away by its hash.
    table.push_back(0);

    Ref<PHashTranslation> t;
    t.instance();
    EXPECT_EQ(t->get_message("hi"), StringName()); // empty tables
    t->set("hash_table", table);
    t->set("bucket_table", buckets);
    t->set("strings", strings);
    EXPECT_EQ(text(t->get_message("hi")), "salut");
    EXPECT_EQ(text(t->get_message("cat")), "the cat");
    EXPECT_EQ(t->get_message("dog"), StringName());

    // Tables that point outside themselves answer nothing and read nothing outside.
    PoolVector<int> bad_buckets = buckets;
    // The element for "hi" is still intact; a count that cannot fit in the ten words is enough to
    // refuse the lookup.
    bad_buckets.set(0, 1000); // element count past the table
    t->set("bucket_table", bad_buckets);
    EXPECT_EQ(t->get_message("hi"), StringName());
    PoolVector<int> bad_offset = buckets;
    bad_offset.set(3, 1 << 20); // text past the pool
    t->set("bucket_table", bad_offset);
    EXPECT_EQ(t->get_message("hi"), StringName());
    PoolVector<int> far_table;
    far_table.push_back(1 << 20);
    t->set("hash_table", far_table);
    // Asks for "cat" because the bucket table in place still has the broken offset for "hi"; here
    // the slot alone, pointing past that table, causes the miss.
    EXPECT_EQ(t->get_message("cat"), StringName());
    PoolVector<int> empty_slot;
    empty_slot.push_back(-1);
    t->set("hash_table", empty_slot);
    EXPECT_EQ(t->get_message("hi"), StringName());
}

TEST(PHashTranslationTest, SmazStopsAtTheCapacityAndTheInput) {
    char out[16];
    const uint8_t the_cat[] = {1, 0, 254, 'c'};
    // The result is the number of characters written, 3 + 1 + 1 = 5, and the string below is built
    // with that length instead of relying on a terminator.
    EXPECT_EQ(PHashTranslation::smaz_decompress(the_cat, 4, out, 16), 5);
    EXPECT_EQ(std::string(out, 5), "the c");
    EXPECT_EQ(PHashTranslation::smaz_decompress(the_cat, 4, out, 3), 3); // "the" fits, " " does not
    // A run's length byte is one less than its count: 5 asks for six bytes where one is left, and
    // not even that one is written.
    const uint8_t short_run[] = {255, 5, 'a'};
    EXPECT_EQ(PHashTranslation::smaz_decompress(short_run, 3, out, 16), 0); // the run runs past the input
    const uint8_t lone_escape[] = {254};
    EXPECT_EQ(PHashTranslation::smaz_decompress(lone_escape, 1, out, 16), 0);
}

} // namespace
