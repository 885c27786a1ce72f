/*
 * Checks the low-level hash, AES and Base64 wrappers on raw pointers and lengths, with no script
 * objects involved. Hash contexts are run as start, update, finish with the input cut in several
 * ways, and the digests must not depend on the cuts. The AES tests set a key for one direction
 * before using it, and the CBC test passes the chaining value in a caller's buffer that carries
 * the stream from call to call. Results are compared as hex text or as whole byte vectors.
 */
#include "core/crypto/crypto_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string &p_text) {
    return Bytes(p_text.begin(), p_text.end());
}

// Two digits make one byte; an odd digit at the end is left out, and an empty string gives an
// empty vector.
Bytes from_hex(const std::string &p_hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < p_hex.size(); i += 2) {
        out.push_back((uint8_t)std::stoi(p_hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

std::string hex(const uint8_t *p_data, size_t p_len) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < p_len; i++) {
        out += digits[p_data[i] >> 4];
        out += digits[p_data[i] & 15];
    }
    return out;
}

// The digest of p_text fed in pieces of p_piece bytes (0: one update of everything, or none for no
// text), after a first start on other data that the restart must forget.
template <class Context, size_t Size> std::string digest(const std::string &p_text, size_t p_piece) {
    Context context;
    const Bytes data = bytes_of(p_text);
    const Bytes junk = bytes_of("forgotten");
    EXPECT_EQ(context.start(), OK);
    EXPECT_EQ(context.update(junk.data(), junk.size()), OK);
    EXPECT_EQ(context.start(), OK);
    // With p_piece 0 and no text the step is 0 too, but the loop then ends before its first pass,
    // so it cannot hang. A piece of 7 cuts the 56-byte text into 8 updates, while "abc" goes in as
    // one update of min(7, 3) = 3 bytes.
    const size_t step = p_piece ? p_piece : data.size();
    for (size_t at = 0; at < data.size(); at += step) {
        EXPECT_EQ(context.update(data.data() + at, std::min(step, data.size() - at)), OK);
    }
    // finish writes through a bare pointer, so Size has to match the digest length of Context: 16
    // for MD5, 20 for SHA-1, 32 for SHA-256.
    uint8_t out[Size];
    EXPECT_EQ(context.finish(out), OK);
    return hex(out, Size);
}

TEST(CryptoCoreHash, DigestsMatchTheStandardVectorsInOneOrManyUpdates) {
    // At 56 bytes this text leaves no room in a 64-byte block for the padding byte and the 8-byte
    // length (56 + 1 + 8 = 65), so the hash has to process a second block.
    const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    struct Case {
        std::string text, md5, sha1, sha256;
    } const cases[] = {
            {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
             "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
            {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
             "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
            {two_blocks, "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
             "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case &c : cases) {
        for (size_t piece : {size_t(0), size_t(1), size_t(7)}) {
            // The extra parentheses keep the comma between the template arguments from being read
            // by the macro as a separator of its own arguments.
            EXPECT_EQ((digest<CryptoCore::MD5Context, 16>(c.text, piece)), c.md5) << c.text << " / " << piece;
            EXPECT_EQ((digest<CryptoCore::SHA1Context, 20>(c.text, piece)), c.sha1) << c.text << " / " << piece;
            EXPECT_EQ((digest<CryptoCore::SHA256Context, 32>(c.text, piece)), c.sha256) << c.text << " / " << piece;
        }
        const Bytes data = bytes_of(c.text);
        uint8_t out[16];
        // The one-shot function has to agree with the streaming context, for the empty text too,
        // where the length passed is 0.
        EXPECT_EQ(CryptoCore::md5(data.data(), data.size(), out), OK);
        EXPECT_EQ(hex(out, 16), c.md5);
    }
}

TEST(CryptoCoreAES, EcbBlocksMatchTheStandardExampleBothWays) {
    const Bytes plain = from_hex("00112233445566778899aabbccddeeff");
    struct Case {
        const char *key, *cipher;
    } const cases[] = {
            {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
            {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
            {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Case &c : cases) {
        const Bytes key = from_hex(c.key);
        CryptoCore::AESContext aes;
        uint8_t out[16];
        uint8_t back[16];
        // The key length is given in bits, so the three keys of 16, 24 and 32 bytes are passed as
        // 128, 192 and 256.
        ASSERT_EQ(aes.set_encrypt_key(key.data(), (int)key.size() * 8), OK) << c.key;
        ASSERT_EQ(aes.encrypt_ecb(plain.data(), out), OK);
        EXPECT_EQ(hex(out, 16), c.cipher);
        // Decryption gets its own key setup from the same key bytes, replacing the encryption
        // setup in this object. The block to decrypt is the one just produced, so back must equal
        // plain.
        ASSERT_EQ(aes.set_decrypt_key(key.data(), (int)key.size() * 8), OK);
        ASSERT_EQ(aes.decrypt_ecb(out, back), OK);
        EXPECT_EQ(hex(back, 16), hex(plain.data(), 16));
    }
    CryptoCore::AESContext aes;
    // 100 bits is not an AES key size and must be refused. The temporary vector lives until the
    // end of the full expression, so its pointer stays valid during the call.
    EXPECT_EQ(aes.set_encrypt_key(from_hex(cases[0].key).data(), 100), FAILED);
}

TEST(CryptoCoreAES, CbcChainsAcrossCallsAndRefusesPartialBlocks) {
    // The CBC example of the standard's recommendation for modes, first two blocks.
    const Bytes key = from_hex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes iv = from_hex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = from_hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const std::string cipher = "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2";

    CryptoCore::AESContext aes;
    ASSERT_EQ(aes.set_encrypt_key(key.data(), 128), OK);
    Bytes chain = iv;
    // The 0xAA fill makes a stray write visible: the refused and the empty call below must leave
    // all 32 bytes as they are.
    Bytes out(32, 0xAA);
    // 20 is not a multiple of 16. The call must fail before it encrypts the one whole block, as a
    // changed chain would spoil the stream that follows.
    EXPECT_EQ(aes.encrypt_cbc(20, chain.data(), plain.data(), out.data()), FAILED);
    EXPECT_EQ(chain, iv);
    EXPECT_EQ(out, Bytes(32, 0xAA));
    EXPECT_EQ(aes.encrypt_cbc(0, chain.data(), plain.data(), out.data()), OK);
    EXPECT_EQ(chain, iv);
    EXPECT_EQ(out, Bytes(32, 0xAA));

    // Two calls of one block each continue one stream.
    EXPECT_EQ(aes.encrypt_cbc(16, chain.data(), plain.data(), out.data()), OK);
    // chain now holds the first ciphertext block, left there by the call before. Passing iv again
    // would give a different second block.
    EXPECT_EQ(aes.encrypt_cbc(16, chain.data(), plain.data() + 16, out.data() + 16), OK);
    EXPECT_EQ(hex(out.data(), 32), cipher);
    // Hex digits from position 32 on are the second ciphertext block, the value that a third call
    // would chain on.
    EXPECT_EQ(hex(chain.data(), 16), cipher.substr(32));

    ASSERT_EQ(aes.set_decrypt_key(key.data(), 128), OK);
    // Encryption left its last block in chain, so the IV has to be restored before decrypting from
    // the beginning.
    chain = iv;
    Bytes back(32);
    EXPECT_EQ(aes.decrypt_cbc(32, chain.data(), out.data(), back.data()), OK);
    EXPECT_EQ(back, plain);
    EXPECT_EQ(hex(chain.data(), 16), cipher.substr(32));
}

// Three bytes become four characters, and a shorter last group is filled up with '='. "abcd" is
// one full group and one byte over: "YWJj" and "ZA==", 8 characters in all.
TEST(CryptoCoreBase64, EncodesWithPaddingToWholeGroups) {
    const struct {
        const char *text, *encoded;
    } cases[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"abcd", "YWJjZA=="}};
    for (const auto &c : cases) {
        const Bytes data = bytes_of(c.text);
        EXPECT_EQ(CryptoCore::b64_encode_to_string(data.data(), (int)data.size()), String(c.encoded)) << c.text;
    }
}

} // namespace
