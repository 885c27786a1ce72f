/*
 * Checks what ConfigFile writes, both as exact text on disk and by loading it into a second
 * object, in plain and encrypted form. The failure test saves under a file size limit and expects
 * the previous file to survive with no .tmp file beside it. Each test fills the fresh object made
 * in SetUp, and sections and keys are expected back in the order they were set.
 */
#include "core/io/config_file.h"

#include <gtest/gtest.h>

#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/test_utils/report_counter.h"

namespace {

class ConfigFileSaveTest : public UnixFileLayerTest {
protected:
    Ref<ConfigFile> cf;
    void SetUp() override {
        UnixFileLayerTest::SetUp();
        cf.instance();
    }
};

TEST_F(ConfigFileSaveTest, SavedTextIsExact) {
    // A config with no sections still creates its file, with zero length.
    ASSERT_EQ(cf->save(host("empty.cfg")), OK);
    EXPECT_TRUE(tree.exists("empty.cfg"));
    EXPECT_EQ(tree.read("empty.cfg"), "");

    cf->set_value("a", "x", 1);
    cf->set_value("b", "y", "text");
    cf->set_value("b", "with space", 2.5);
    cf->set_value("b", "q\"=", true);
    cf->set_value("empty", "gone", 1);
    // Removing the last key does not remove the section, which is why an empty [empty] block is
    // expected in the output.
    cf->erase_section_key("empty", "gone");
    cf->set_value("", "top", Vector2(1, 2));
    ASSERT_EQ(cf->save(host("out.cfg")), OK);
    // A header is followed by a blank line, then its keys, and a blank line separates sections but
    // does not follow the last. Keys with a space, a quote or an equals sign are quoted and
    // escaped, and an empty section name is written as [].
    EXPECT_EQ(tree.read("out.cfg"), "[a]\n\nx=1\n\n"
                                    "[b]\n\ny=\"text\"\n\"with space\"=2.5\n\"q\\\"=\"=true\n\n"
                                    "[empty]\n\n\n"
                                    "[]\n\ntop=Vector2( 1, 2 )\n");
    EXPECT_FALSE(tree.exists("out.cfg.tmp"));
}

TEST_F(ConfigFileSaveTest, SaveAndLoadRoundTrip) {
    Dictionary d;
    d["k"] = Array();
    // Newline, quotes, backslash and non-ASCII letters each need care in the text form, so one
    // value carries them all.
    cf->set_value("s", "text", String::utf8("line\nbreak \"quoted\" \\ ünï"));
    cf->set_value("s", String::utf8("ünï key"), 3);
    cf->set_value("s", "dict", d);
    cf->set_value("t", "real", 0.1);
    ASSERT_EQ(cf->save(host("rt.cfg")), OK);

    // Loading into another object means the values can only have come from the file.
    Ref<ConfigFile> back;
    back.instance();
    ASSERT_EQ(back->load(host("rt.cfg")), OK);
    ASSERT_EQ(back->get_sections().size(), 2);
    EXPECT_EQ(String(back->get_value("s", "text")), String(cf->get_value("s", "text")));
    EXPECT_EQ((int64_t)back->get_value("s", String::utf8("ünï key")), 3);
    EXPECT_EQ(back->get_value("s", "dict").get_type(), Variant::DICTIONARY);
    EXPECT_EQ((double)back->get_value("t", "real"), 0.1);

    // Bare non-ASCII keys in a hand-written file decode as UTF-8.
    tree.write("hand.cfg", "[s]\nclé = 1\n");
    ASSERT_EQ(back->load(host("hand.cfg")), OK);
    EXPECT_TRUE(back->has_section_key("s", String::utf8("clé")));

    EXPECT_EQ(back->load(host("missing.cfg")), ERR_FILE_NOT_FOUND);
}

TEST_F(ConfigFileSaveTest, FailedSaveKeepsTheOldFile) {
    tree.write("keep.cfg", "[old]\n\nv=1\n");
    String big;
    for (int i = 0; i < 2000; i++) {
        big += "0123456789";
    }
    // Each value is 2000 x 10 = 20000 characters and there are 20 of them, so the text is about
    // 400000 bytes against a limit of 4096.
    for (int i = 0; i < 20; i++) {
        cf->set_value("s" + itos(i), "k", big);
    }
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.is_active());
        ReportCounter reports;
        EXPECT_EQ(cf->save(host("keep.cfg")), ERR_FILE_CANT_WRITE);
        EXPECT_GE(reports.count(), 1);
    }
    // Read after the limit has ended. A save that wrote straight into keep.cfg would have cut or
    // replaced this text.
    EXPECT_EQ(tree.read("keep.cfg"), "[old]\n\nv=1\n");
    EXPECT_FALSE(tree.exists("keep.cfg.tmp"));

    // A folder that does not exist: the open error, nothing written.
    EXPECT_NE(cf->save(host("no/such/dir/x.cfg")), OK);
    EXPECT_FALSE(tree.exists("no"));
}

TEST_F(ConfigFileSaveTest, EncryptedSaveAndLoad) {
    cf->set_value("s", "k", "secret");
    Vector<uint8_t> key;
    for (int i = 0; i < 32; i++) {
        key.push_back((uint8_t)i);
    }
    ASSERT_EQ(cf->save_encrypted(host("k.cfg"), key), OK);
    ASSERT_EQ(cf->save_encrypted_pass(host("p.cfg"), "pw"), OK);
    // The stored value must not be readable in the file, which a plain-text save would fail.
    EXPECT_EQ(tree.read("k.cfg").find("secret"), std::string::npos);
    EXPECT_FALSE(tree.exists("k.cfg.tmp"));

    Ref<ConfigFile> back;
    back.instance();
    ASSERT_EQ(back->load_encrypted(host("k.cfg"), key), OK);
    EXPECT_EQ(String(back->get_value("s", "k")), "secret");
    // Cleared so that the next check cannot pass on the value loaded from k.cfg.
    back->clear();
    ASSERT_EQ(back->load_encrypted_pass(host("p.cfg"), "pw"), OK);
    EXPECT_EQ(String(back->get_value("s", "k")), "secret");

    ReportCounter reports;
    // A wrong password is reported as a corrupt file, while a file that was never written gives
    // the not-found error whatever the key.
    EXPECT_EQ(back->load_encrypted_pass(host("p.cfg"), "wrong"), ERR_FILE_CORRUPT);
    EXPECT_EQ(back->load_encrypted(host("plain.cfg"), key), ERR_FILE_NOT_FOUND);
}

} // namespace
