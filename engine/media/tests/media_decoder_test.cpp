#include "engine/media/media_decoder.h"
#include "engine/media/media_error.h"
#include "engine/media/wav_length.h"
#include "engine/tests/media_gen/media_gen.h"
#include "tests/support/bytes_read.h"
#include "tests/support/crafted_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace kestrel::media;
using testgen::ClipSpec;
using testgen::EContainer;

namespace {

class MediaDecoder : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        av_log_set_level(AV_LOG_ERROR);
        s_folder = new std::string(testgen::makeTempFolder("clips"));
        testgen::writeClip(path("clip.mp4"), ClipSpec{});
        ClipSpec avi;
        avi.container = EContainer::Avi;
        testgen::writeClip(path("clip.avi"), avi);
        ClipSpec late;
        late.startTime = 1.4;
        testgen::writeClip(path("late.mp4"), late);
        ClipSpec turned;
        turned.rotation = 90;
        turned.seconds = 2;
        testgen::writeClip(path("turned.mp4"), turned);
        testgen::writeWav(path("tone.wav"), testgen::ToneSpec{});
        testgen::writeFullRangeGreyClip(path("fullrange.avi"), kGreyLevels, std::size(kGreyLevels));
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*s_folder);
        delete s_folder;
    }
    static std::string path(const std::string& name) { return *s_folder + "/" + name; }
    static std::string* s_folder;
    static constexpr int kGreyLevels[] = {255, 16, 128, 16};
};
std::string* MediaDecoder::s_folder = nullptr;

int codeAt(CVideoDecoder& decoder, CFramePool& pool, double* time = nullptr)
{
    CBgraFrame frame;
    if (!decoder.nextBgra(frame, pool))
        return -2;
    if (time)
        *time = frame.time;
    return testgen::readFrameCode(frame);
}

// Phase (radians) of a sine of known frequency in a block of samples.
double phaseOf(const std::vector<float>& mono, double frequency, int rate)
{
    double s = 0, c = 0;
    for (size_t n = 0; n < mono.size(); ++n) {
        const double w = 2 * M_PI * frequency * n / rate;
        s += mono[n] * std::sin(w);
        c += mono[n] * std::cos(w);
    }
    return std::atan2(c, s);
}

double wrapAngle(double a)
{
    return std::remainder(a, 2 * M_PI);
}

TEST_F(MediaDecoder, ExactSeekFindsFrame75InMp4AndAvi)
{
    for (const char* name : {"clip.mp4", "clip.avi"}) {
        SCOPED_TRACE(name);
        CVideoDecoder decoder(path(name));
        CFramePool pool;
        EXPECT_EQ(decoder.width(), 160);
        EXPECT_EQ(decoder.height(), 90);
        // AVI stores no presentation times; with B-frames the first picture comes one frame late, and media
        // time still starts with it.
        EXPECT_NEAR(decoder.origin(), 0.0, 0.041);
        double time = -1;
        EXPECT_EQ(codeAt(decoder, pool, &time), 0);
        EXPECT_NEAR(time, 0.0, 1e-6);
        decoder.seek(3.0);
        EXPECT_EQ(codeAt(decoder, pool, &time), 75);
        EXPECT_NEAR(time, 3.0, 1e-3);
        EXPECT_EQ(codeAt(decoder, pool), 76); // decoding goes on from there
        decoder.seek(1.03);                   // backwards, between two frames: the one shown then
        EXPECT_EQ(codeAt(decoder, pool), 25);
        decoder.seek(9.96);
        EXPECT_EQ(codeAt(decoder, pool), 249);
        EXPECT_EQ(codeAt(decoder, pool), -2); // the end
        decoder.seek(0.0);
        EXPECT_EQ(codeAt(decoder, pool), 0);
    }
}

TEST_F(MediaDecoder, LateStartCountsFromTheFirstFrameAndKeepsSoundInPhase)
{
    CVideoDecoder video(path("late.mp4"));
    CFramePool pool;
    EXPECT_NEAR(video.origin(), 1.4, 1e-3);
    EXPECT_EQ(codeAt(video, pool), 0);
    video.seek(3.0);
    double time = 0;
    EXPECT_EQ(codeAt(video, pool, &time), 75);
    EXPECT_NEAR(time, 3.0, 1e-3);

    CAudioDecoder audio(path("late.mp4"));
    EXPECT_NEAR(audio.origin(), video.origin(), 1e-9);
    audio.seek(3.0);
    const int rate = audio.sampleRate();
    const int channels = audio.channels();
    std::vector<float> interleaved(size_t(2048) * channels), mono(2048);
    ASSERT_EQ(audio.read(interleaved.data(), 2048), 2048);
    double peak = 0;
    for (int i = 0; i < 2048; ++i) {
        mono[i] = interleaved[size_t(i) * channels];
        peak = std::max(peak, std::abs(double(mono[i])));
    }
    EXPECT_GT(peak, 0.4);
    // The sine started with the first frame, so at media time 3 it is at phase 2 pi f 3.
    const double expected = wrapAngle(2 * M_PI * 440.0 * 3.0);
    const double oneSample = 2 * M_PI * 440.0 / rate;
    EXPECT_LT(std::abs(wrapAngle(phaseOf(mono, 440.0, rate) - expected)), 2 * oneSample);
}

TEST_F(MediaDecoder, DisplayMatrixTurnsThePictureUpright)
{
    CVideoDecoder decoder(path("turned.mp4"));
    EXPECT_EQ(decoder.quarterTurns(), 1);
    EXPECT_EQ(decoder.width(), 90);
    EXPECT_EQ(decoder.height(), 160);
    CFramePool pool;
    decoder.seek(1.0);
    CBgraFrame frame;
    ASSERT_TRUE(decoder.nextBgra(frame, pool));
    EXPECT_EQ(frame.width(), 90);
    EXPECT_EQ(frame.height(), 160);
    EXPECT_EQ(testgen::readFrameCode(frame), -1); // as displayed, the code runs down the right edge
    // Turning it back by a quarter to the left gives the stored picture.
    EXPECT_EQ(testgen::readFrameCode(orientFrame(frame, 8)), 25);
}

// Full-range pictures keep their levels in BGRA: limited-range rules would lift 16 to 0 and 128 to 130. The size
// changes half way, so a new scaling context must get the picture's range too.
TEST_F(MediaDecoder, FullRangeGreyKeepsItsLevelsInBgra)
{
    {
        CVideoDecoder raw(path("fullrange.avi"));
        double time = 0;
        for (int level : kGreyLevels) {
            const AVFrame* f = raw.nextRaw(&time);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->format, AV_PIX_FMT_YUVJ420P);
            int lo = 255, hi = 0;
            for (int y = 0; y < f->height; ++y)
                for (int x = 0; x < f->width; ++x) {
                    lo = std::min<int>(lo, f->data[0][y * f->linesize[0] + x]);
                    hi = std::max<int>(hi, f->data[0][y * f->linesize[0] + x]);
                }
            EXPECT_EQ(lo, level) << "the fixture";
            EXPECT_EQ(hi, level) << "the fixture";
        }
    }
    CVideoDecoder decoder(path("fullrange.avi"));
    CFramePool pool;
    const int sizes[] = {0, 0, 48, 48};
    for (size_t n = 0; n < std::size(kGreyLevels); ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        CBgraFrame frame;
        ASSERT_TRUE(decoder.nextBgra(frame, pool, sizes[n], sizes[n]));
        ASSERT_EQ(frame.width(), sizes[n] ? sizes[n] : 64);
        int low = 255, high = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const uint32_t p = frame.pixel(x, y);
                ASSERT_EQ(p >> 24, 0xFFu);
                for (int shift : {0, 8, 16}) {
                    low = std::min(low, static_cast<int>((p >> shift) & 0xFF));
                    high = std::max(high, static_cast<int>((p >> shift) & 0xFF));
                }
            }
        EXPECT_NEAR(low, kGreyLevels[n], 1);
        EXPECT_NEAR(high, kGreyLevels[n], 1);
    }
}

TEST_F(MediaDecoder, AudioSeekIsExactToTheSample)
{
    CAudioDecoder audio(path("tone.wav"));
    const testgen::ToneSpec tone;
    EXPECT_EQ(audio.sampleRate(), tone.rate);
    EXPECT_EQ(audio.channels(), 2);
    for (double t : {1.5, 0.25, 2.4999}) {
        audio.seek(t);
        std::vector<float> block(64 * 2);
        ASSERT_EQ(audio.read(block.data(), 64), 64);
        const int64_t index = std::llround(t * tone.rate);
        int bestShift = 99;
        for (int shift = -3; shift <= 3; ++shift) {
            bool match = true;
            for (int i = 0; i < 64 && match; ++i)
                match = std::abs(block[size_t(i) * 2] - testgen::toneSample(tone, index + shift + i)) < 1e-3f;
            if (match && std::abs(shift) < std::abs(bestShift))
                bestShift = shift;
        }
        EXPECT_LE(std::abs(bestShift), 1) << "seek to " << t;
    }
    // Reading runs to the end of the file and stops there.
    audio.seek(2.99);
    std::vector<float> rest(48000 * 2);
    EXPECT_EQ(audio.read(rest.data(), 48000), 480);
    EXPECT_EQ(audio.read(rest.data(), 10), 0);
}

TEST_F(MediaDecoder, Mp3WithoutHeaderDecodesAndFilesWithoutStreamsFail)
{
    const std::string mp3 = path("vbr.mp3");
    testgen::writeMp3(mp3, testgen::ToneSpec{44100, 2, 440.0, 0.5, 2.0}, true, false);
    CAudioDecoder audio(mp3);
    EXPECT_EQ(audio.sampleRate(), 44100);
    std::vector<float> all(size_t(44100) * 2 * 3);
    const int frames = audio.read(all.data(), 44100 * 3);
    EXPECT_NEAR(frames, 88200, 2400); // the encoder's delay and padding stay in a headerless file
    EXPECT_THROW(CVideoDecoder{mp3}, CMediaError);
    EXPECT_THROW(CAudioDecoder{path("missing.mp4")}, CMediaError);
}

// A recording grown past 4 GiB as a plain RIFF keeps sizes that cannot tell its length: its data chunk declares
// somewhat less than 4 GiB, or its size wrapped round. Its sound is read to the file's end, at once (the samples past
// the declared size are not walked for chunks), and a seek finds the sample of its time there. Ten hours of 16-bit
// stereo, sparse: silence, but for a tenth of a second at nine hours, past 4 GiB.
TEST_F(MediaDecoder, ARecordingPastFourGigabytesIsReadToItsEnd)
{
    constexpr uint64_t second = 44100 * 4;
    constexpr uint64_t fileBytes = 44 + 36000 * second;
    for (const uint32_t dataSize : {0xFFFFFF9Bu, uint32_t(fileBytes - 44)}) {
        SCOPED_TRACE(dataSize);
        const std::string wav = path("ten-hours.wav");
        testgen::writeRecording(wav,
                                {.riffSize = testgen::kUnwrittenSize, .dataSize = dataSize, .fileBytes = fileBytes});
        {
            // Left 0.5, right -0.25.
            std::string marked;
            for (uint64_t i = 0; i < second / 10 / 4; ++i)
                marked += std::string("\x00\x40\x00\xE0", 4);
            std::fstream file(wav, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(std::streamoff(44 + 9 * 3600 * second));
            file.write(marked.data(), std::streamsize(marked.size()));
        }
        CAudioDecoder audio(wav);
        EXPECT_EQ(audio.sampleRate(), 44100);
        EXPECT_EQ(audio.channels(), 2);
        std::vector<float> block(2 * 100);
        audio.seek(9 * 3600 + 0.05);
        ASSERT_EQ(audio.read(block.data(), 100), 100);
        EXPECT_FLOAT_EQ(block[0], 0.5f);
        EXPECT_FLOAT_EQ(block[199], -0.25f);
        audio.seek(9 * 3600 - 0.01);
        ASSERT_EQ(audio.read(block.data(), 100), 100);
        EXPECT_FLOAT_EQ(block[0], 0.0f) << "silence before the mark";
        // The last half second, and then the end.
        audio.seek(36000 - 0.5);
        std::vector<float> rest(2 * 44100);
        EXPECT_EQ(audio.read(rest.data(), 44100), 22050);
        EXPECT_EQ(audio.read(rest.data(), 10), 0);
        std::filesystem::remove(wav);
    }
}

// A recording cut short in a file made gigabytes long before it (sparse zeros): its sound is what its data chunk
// declares, a chunk after the samples is still read, and the sound ends there at once (the zeros are not walked for
// further chunks, neither at the open nor at the sound's end). Sizes never written still stand for the file's end.
TEST_F(MediaDecoder, AWavsSoundIsWhatItsChunksHold)
{
    constexpr uint64_t second = 44100 * 4;
    constexpr uint64_t preallocated = 3'700'000'000;
    constexpr uint32_t unwritten = testgen::kUnwrittenSize;
    const std::string titled("LIST\x12\0\0\0INFOINAM\x06\0\0\0Sunday", 26);
    // A list of texts, and a broadcast chunk the demuxer reads into memory whole, claiming gigabytes of the zeros.
    const std::string longTexts("LIST\0\0\x90\xD6INFO", 12);
    const std::string longBroadcast("bext\0\x94\x35\x77", 8);
    struct Case
    {
        const char* name;
        testgen::RecordingSpec wav;
        int frames;
        bool title;
    };
    const Case cases[] = {
        {"a chunk after the samples",
         {.riffSize = uint32_t(36 + second + titled.size()), .dataSize = second, .dataBytes = second, .after = titled},
         44100,
         true},
        {"zeros after that chunk",
         {.riffSize = uint32_t(36 + second + titled.size()),
          .dataSize = second,
          .dataBytes = second,
          .after = titled,
          .fileBytes = preallocated},
         44100,
         true},
        {"RF64, zeros after its chunk",
         {.riff = "RF64",
          .riffSize = unwritten,
          .ds64DataSize = second,
          .dataSize = unwritten,
          .dataBytes = second,
          .after = titled,
          .fileBytes = preallocated},
         44100,
         true},
        {"texts gigabytes long after the samples",
         {.riffSize = unwritten,
          .dataSize = second,
          .dataBytes = second,
          .after = longTexts,
          .fileBytes = preallocated},
         44100,
         false},
        {"a broadcast chunk of 2 GB after the samples",
         {.riffSize = unwritten,
          .dataSize = second,
          .dataBytes = second,
          .after = longBroadcast,
          .fileBytes = preallocated},
         44100,
         false},
        {"sizes never written",
         {.riffSize = unwritten, .dataSize = unwritten, .dataBytes = 3 * second / 2},
         66150,
         false},
        {"sizes left at 0", {.riffSize = 0, .dataSize = 0, .dataBytes = 3 * second / 2}, 66150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = path("recording.wav");
        testgen::writeRecording(wav, c.wav);
        const int64_t readBefore = testsupport::bytesReadByThisProcess();
        CAudioDecoder audio(openMediaInput(wav), wav);
        const AVDictionaryEntry* title = av_dict_get(audio.format()->metadata, "title", nullptr, 0);
        EXPECT_EQ(title ? title->value : "", std::string(c.title ? "Sunday" : ""));
        std::vector<float> block(2 * 4096);
        int frames = 0;
        for (int got; (got = audio.read(block.data(), 4096)) > 0;)
            frames += got;
        EXPECT_EQ(frames, c.frames);
        EXPECT_LT(testsupport::bytesReadByThisProcess() - readBefore, 16 << 20);
        std::filesystem::remove(wav);
    }
    // Zeros where its data chunk would begin: no sound, told at once.
    const std::string wav = path("no-data.wav");
    testgen::writeRecording(wav, {.riffSize = unwritten, .dataSize = second, .fileBytes = preallocated});
    std::fstream(wav, std::ios::in | std::ios::out | std::ios::binary).seekp(36).write(std::string(8, '\0').data(), 8);
    const int64_t readBefore = testsupport::bytesReadByThisProcess();
    EXPECT_THROW(CAudioDecoder{wav}, CMediaError);
    // The demuxer steps through zeros slowly: a megabyte of them is far more than the header it may walk.
    EXPECT_LT(testsupport::bytesReadByThisProcess() - readBefore, 1 << 20);
    std::filesystem::remove(wav);
}

// The chunks before a WAV's samples are walked by their sizes, their bodies skipped unread: a million empty chunks, or
// a list of texts two gigabytes long (sparse zeros the demuxer would walk eight bytes at a time), still open at once as
// the sound the data chunk holds, to its end and no further. An odd-sized chunk is followed by its pad byte.
TEST_F(MediaDecoder, TheSamplesArePastAnyChunksBeforeThem)
{
    constexpr uint64_t second = 44100 * 4;
    std::string junk;
    for (int i = 0; i < 1'000'000; ++i)
        junk += std::string("JUNK\0\0\0\0", 8);
    const std::string titled("LIST\x12\0\0\0INFOINAM\x06\0\0\0Sunday", 26);
    // Read one byte short, the second chunk's header gives a size that lands in the (silent) samples.
    const std::string odd("JUNK\x03\0\0\0abc\0JUNK\x04\0\0\0wxyz", 24);
    struct Case
    {
        const char* name;
        std::string before;
        uint64_t zeros;
    };
    const Case cases[] = {
        {"a million empty chunks", junk, 0},
        {"texts of 2 GiB", std::string("LIST\xFC\xFF\xFF\x7FINFO", 12), 0x7FFFFFFCull - 4},
        {"texts of 2 GiB, the list's name in lower case", std::string("list\xFC\xFF\xFF\x7FINFO", 12),
         0x7FFFFFFCull - 4},
        {"chunks of an odd size", odd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = path("chunks-before.wav");
        // A chunk after the samples, which is no sound.
        testgen::writeRecording(wav, {.riffSize = testgen::kUnwrittenSize,
                                      .dataSize = second,
                                      .dataBytes = second,
                                      .before = c.before,
                                      .beforeZeros = c.zeros,
                                      .after = titled});
        const std::optional<WavLength> length = readWavLength(wav);
        ASSERT_TRUE(length);
        EXPECT_DOUBLE_EQ(length->seconds, 1.0);
        const int64_t readBefore = testsupport::bytesReadByThisProcess();
        CAudioDecoder audio(wav);
        std::vector<float> block(2 * 4096);
        int frames = 0;
        for (int got; (got = audio.read(block.data(), 4096)) > 0;)
            frames += got;
        EXPECT_EQ(frames, 44100);
        EXPECT_LT(testsupport::bytesReadByThisProcess() - readBefore, 32 << 20);
        std::filesystem::remove(wav);
    }
}

// A list of texts (LIST INFO) of these texts, each named by its four letters.
std::string infoList(const std::vector<std::pair<std::string, std::string>>& texts)
{
    std::string body = "INFO";
    for (const auto& [code, text] : texts) {
        const uint32_t size = uint32_t(text.size() + 1);
        body += code + std::string{char(size), char(size >> 8), char(size >> 16), char(size >> 24)} + text + '\0';
        if (size & 1)
            body += '\0';
    }
    const uint32_t size = uint32_t(body.size());
    return "LIST" + std::string{char(size), char(size >> 8), char(size >> 16), char(size >> 24)} + body;
}

// A file's sound as a player hears it: all its samples, and the texts it shows beside them.
struct Heard
{
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    std::map<std::string, std::string> tags;
};

Heard hear(const std::string& path)
{
    CAudioDecoder audio(openMediaInput(path), path);
    Heard heard{audio.sampleRate(), audio.channels(), {}, {}};
    for (const AVDictionaryEntry* e = nullptr;
         (e = av_dict_get(audio.format()->metadata, "", e, AV_DICT_IGNORE_SUFFIX));)
        heard.tags[e->key] = e->value;
    std::vector<float> block(size_t(4096) * heard.channels);
    for (int got; (got = audio.read(block.data(), 4096)) > 0;)
        heard.samples.insert(heard.samples.end(), block.begin(), block.begin() + ptrdiff_t(got) * heard.channels);
    return heard;
}

// Ten seconds of sound of any coding a WAV holds, behind chunks the demuxer would walk a long way through (a list of
// texts of 2 GiB of sparse zeros, read eight bytes at a time, or a million empty chunks, sought past one by one), play
// as the same file's without them, at once: the same samples, and the same texts of its list of texts, whether that
// is before the samples or after them.
TEST_F(MediaDecoder, SoundOfAnyCodingBehindChunksTooLongToWalkPlaysWithItsTexts)
{
    const std::string texts =
        infoList({{"INAM", "Sunday"}, {"IART", "The Quartet"}, {"ICMT", "take 2"}, {"IXYZ", "x"}});
    std::string junk;
    for (int i = 0; i < 1'000'000; ++i)
        junk += std::string("JUNK\0\0\0\0", 8);
    struct Coding
    {
        const char* encoder;
        testgen::ToneSpec tone;
        int slack; // samples of one coded frame (MP3: two, its coder's delay and padding stay in a WAV)
    };
    const Coding codings[] = {
        {"pcm_s16le", {44100, 2, 440.0, 0.5, 10.0}, 1},         {"adpcm_ima_wav", {44100, 2, 440.0, 0.5, 10.0}, 2041},
        {"adpcm_ms", {44100, 2, 440.0, 0.5, 10.0}, 2036},       {"libgsm_ms", {8000, 1, 440.0, 0.5, 10.0}, 320},
        {"libmp3lame", {44100, 2, 440.0, 0.5, 10.0}, 2 * 1152},
    };
    struct Shape
    {
        const char* name;
        testgen::WavChunks chunks;
    };
    const Shape shapes[] = {
        {"texts of 2 GiB before the samples, a list of texts after them",
         {std::string("LIST\xFC\xFF\xFF\x7FINFO", 12), 0x7FFFFFFCull - 4, texts}},
        {"a list of texts and a million empty chunks before the samples", {texts + junk, 0, {}}},
    };
    for (const Coding& coding : codings) {
        SCOPED_TRACE(coding.encoder);
        const std::string plain = path("plain.wav");
        testgen::writeCodedWav(plain, coding.tone, coding.encoder, {{}, 0, texts});
        const Heard expected = hear(plain);
        ASSERT_EQ(expected.rate, coding.tone.rate) << "the fixture";
        EXPECT_NEAR(double(expected.samples.size() / coding.tone.channels), 10.0 * coding.tone.rate, coding.slack)
            << "the fixture";
        EXPECT_EQ(expected.tags.count("title") ? expected.tags.at("title") : "", "Sunday") << "the fixture";
        std::filesystem::remove(plain);
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(shape.name);
            const std::string wav = path("behind.wav");
            testgen::writeCodedWav(wav, coding.tone, coding.encoder, shape.chunks);
            const int64_t readBefore = testsupport::bytesReadByThisProcess();
            Heard heard;
            EXPECT_NO_THROW(heard = hear(wav));
            EXPECT_LT(testsupport::bytesReadByThisProcess() - readBefore, 32 << 20);
            EXPECT_EQ(heard.rate, coding.tone.rate);
            EXPECT_EQ(heard.channels, coding.tone.channels);
            EXPECT_NEAR(double(heard.samples.size() / coding.tone.channels), 10.0 * coding.tone.rate, coding.slack);
            EXPECT_EQ(heard.samples.size(), expected.samples.size());
            EXPECT_TRUE(heard.samples == expected.samples);
            EXPECT_EQ(heard.tags["title"], "Sunday");
            EXPECT_EQ(heard.tags["artist"], "The Quartet");
            EXPECT_EQ(heard.tags, expected.tags);
            std::filesystem::remove(wav);
        }
    }
}

// A PNG of 16000 x 16000 pixels (just within the decoding library's own limit): refused by the probe and the
// decoder before the picture is allocated.
TEST_F(MediaDecoder, PicturesBeyondThePixelBudgetAreRefusedInLittleMemory)
{
    testsupport::writeBytes(path("square.png"), testsupport::blackPng(16000, 16000, 6));
    const auto decodeFirst = [] {
        CVideoDecoder decoder(path("square.png"));
        CFramePool pool(1);
        CBgraFrame frame;
        if (!decoder.nextBgra(frame, pool))
            throw CMediaError("no picture");
    };
    EXPECT_THROW(decodeFirst(), CMediaError);
    const long grown = testsupport::peakMemoryGrowthKiB(decodeFirst);
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, 100 * 1024);
}

// A FIFO or a device named like music or a clip is refused at once: an ordinary open of the FIFO would wait for a
// writer for ever (the alarm ends the test program instead). Regular files open as before, through their
// descriptor.
TEST_F(MediaDecoder, AFifoOrADeviceIsRefusedAtOnce)
{
    const std::string fifo = path("fifo.mp3"), zero = path("zero.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    ::alarm(60);
    for (const std::string& file : {fifo, zero}) {
        SCOPED_TRACE(file);
        EXPECT_THROW(CAudioDecoder{file}, CMediaError);
        EXPECT_THROW(CVideoDecoder{file}, CMediaError);
        EXPECT_THROW(probeMediaOrigin(file), CMediaError);
    }
    ::alarm(0);
    EXPECT_EQ(CAudioDecoder(path("tone.wav")).sampleRate(), testgen::ToneSpec{}.rate);
}

// Every file is opened within a time limit, which ends a demuxer that would read on and on; once opened, a decoder
// reads the file at the pace it is played, however long that takes.
TEST_F(MediaDecoder, OpeningAFileHasATimeLimitAndReadingItNone)
{
    using namespace std::chrono_literals;
    AVFormatContext* raw = nullptr;
    EXPECT_EQ(openFormatInput(&raw, path("clip.mp4"), CInputWatch::Plan{0ms, {}, 0}), AVERROR_EXIT);
    EXPECT_THROW(openMediaInput(path("clip.mp4"), 0ms), CMediaError);

    AvInputPtr opened = openMediaInput(path("clip.mp4"), 300ms);
    ASSERT_TRUE(CInputWatch::of(opened.get()));
    std::this_thread::sleep_for(400ms);
    CVideoDecoder decoder(std::move(opened), path("clip.mp4"));
    CFramePool pool(2);
    int frames = 0;
    while (codeAt(decoder, pool) >= 0)
        ++frames;
    EXPECT_EQ(frames, int(ClipSpec{}.seconds * ClipSpec{}.fps));
}

} // namespace
