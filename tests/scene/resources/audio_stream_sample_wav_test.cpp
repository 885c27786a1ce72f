/*
 * Saves samples built from raw bytes with save_to_wav, reads the files back and compares them with
 * the expected bytes. The fixture's helpers cover both ends: one turns a byte list into a stream,
 * the others load a file and pick numbers or tags out of it at fixed offsets. Successful saves are
 * expected to give a 44-byte header followed by the sample data, so the tests look for data from
 * offset 44 on. Refused saves are judged by the returned error and by what ReportCounter
 * collected.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "scene/resources/audio_stream_sample.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

class AudioStreamSampleWavTest : public ResourceFilesTest {
protected:
    // No test touches this directly; as a member it lives as long as the fixture, which is built
    // anew for each test.
    AudioTestRig rig;

    // The bytes go in unchanged, so for 8-bit formats 0x80 stands for -128. The resize is checked
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    Ref<AudioStreamSample> sample(AudioStreamSample::Format p_format, bool p_stereo, int p_rate,
                                  const std::vector<uint8_t> &p_bytes) {
        Ref<AudioStreamSample> s;
        s.instance();
        s->set_format(p_format);
        s->set_stereo(p_stereo);
        s->set_mix_rate(p_rate);
        PoolVector<uint8_t> data;
        EXPECT_EQ(data.resize(int(p_bytes.size())), OK);
        for (size_t i = 0; i < p_bytes.size(); i++) {
            data.set(int(i), p_bytes[i]);
        }
        s->set_data(data);
        return s;
    }
    // A file that cannot be opened yields an empty vector, not a failure; RefusedSaves relies on
    // this. Binary mode keeps the platform from translating line-end bytes.
    std::vector<uint8_t> read(const String &p_path) {
        std::ifstream in(p_path.utf8().get_data(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Little-endian, with no bounds check, so callers test the file size first. The top byte is
    // made unsigned before the shift because 0x80 or more shifted by 24 would not fit a signed
    // int.
    static uint32_t u32(const std::vector<uint8_t> &p, int at) {
        return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | uint32_t(p[at + 3]) << 24;
    }
    static uint32_t u16(const std::vector<uint8_t> &p, int at) { return p[at] | p[at + 1] << 8; }
    static std::string tag(const std::vector<uint8_t> &p, int at) { return std::string(p.begin() + at, p.begin() + at + 4); }
};

TEST_F(AudioStreamSampleWavTest, HeaderFieldsByFormat) {
    struct Case {
        AudioStreamSample::Format format;
        bool stereo;
        int rate;
        int bytes;
        // Frame bytes are channels * bits / 8, and bytes per second are that times the rate: 48000
        // * 4 = 192000 for 16-bit stereo.
        uint32_t channels, bytes_per_second, frame_bytes, bits;
    };
    const Case cases[] = {
        {AudioStreamSample::FORMAT_16_BITS, false, 22050, 1000, 1, 44100, 2, 16},
        {AudioStreamSample::FORMAT_8_BITS, true, 11025, 10, 2, 22050, 2, 8},
        {AudioStreamSample::FORMAT_16_BITS, true, 48000, 8, 2, 192000, 4, 16},
    };
    int n = 0;
    for (const Case &c : cases) {
        const String file = path((std::to_string(n++) + ".wav").c_str());
        EXPECT_EQ(sample(c.format, c.stereo, c.rate, std::vector<uint8_t>(c.bytes, 1))->save_to_wav(file), OK);
        const std::vector<uint8_t> out = read(file);
        // Fatal on mismatch, since the reads below index up to byte 43.
        ASSERT_EQ(out.size(), size_t(44 + c.bytes));
        EXPECT_EQ(tag(out, 0), "RIFF");
        // The RIFF size leaves out its own tag and size field, 8 bytes in all: 1000 data bytes
        // give 1036 in a file of 1044.
        EXPECT_EQ(u32(out, 4), uint32_t(c.bytes + 36));
        EXPECT_EQ(tag(out, 8), "WAVE");
        EXPECT_EQ(tag(out, 12), "fmt ");
        EXPECT_EQ(u32(out, 16), 16u);
        // Format code 1 is uncompressed PCM.
        EXPECT_EQ(u16(out, 20), 1u);
        EXPECT_EQ(u16(out, 22), c.channels);
        EXPECT_EQ(u32(out, 24), uint32_t(c.rate));
        EXPECT_EQ(u32(out, 28), c.bytes_per_second);
        EXPECT_EQ(u16(out, 32), c.frame_bytes);
        EXPECT_EQ(u16(out, 34), c.bits);
        EXPECT_EQ(tag(out, 36), "data");
        EXPECT_EQ(u32(out, 40), uint32_t(c.bytes));
    }
}

TEST_F(AudioStreamSampleWavTest, SamplesAsWavStoresThem) {
    // 8-bit: signed in the stream, unsigned in the file.
    const String eight = path("eight.wav");
    ASSERT_EQ(sample(AudioStreamSample::FORMAT_8_BITS, false, 44100, {0x80, 0x00, 0x7F, 0xFF})->save_to_wav(eight), OK);
    const std::vector<uint8_t> e = read(eight);
    // Each byte is shifted by 128 modulo 256: -128 becomes 0, 0 becomes 128, 127 becomes 255 and
    // -1 becomes 127.
    EXPECT_EQ(std::vector<uint8_t>(e.begin() + 44, e.end()), (std::vector<uint8_t>{0, 128, 255, 127}));

    // 16-bit: the bytes as stored; an odd last byte is no sample and is not counted.
    const String sixteen = path("sixteen.wav");
    ASSERT_EQ(sample(AudioStreamSample::FORMAT_16_BITS, false, 44100, {0x34, 0x12, 0xFF, 0x80, 0x55})->save_to_wav(sixteen), OK);
    const std::vector<uint8_t> s = read(sixteen);
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + 44, s.end()), (std::vector<uint8_t>{0x34, 0x12, 0xFF, 0x80}));
    EXPECT_EQ(u32(s, 40), 4u);
    EXPECT_EQ(u32(s, 4), 40u);

    // No data: the header alone.
    Ref<AudioStreamSample> empty;
    empty.instance();
    const String none = path("none.wav");
    ASSERT_EQ(empty->save_to_wav(none), OK);
    const std::vector<uint8_t> z = read(none);
    ASSERT_EQ(z.size(), 44u);
    EXPECT_EQ(u32(z, 4), 36u);
    EXPECT_EQ(u32(z, 40), 0u);
}

TEST_F(AudioStreamSampleWavTest, TheExtensionIsAppendedUnlessThePathEndsInIt) {
    Ref<AudioStreamSample> s = sample(AudioStreamSample::FORMAT_8_BITS, false, 8000, {1, 2});
    const std::string base = dir + "/";
    struct Case {
        const char *given, *written;
    };
    // The match is case-sensitive, so "d.WAV" still gets a suffix, and another extension is kept
    // rather than replaced.
    const Case cases[] = {{"a.wav", "a.wav"}, {"b", "b.wav"}, {"c.ogg", "c.ogg.wav"}, {"d.WAV", "d.WAV.wav"}};
    for (const Case &c : cases) {
        const String written = path(c.written);
        EXPECT_EQ(s->save_to_wav(String((base + c.given).c_str())), OK) << c.given;
        // 44 header bytes plus 2 samples. A file written under another name would read as size 0
        // here.
        EXPECT_EQ(read(written).size(), 46u) << c.given;
    }
}

TEST_F(AudioStreamSampleWavTest, RefusedSaves) {
    ReportCounter reports;
    Ref<AudioStreamSample> adpcm = sample(AudioStreamSample::FORMAT_IMA_ADPCM, false, 44100, {1, 2});
    const String file = path("adpcm.wav");
    EXPECT_EQ(adpcm->save_to_wav(file), ERR_UNAVAILABLE);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].error, "Saving IMA_ADPC samples are not supported yet");
    EXPECT_EQ(reports.reports()[0].function, "save_to_wav");
    // The refusal is reported as a warning even though the call returns an error code.
    EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_WARNING);
    EXPECT_TRUE(read(file).empty());

    Ref<AudioStreamSample> pcm = sample(AudioStreamSample::FORMAT_8_BITS, false, 44100, {1});
    EXPECT_EQ(pcm->save_to_wav(String((dir + "/missing/x.wav").c_str())), ERR_FILE_CANT_WRITE);
    bool found = false;
    // The same counter spans both saves, so the ADPCM warning is still in the list; the search
    // accepts the message at any position.
    for (const auto &r : reports.reports()) {
        found = found || r.error == "Condition \"!file\" is true. Returned: ERR_FILE_CANT_WRITE";
    }
    EXPECT_TRUE(found);
}

} // namespace
