/*
 * Tests the audio output device, its sinks, its error type and the system object that offers
 * devices. The first tests put a CAudioOutDevice on a CFakeSink and play both application and
 * playback thread: addToBuffer() queues bytes, fillBuffers() hands blocks to the sink, and the
 * sink's play() stands for time passing. What the sink was given and what it played is then
 * compared with the input. Later tests use the null sink on a clock turned by hand, the ALSA sink,
 * and the devices that LUMETTA_AUDIO_DEVICE selects. A device has to be open before it takes sound
 * or tells a position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/object/services.h"
#include "framework/platform/audio_system.h"

namespace {

using peru::P;
using peru::String;
using peru::media::CAudioFormat;
using peru::media::win32::CAudioOutDevice;
using peru::media::win32::CWaveDeviceError;

// The position test below expects two blocks to last 4096 frames of 4 bytes, which makes a block
// 8192 bytes or 2048 frames.
constexpr std::int32_t kBlock = CAudioOutDevice::kBlockBytes;

// A sink whose clock the test turns by hand: it plays only the frames it is told to, and keeps
// what it was given and what it played for inspection.
class CFakeSink : public peru::media::win32::CAudioSink
{
public:
    // With true the device can halt the sink and keep its queue; with false it has to drop() the
    // queue and write it again on resume. Tests pick the value to reach one path or the other.
    explicit CFakeSink(bool pausable) : m_pausable(pausable) {}

    void open(const CAudioFormat& format, std::int32_t periodBytes, std::int32_t periods) override
    {
        // The sink's interface counts in frames while the vectors here hold bytes; frameBytes
        // converts between the two. For the CD format it is 4, two channels of 16 bits.
        frameBytes = format.getFrameBytes();
        capacity = static_cast<std::int64_t>(periodBytes) * periods / frameBytes;
        // Only the queue and the pause start afresh. writes, played and the counters run on
        // through a close and a reopen, so a test that opens twice sees the sum of both streams.
        queued.clear();
        paused = false;
        ++opened;
    }
    void close() override { ++closed; }
    // Room shrinks with what is queued and comes back only through play() or drop(), so a device
    // that heeds it stalls until the test lets time pass.
    std::int64_t getWritableFrames() override { return capacity - getDelayFrames(); }
    void write(const void* data, std::int64_t frames) override
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        // One entry per call, so the number of entries tells how many pieces the device handed
        // over and each entry shows where a piece began and ended.
        writes.emplace_back(bytes, bytes + frames * frameBytes);
        queued.insert(queued.end(), bytes, bytes + frames * frameBytes);
    }
    // Frames written but not yet played. The interface offers no position of its own, so the
    // device has to work it out from this and what it wrote.
    std::int64_t getDelayFrames() override { return static_cast<std::int64_t>(queued.size()) / frameBytes; }
    bool canPause() override { return m_pausable; }
    int setPaused(bool value) override
    {
        paused = value;
        return 0;
    }
    int drop() override
    {
        // Dropped bytes never reach played, which is how a test can tell sound that was thrown
        // away from sound that was heard. The pause ends too, so a later write would play.
        queued.clear();
        paused = false;
        ++drops;
        return 0;
    }

    // Moves the clock on by this many frames' worth of time.
    void play(std::int64_t frames)
    {
        // A paused sink lets the time go by without playing, so the delay and with it the device's
        // position stand still.
        if (paused)
            return;
        // Asking for more than is queued plays what there is: with 3096 frames left, play(4096)
        // moves 3096. Tests use this to drain the sink with any number that is large enough.
        const auto bytes = static_cast<std::size_t>(std::min(frames, getDelayFrames()) * frameBytes);
        played.insert(played.end(), queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(bytes));
        queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(bytes));
    }

    std::int32_t frameBytes = 1;
    std::int64_t capacity = 0;
    std::vector<std::vector<unsigned char>> writes;
    std::vector<unsigned char> queued;
    std::vector<unsigned char> played;
    bool paused = false;
    int opened = 0;
    int closed = 0;
    int drops = 0;

private:
    bool m_pausable;
};

struct FakeDevice
{
    // The test keeps its own reference to the sink that the device writes to, so that it can turn
    // the clock and look at the vectors.
    P<CFakeSink> sink;
    P<CAudioOutDevice> device;
};

FakeDevice fakeDevice(bool pausable = true, std::uint32_t formatBits = 0xFFF, const char* name = "fake")
{
    FakeDevice fake{peru::adoptPtr(new CFakeSink(pausable)), nullptr};
    // Tests on this device call fillBuffers() themselves, so a pass happens at a known point and
    // the counts they expect are exact. The formats come from formatBits, one bit for one
    // combination of rate, sample size and channels.
    fake.device = peru::adoptPtr(
        new CAudioOutDevice(0, String(name), peru::media::win32::formatsFromWaveBits(formatBits), 7, fake.sink, false));
    return fake;
}

P<CAudioFormat> cdFormat()
{
    // 16 bits on 2 channels make frames of 4 bytes, which is why the tests divide byte counts by 4
    // and then by 44100 to get seconds.
    return peru::adoptPtr(new CAudioFormat(44100, 16, 2));
}

// Bytes numbered so that a lost, doubled or reordered byte shows.
std::vector<unsigned char> numbered(std::size_t count, unsigned seed = 0)
{
    // i * 7 alone repeats after 256 bytes, which would make all blocks alike, 8192 being a
    // multiple of 256. The term i / 251 shifts the pattern: byte 0 is 0, while byte 8192, the
    // first of the second block, is 32. Two swapped blocks therefore differ from the input.
    std::vector<unsigned char> data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<unsigned char>((i * 7 + i / 251 + seed) & 0xFF);
    return data;
}

TEST(AudioOutDevice, OnlyWholeBlocksAreWritten)
{
    FakeDevice fake = fakeDevice();
    fake.device->open(cdFormat());
    const std::vector<unsigned char> data = numbered(kBlock);
    // One byte short of a block, followed by a single pass. Further passes with nothing new would
    // let the short piece out, as the next test shows.
    fake.device->addToBuffer(data.data(), kBlock - 1);
    fake.device->fillBuffers();
    EXPECT_TRUE(fake.sink->writes.empty());
    EXPECT_EQ(fake.device->getBufferedBytes(), kBlock - 1);
    EXPECT_FALSE(fake.device->isPlaying());

    // The missing byte completes the block, which then goes out in one write with the bytes of
    // both calls joined in order.
    fake.device->addToBuffer(data.data() + kBlock - 1, 1);
    fake.device->fillBuffers();
    ASSERT_EQ(fake.sink->writes.size(), 1u);
    EXPECT_EQ(fake.sink->writes[0], data);
    EXPECT_EQ(fake.device->getBufferedBytes(), 0);
    EXPECT_TRUE(fake.device->isPlaying());
}

// The end of a stream is rarely a whole block: once nothing more came for a pass and the sink has played what it
// held, the last piece's whole frames play too.
TEST(AudioOutDevice, TheLastPieceShorterThanABlockPlaysOnceNothingMoreComes)
{
    // Where the bytes are no multiple of 4, the rest stays unplayed: 4003 bytes give 1000 whole
    // frames and leave 3 bytes, as half a frame would shift the channels of what follows.
    const struct
    {
        const char* name;
        std::int32_t bytes;
        std::int32_t played; // whole frames of 4 bytes
    } cases[] = {
        {"a piece alone", 5000, 5000},
        {"a block and a piece", kBlock + 5000, kBlock + 5000},
        {"a piece with part of a frame", 4003, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDevice fake = fakeDevice();
        fake.device->open(cdFormat());
        const std::vector<unsigned char> data = numbered(static_cast<std::size_t>(c.bytes));
        fake.device->addToBuffer(data.data(), c.bytes);
        // Several passes are needed because a piece has to wait for one without new bytes and for
        // an empty sink. For a block and a piece, the block goes first and the 5000 bytes follow
        // in a later pass. play() gets a byte count as frames, more than is ever queued, so it
        // drains the sink.
        for (int pass = 0; pass < 3; ++pass) {
            fake.device->fillBuffers();
            fake.sink->play(c.bytes);
        }
        EXPECT_EQ(fake.sink->played,
                  std::vector<unsigned char>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(c.played)));
        // The position counts the short piece as well: 4000 bytes are 1000 frames, or 1000 / 44100
        // seconds.
        EXPECT_DOUBLE_EQ(fake.device->getSampleAccurateTime(), c.played / 4 / 44100.0);
    }
}

TEST(AudioOutDevice, AtMostTwentyBlocksAreQueued)
{
    FakeDevice fake = fakeDevice();
    fake.device->open(cdFormat());
    // One block over the limit of twenty, so that exactly one has to stay in the device's own
    // buffer.
    const std::vector<unsigned char> data = numbered(21 * kBlock);
    fake.device->addToBuffer(data.data(), static_cast<std::int32_t>(data.size()));
    fake.device->fillBuffers();
    EXPECT_EQ(fake.sink->writes.size(), 20u);
    EXPECT_EQ(fake.device->getBufferedBytes(), kBlock);
    fake.device->fillBuffers();
    EXPECT_EQ(fake.sink->writes.size(), 20u) << "nothing has been played yet";

    // kBlock / 4 frames are one block's worth, which frees room for the block that was held back.
    fake.sink->play(kBlock / 4);
    fake.device->fillBuffers();
    EXPECT_EQ(fake.sink->writes.size(), 21u);
    EXPECT_EQ(fake.device->getBufferedBytes(), 0);
    // Twenty blocks are left in the sink and the call asks for 21, so it runs empty. Comparing
    // played with the input shows that the wait at the limit lost and reordered nothing.
    fake.sink->play(21 * kBlock / 4);
    EXPECT_EQ(fake.sink->played, data);
    EXPECT_FALSE(fake.device->isPlaying());
}

TEST(AudioOutDevice, PositionCountsPlayedFrames)
{
    FakeDevice fake = fakeDevice();
    // A closed device has no stream to measure, so the question raises instead of answering 0.
    EXPECT_THROW(fake.device->getSampleAccurateTime(), CWaveDeviceError);
    fake.device->open(cdFormat());
    const std::vector<unsigned char> data = numbered(2 * kBlock);
    fake.device->addToBuffer(data.data(), 2 * kBlock);
    fake.device->fillBuffers();
    // Written but unplayed sound does not count: 4096 frames are in the sink and the position is
    // still 0. After play(1000) the delay is 3096, and 4096 - 3096 gives 1000.
    EXPECT_EQ(fake.device->getSampleAccurateTime(), 0.0);
    fake.sink->play(1000);
    EXPECT_DOUBLE_EQ(fake.device->getSampleAccurateTime(), 1000.0 / 44100);
    // Only 3096 frames are left, so the position ends at 4096 and not at 5096.
    fake.sink->play(4096);
    EXPECT_DOUBLE_EQ(fake.device->getSampleAccurateTime(), 4096.0 / 44100) << "ran dry, no further";
}

TEST(AudioOutDevice, PauseHoldsAndResetDropsEverything)
{
    FakeDevice fake = fakeDevice(true);
    fake.device->pause();
    EXPECT_FALSE(fake.device->isPaused()) << "a closed device does not pause";
    fake.device->open(cdFormat());
    const std::vector<unsigned char> data = numbered(3 * kBlock);
    fake.device->addToBuffer(data.data(), kBlock);
    fake.device->fillBuffers();
    fake.sink->play(500);

    fake.device->pause();
    EXPECT_TRUE(fake.device->isPaused());
    EXPECT_TRUE(fake.sink->paused);
    // Sound may still be added during a pause. It waits in the device's buffer, and the pass below
    // must not hand it to the sink.
    fake.device->addToBuffer(data.data() + kBlock, kBlock);
    fake.device->fillBuffers();
    EXPECT_EQ(fake.sink->writes.size(), 1u) << "nothing is fed while paused";
    // The sink is paused and plays none of these 1000 frames, so the position stays at the 500
    // from before.
    fake.sink->play(1000);
    EXPECT_DOUBLE_EQ(fake.device->getSampleAccurateTime(), 500.0 / 44100);

    fake.device->resume();
    EXPECT_FALSE(fake.device->isPaused());
    EXPECT_FALSE(fake.sink->paused);
    fake.device->fillBuffers();
    EXPECT_EQ(fake.sink->writes.size(), 2u);

    // An unfinished block in the device and the unplayed rest in the sink: reset() has to discard
    // both, set the position back to 0 and leave the device open.
    fake.device->addToBuffer(data.data() + 2 * kBlock, kBlock - 1);
    fake.device->reset();
    EXPECT_TRUE(fake.device->isOpen());
    EXPECT_EQ(fake.device->getBufferedBytes(), 0);
    EXPECT_TRUE(fake.sink->queued.empty());
    EXPECT_EQ(fake.device->getSampleAccurateTime(), 0.0);
    EXPECT_FALSE(fake.device->isPlaying());

    // The sink is closed exactly once, and from here on the device refuses new bytes with an
    // error.
    fake.device->close();
    EXPECT_FALSE(fake.device->isOpen());
    EXPECT_EQ(fake.sink->closed, 1);
    EXPECT_THROW(fake.device->addToBuffer(data.data(), 1), CWaveDeviceError);
}

// A device closed while paused starts its next stream playing, whether its sink pauses or not.
TEST(AudioOutDevice, AReopenedDevicePlaysThoughClosedWhilePaused)
{
    for (bool pausable : {true, false}) {
        SCOPED_TRACE(pausable ? "pausable" : "not pausable");
        FakeDevice fake = fakeDevice(pausable);
        const std::vector<unsigned char> data = numbered(kBlock);
        fake.device->open(cdFormat());
        fake.device->addToBuffer(data.data(), kBlock);
        fake.device->fillBuffers();
        // The pausable sink still holds the block at this point, the other one has dropped it. In
        // both cases close() has to forget the pause and the old sound.
        fake.device->pause();
        fake.device->close();

        fake.device->open(cdFormat());
        EXPECT_FALSE(fake.device->isPaused());
        fake.device->addToBuffer(data.data(), kBlock);
        fake.device->fillBuffers();
        // The fake's list spans both openings, so 2 means one block from each. A block carried
        // over from the first stream would raise the count.
        EXPECT_EQ(fake.sink->writes.size(), 2u) << "the new stream is fed";
        fake.sink->play(1000);
        // The position starts from 0 with the new stream and takes nothing over from the old one.
        EXPECT_DOUBLE_EQ(fake.device->getSampleAccurateTime(), 1000.0 / 44100);
    }
}

// A device that cannot pause drops what its sink holds and writes it again on resume: every byte
// is played once, in order, and the position neither jumps nor counts dropped frames.
TEST(AudioOutDevice, PauseWithoutDeviceSupportLosesNothing)
{
    FakeDevice fake = fakeDevice(false);
    fake.device->open(cdFormat());
    const std::vector<unsigned char> data = numbered(3 * kBlock, 5);
    // Three blocks are 6144 frames. After 1000 are played, the pause drops 5144, and these have to
    // come back on resume.
    fake.device->addToBuffer(data.data(), 3 * kBlock);
    fake.device->fillBuffers();
    fake.sink->play(1000);
    double before = fake.device->getSampleAccurateTime();
    EXPECT_DOUBLE_EQ(before, 1000.0 / 44100);

    fake.device->pause();
    EXPECT_TRUE(fake.sink->queued.empty()) << "the sink was stopped";
    // A second pause must change nothing; if it kept the dropped sound again or counted it twice,
    // the final comparison would fail.
    fake.device->pause();
    fake.sink->play(4000);
    EXPECT_DOUBLE_EQ(fake.device->getSampleAccurateTime(), before);

    // No fillBuffers() follows, so resume() itself has to write the dropped frames back. The
    // position is 1000 before and after, although the sink was given 5144 frames twice.
    fake.device->resume();
    EXPECT_DOUBLE_EQ(fake.device->getSampleAccurateTime(), before) << "no jump on resume";
    fake.sink->play(2000);
    EXPECT_DOUBLE_EQ(fake.device->getSampleAccurateTime(), 3000.0 / 44100);
    // 3144 frames are left, so this drains the sink and the position ends at 1000 + 2000 + 3144 =
    // 6144 frames.
    fake.sink->play(3 * kBlock);
    EXPECT_DOUBLE_EQ(fake.device->getSampleAccurateTime(), 3.0 * kBlock / 4 / 44100);
    EXPECT_EQ(fake.sink->played, data);
}

TEST(AudioOutDevice, VolumeIsClampedAndApplied)
{
    FakeDevice fake = fakeDevice();
    EXPECT_EQ(fake.device->getVolume(), 0.0) << "closed";
    fake.device->open(cdFormat());
    EXPECT_EQ(fake.device->getVolume(), 1.0);
    // Values outside 0 to 1 are brought to the nearer end. The volume is held in steps of 1 /
    // 65535 and rounded down: 0.5 * 65535 is 32767.5 and reads back as 32767 / 65535.
    const struct
    {
        double set;
        double read;
    } cases[] = {{1.5, 1.0}, {-1.0, 0.0}, {0.5, 32767.0 / 65535}, {1.0, 1.0}};
    for (const auto& c : cases) {
        fake.device->setVolume(c.set);
        EXPECT_DOUBLE_EQ(fake.device->getVolume(), c.read) << c.set;
    }
    fake.device->setVolume(0.5);
    // kBlock / 2 samples of 2 bytes fill one block, so a single pass writes it. The negative
    // sample sits on the second channel.
    std::vector<std::int16_t> samples(kBlock / 2, 1000);
    samples[1] = -1000;
    fake.device->addToBuffer(samples.data(), kBlock);
    fake.device->fillBuffers();
    ASSERT_EQ(fake.sink->writes.size(), 1u);
    std::int16_t written[2];
    std::memcpy(written, fake.sink->writes[0].data(), sizeof(written));
    // 1000 * 32767 / 65535 is just under 500 and is cut to 499. The negative sample gives -499 and
    // not -500, so the cut goes towards zero.
    EXPECT_EQ(written[0], 499);
    EXPECT_EQ(written[1], -499);
}

TEST(AudioOutDevice, PreferredAndFoundFormats)
{
    // The bits come in groups of four for one rate, from 11025 Hz upwards; within a group the
    // second pair is 16-bit and the odd places are stereo. 0x800 is 44100 Hz, 16-bit stereo. With
    // 0x4 and 0x2 both set, 16-bit mono wins over 8-bit stereo.
    const struct
    {
        std::uint32_t bits;
        int rate, sampleBits, channels;
    } preferred[] = {
        {0xFFF, 44100, 16, 2},
        {0x1 | 0x800, 44100, 16, 2},
        {0x4 | 0x2, 11025, 16, 1},
        {0x10, 22050, 8, 1},
    };
    for (const auto& c : preferred) {
        P<peru::media::CAudioFormat> format = fakeDevice(true, c.bits).device->getPreferredFormat();
        ASSERT_TRUE(format) << c.bits;
        EXPECT_EQ(format->getSampleRate(), c.rate) << c.bits;
        EXPECT_EQ(format->getBitsPerSample(), c.sampleBits) << c.bits;
        EXPECT_EQ(format->getChannels(), c.channels) << c.bits;
    }
    // Without any format there is nothing to prefer, and the answer is null.
    EXPECT_FALSE(fakeDevice(true, 0).device->getPreferredFormat());

    // A lookup needs an exact match. 0x7FF lacks just the bit 0x800, so 44100 Hz in 16-bit stereo
    // is not found, and 48000 Hz has no bit at all.
    const struct
    {
        std::uint32_t bits;
        int rate, sampleBits, channels;
        bool found;
    } lookups[] = {
        {0xFFF, 44100, 16, 2, true},  {0x7FF, 44100, 16, 2, false}, {0x8, 11025, 16, 2, true},
        {0xFFF, 48000, 16, 2, false}, {0xFFF, 22050, 8, 2, true},
    };
    for (const auto& c : lookups) {
        P<peru::media::CAudioFormat> format =
            fakeDevice(true, c.bits).device->findFormat(c.rate, c.sampleBits, c.channels);
        EXPECT_EQ(static_cast<bool>(format), c.found) << c.bits << " " << c.rate;
        if (format) {
            EXPECT_EQ(format->toXml().str(), "<format samplerate=\"" + std::to_string(c.rate) + "\" channels=\"" +
                                                 std::to_string(c.channels) + "\" bits=\"" +
                                                 std::to_string(c.sampleBits) + "\" />");
        }
    }
}

TEST(WaveDeviceError, AlsaErrorsAndCodeNames)
{
    // The hardware flag changes the meaning of EINVAL: with it the format is at fault, without it
    // the plain number 22 remains. An error with no counterpart keeps its positive errno. EPIPE is
    // 32 on Linux, the number of WAVERR_BADFORMAT, yet its text stays unknown, so the text cannot
    // be looked up from the code alone.
    const struct
    {
        int alsa;
        bool hardware;
        std::int32_t code;
        const char* text;
    } alsa[] = {
        {-ENODEV, false, 2, "MMSYSERR_BADDEVICEID"},   {-ENOENT, false, 2, "MMSYSERR_BADDEVICEID"},
        {-ENOMEM, true, 7, "MMSYSERR_NOMEM"},          {-EINVAL, true, 32, "WAVERR_BADFORMAT"},
        {-EINVAL, false, 22, "Unknown errorcode: 22"}, {-EBUSY, false, 16, "Unknown errorcode: 16"},
        {-EIO, false, 5, "Unknown errorcode: 5"},      {-EPIPE, true, 32, "Unknown errorcode: 32"},
    };
    for (const auto& c : alsa) {
        const CWaveDeviceError error = peru::media::win32::waveErrorFromAlsa(c.alsa, c.hardware, String("what"));
        EXPECT_EQ(error.getCode(), c.code) << c.alsa;
        EXPECT_EQ(error.getText().str(), c.text) << c.alsa;
        EXPECT_EQ(error.getType().str(), "what");
    }

    const struct
    {
        std::int32_t code;
        const char* name;
    } names[] = {
        {0, "MMSYSERR_NOERROR"},  {2, "MMSYSERR_BADDEVICEID"}, {5, "MMSYSERR_INVALHANDLE"},
        {6, "MMSYSERR_NODRIVER"}, {7, "MMSYSERR_NOMEM"},       {8, "MMSYSERR_NOTSUPPORTED"},
        {32, "WAVERR_BADFORMAT"}, {33, "WAVERR_STILLPLAYING"}, {34, "WAVERR_UNPREPARED"},
        {35, "WAVERR_SYNC"},      {1, "Unknown errorcode: 1"}, {-3, "Unknown errorcode: -3"},
    };
    for (const auto& c : names)
        EXPECT_EQ(CWaveDeviceError::getCodeName(c.code).str(), c.name);

    const CWaveDeviceError error(7, String("Could not open wave device"));
    P<peru::CException> copy = error.clone();
    // typeid looks at the object behind the pointer: the copy is exactly a CError and no longer a
    // CWaveDeviceError. The code survives only by its name in the text.
    EXPECT_EQ(typeid(*copy), typeid(peru::CError));
    EXPECT_EQ(copy->getText().str(), "MMSYSERR_NOMEM");
    EXPECT_EQ(copy->getType().str(), "Could not open wave device");
}

TEST(AudioOutDevice, DeviceDescriptionEscapesTheName)
{
    // The name holds the four characters that need escaping in XML here. The two formats are
    // listed from the lower bit to the higher.
    FakeDevice fake = fakeDevice(true, 0x1 | 0x800, "Card <\"A&B\">");
    EXPECT_EQ(fake.device->writeDeviceInfoXml().str(),
              "\t\t<device>\n"
              "\t\t\t<name>Card &lt;&quot;A&amp;B&quot;&gt;</name>\n"
              "\t\t\t<format samplerate=\"11025\" channels=\"1\" bits=\"8\" />\n"
              "\t\t\t<format samplerate=\"44100\" channels=\"2\" bits=\"16\" />\n"
              "\t\t\t<functions>\n"
              "\t\t\t\t<aod_LeftRightVolume />\n"
              "\t\t\t\t<aod_Volume />\n"
              "\t\t\t\t<aod_SampleAccurate />\n"
              "\t\t\t</functions>\n"
              "\t\t</device>\n");
}

// The null device plays at the pace of its clock, here one the test turns.
struct ManualClock
{
    // Nanoseconds, as advance() multiplies seconds by 1e9.
    std::int64_t now = 1000000000;
    peru::media::win32::AudioClock function()
    {
        // The function refers to this object, so the clock has to outlive the sink that calls it.
        // The test below declares the clock before the device for that reason.
        return [this] { return now; };
    }
    void advance(double seconds) { now += static_cast<std::int64_t>(seconds * 1e9); }
};

TEST(NullAudioDevice, PositionFollowsItsClock)
{
    ManualClock clock;
    P<CAudioOutDevice> device = peru::adoptPtr(
        new CAudioOutDevice(0, String("null"), peru::media::win32::formatsFromWaveBits(0xFFF), 7,
                            peru::adoptPtr(new peru::media::win32::CNullAudioSink(clock.function())), false));
    device->open(cdFormat());
    // Silence will do, since only counts and times are checked. 25 blocks are 51200 frames, about
    // 1.16 seconds.
    const std::vector<unsigned char> data(25 * kBlock);
    device->addToBuffer(data.data(), static_cast<std::int32_t>(data.size()));
    device->fillBuffers();
    EXPECT_EQ(device->getBufferedBytes(), 5 * kBlock) << "twenty blocks ahead at most";
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(device->getSampleAccurateTime(), 22050.0 / 44100);
    // Half a second plays 22050 frames, more than ten blocks, which leaves room for the five that
    // waited.
    device->fillBuffers();
    EXPECT_EQ(device->getBufferedBytes(), 0);

    // Run dry: the position stops at what was written ...
    clock.advance(10);
    const double dry = 25.0 * kBlock / 4 / 44100;
    EXPECT_DOUBLE_EQ(device->getSampleAccurateTime(), dry);
    EXPECT_FALSE(device->isPlaying());
    // ... and goes on from there with new sound, without jumping.
    device->addToBuffer(data.data(), kBlock);
    device->fillBuffers();
    EXPECT_DOUBLE_EQ(device->getSampleAccurateTime(), dry);
    // The ten idle seconds must not count against the new block. It lasts 2048 frames, so if its
    // start lay in the past it would be over at once; instead 0.01 seconds play 441 of them.
    clock.advance(0.01);
    EXPECT_DOUBLE_EQ(device->getSampleAccurateTime(), dry + 441.0 / 44100);

    device->pause();
    clock.advance(1);
    EXPECT_DOUBLE_EQ(device->getSampleAccurateTime(), dry + 441.0 / 44100) << "paused";
    device->resume();
    // The second spent paused is left out, so the position goes on from 441 to 882 frames.
    clock.advance(0.01);
    EXPECT_DOUBLE_EQ(device->getSampleAccurateTime(), dry + 882.0 / 44100);

    device->reset();
    EXPECT_EQ(device->getSampleAccurateTime(), 0.0);
    EXPECT_FALSE(device->isPlaying());
}

// Sets LUMETTA_AUDIO_DEVICE for one test and puts it back.
class AudioSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* value = std::getenv("LUMETTA_AUDIO_DEVICE");
        // The value is copied because a later setenv() may invalidate the pointer. m_wasSet tells
        // an unset variable from one set to an empty text, which the copy alone cannot.
        m_saved = value ? value : "";
        m_wasSet = value != nullptr;
    }
    void TearDown() override
    {
        if (m_wasSet)
            ::setenv("LUMETTA_AUDIO_DEVICE", m_saved.c_str(), 1);
        else
            ::unsetenv("LUMETTA_AUDIO_DEVICE");
    }

private:
    std::string m_saved;
    bool m_wasSet = false;
};

TEST_F(AudioSystemTest, TheNullDeviceIsTheOnlyDeviceAndPlaysInRealTime)
{
    ::setenv("LUMETTA_AUDIO_DEVICE", "null", 1);
    P<peru::media::ISystem>& system = peru::media::getSystem();
    EXPECT_EQ(system->getDeviceCount(), 1);
    // Indexes start at 0, so with one device index 1 is out of range and gives null.
    EXPECT_FALSE(system->createDevice(1));
    EXPECT_TRUE(system->hasDefaultDevice(false));
    EXPECT_TRUE(system->hasDefaultDevice(true));

    P<peru::media::IAudioOutDevice> device = system->getDefaultDevice();
    ASSERT_TRUE(device);
    device->open(device->getPreferredFormat());
    const std::vector<unsigned char> data(2 * kBlock);
    device->addToBuffer(data.data(), static_cast<std::int32_t>(data.size()));
    // The playback thread hands the blocks on; wait for it without a time limit of our own.
    while (device->getBufferedBytes() > 0)
        peru::getThreadManager()->sleep(1);
    // The playback thread and real time decide how far it has got, so only the lower bound is
    // certain.
    EXPECT_GE(device->getSampleAccurateTime(), 0.0);
    device->close();

    // The same description has to appear twice in the report, once as the default device and once
    // in the list of output devices.
    const std::string description = device->writeDeviceInfoXml().str();
    EXPECT_EQ(system->writeDeviceReport().str(), "<audiodeviceinfos>\n"
                                                 "\t<hasdefault valueWithTest=\"true\" valueWithoutTest=\"true\">\n" +
                                                     description + "\t</hasdefault>\t<outdevices>" + description +
                                                     "\t</outdevices></audiodeviceinfos>\n");
}

TEST_F(AudioSystemTest, AMissingAlsaDeviceCannotBeOpened)
{
    ::setenv("LUMETTA_AUDIO_DEVICE", "lumetta_no_such_pcm", 1);
    P<peru::media::IAudioOutDevice> device = peru::media::getSystem()->getDefaultDevice();
    ASSERT_TRUE(device) << "a device the user named is offered as named";
    EXPECT_EQ(device->getName().str(), "lumetta_no_such_pcm");
    try {
        device->open(device->getPreferredFormat());
        // Records the failure without leaving the test, so the checks after the handler still run.
        ADD_FAILURE() << "opened";
    } catch (const CWaveDeviceError& e) {
        EXPECT_EQ(e.getType().str(), "Could not open wave device");
        EXPECT_EQ(e.getCode(), 2);
        EXPECT_EQ(e.getText().str(), "MMSYSERR_BADDEVICEID");
    }
    EXPECT_FALSE(device->isOpen());
    // With true the answer depends on whether the device can be opened, with false it is enough
    // that there is one to offer.
    EXPECT_FALSE(peru::media::getSystem()->hasDefaultDevice(true));
    EXPECT_TRUE(peru::media::getSystem()->hasDefaultDevice(false));
}

TEST(AlsaAudioSink, NullPcmOpensPlaysAndCloses)
{
    // ALSA's null PCM accepts sound and discards it, so no sound card is needed. The device feeds
    // itself here: the test only waits for the buffer to empty.
    P<CAudioOutDevice> device =
        peru::adoptPtr(new CAudioOutDevice(0, String("null"), peru::media::win32::formatsFromWaveBits(0xFFF), 7,
                                           peru::adoptPtr(new peru::media::win32::CAlsaAudioSink("null"))));
    device->open(cdFormat());
    const std::vector<unsigned char> data = numbered(4 * kBlock);
    device->addToBuffer(data.data(), static_cast<std::int32_t>(data.size()));
    while (device->getBufferedBytes() > 0)
        peru::getThreadManager()->sleep(1);
    device->pause();
    device->resume();
    EXPECT_GE(device->getSampleAccurateTime(), 0.0);
    device->setVolume(0.25);
    // Closed straight after the add, so close() has to cope with sound that may still be waiting.
    device->addToBuffer(data.data(), kBlock);
    device->close();
    EXPECT_FALSE(device->isOpen());
    // Dropped while open: the destructor closes it.
    device->open(cdFormat());
    device = nullptr;
}

} // namespace
