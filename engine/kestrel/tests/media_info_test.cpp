/*
 * Checks what the engine's media information call answers for generated clips, sounds and
 * pictures. Each case obtains a file from fixture, shared between processes, or from scratch,
 * private to one process, and passes a request to readMediaInfoEx. The XML that comes back is
 * turned into a MovieInfo by readInfo, and pictures are checked through a frame code or against a
 * reference image. CProgress is the callback sink that counts reports and can answer with an
 * abort. Failures are read from lastError, and the WAV cases also bound how many bytes the process
 * may read for an answer.
 */
#include "engine/kestrel/tests/engine_loader.h"
#include "engine/media/av_ptr.h"
#include "engine/tests/media_gen/media_gen.h"
#include "tests/support/bytes_read.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kestreltest;
namespace testgen = kestrel::media::testgen;

namespace {

// Test media, written once per test home (CTest runs the cases in parallel processes, a case or a suite in each).
std::string fixture(const std::string& name)
{
    // An unset and an empty TMPDIR are treated alike: both fall back to /tmp. scratch builds the
    // same folder, so a change of path has to be made in both.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrelplugin-media";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    // A file that is already there is returned unchanged, also one left by an earlier run. A
    // changed spec below therefore takes effect only once the old file has been deleted or the
    // fixture has been given a new name.
    if (std::filesystem::exists(path))
        return path;
    // Written under a name of its own and renamed, so parallel cases never see half a file.
    const std::string part = folder + "/" + std::to_string(getpid()) + "-" + name;
    // The log level belongs to the whole process, so it stays at errors for whatever runs later in
    // it.
    av_log_set_level(AV_LOG_ERROR);
    testgen::ClipSpec clip;
    if (name == "hd.mp4") {
        clip.width = 1280;
        clip.height = 720;
        clip.seconds = 10.0;
        testgen::writeClip(part, clip);
    } else if (name == "square.mp4") {
        clip.width = 128;
        clip.height = 128;
        clip.seconds = 1.0;
        testgen::writeClip(part, clip);
    } else if (name == "turned.mp4") {
        clip.width = 160;
        clip.height = 128;
        clip.seconds = 1.0;
        clip.rotation = 90;
        testgen::writeClip(part, clip);
    } else if (name == "turned.jpg") {
        // The picture goes to a name with a further .jpg and is moved back to part, because the
        // rename at the end, common to all branches, expects the finished file there.
        testgen::writePicture(part + ".jpg", testgen::PictureSpec{240, 320, 0x3366CC, 6});
        std::filesystem::rename(part + ".jpg", part);
    } else if (name == "tone.wav") {
        testgen::writeWav(part, testgen::ToneSpec{48000, 2, 440.0, 0.5, 2.0});
    } else if (name == "cbr.mp3") {
        testgen::writeMp3(part, testgen::ToneSpec{44100, 2, 440.0, 0.5, 3.0}, false, true);
    } else if (name == "vbr-noheader.mp3") {
        // The two switches are the reverse of those for cbr.mp3.
        // HeaderlessVbrMp3IsOnlyGuessedByTheDemuxer checks that this file really leaves the
        // demuxer with nothing better than a guess.
        testgen::writeMp3(part, testgen::ToneSpec{44100, 2, 440.0, 0.5, 3.0}, true, false);
    } else {
        // Any name not listed above ends here, so a mistyped fixture name gives a text file and
        // not an error. notes.txt relies on this branch.
        std::ofstream(part) << "not a media file";
    }
    // Both names lie in the same folder, so the rename replaces the target in one step. When two
    // processes have made the same fixture, the later rename simply puts an equivalent file in
    // place.
    std::filesystem::rename(part, path);
    return path;
}

// The program's reading rules: only direct children of the root, the first child of each name, integers in
// decimal (default 0), durations with '.' or ',' (default 0), texts default empty.
struct MovieInfo
{
    // Stays false when the XML has an error, has no root or has a root other than media-info. The
    // other fields then keep their defaults, so a test that expects zeros should check this first.
    bool parsed = false;
    int videoWidth = 0, videoHeight = 0, decodedWidth = 0, decodedHeight = 0;
    double videoDuration = 0, audioDuration = 0;
    bool videoLicenceFree = false, audioLicenceFree = false, seekSupported = false;
    std::string videoDecoder, videoModule, audioDecoder, audioModule, aspect;
};

// The result holds copies only, so it remains usable after the object that owns the XML text is
// gone.
MovieInfo readInfo(const char* xml)
{
    MovieInfo info;
    TiXmlDocument document;
    document.Parse(xml, nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || !root || std::string(root->Value()) != "media-info")
        return info;
    info.parsed = true;
    // A missing element and a missing attribute both give an empty text. The two readers below
    // build on this: atoi and strtod turn an empty text into 0, which is how the numeric defaults
    // come about.
    auto text = [](const TiXmlElement* e, const char* name) {
        const char* v = e ? e->Attribute(name) : nullptr;
        return std::string(v ? v : "");
    };
    auto integer = [&](const TiXmlElement* e, const char* name) { return std::atoi(text(e, name).c_str()); };
    auto number = [&](const TiXmlElement* e, const char* name) {
        std::string v = text(e, name);
        // strtod expects a point in the default C locale: "12,5" would end at the comma and give
        // 12, while the replaced "12.5" gives 12.5.
        for (char& c : v)
            if (c == ',')
                c = '.';
        return std::strtod(v.c_str(), nullptr);
    };
    const TiXmlElement* video = root->FirstChildElement("video");
    const TiXmlElement* audio = root->FirstChildElement("audio");
    const TiXmlElement* dv = root->FirstChildElement("decodeinfo-video");
    const TiXmlElement* da = root->FirstChildElement("decodeinfo-audio");
    info.videoWidth = integer(video, "width");
    info.videoHeight = integer(video, "height");
    info.videoDuration = number(video, "duration");
    info.audioDuration = number(audio, "duration");
    info.videoDecoder = text(dv, "decoder");
    info.videoModule = text(dv, "dll");
    info.decodedWidth = integer(dv, "width");
    info.decodedHeight = integer(dv, "height");
    info.aspect = text(dv, "aspect-ratio");
    info.videoLicenceFree = integer(dv, "licensefree") != 0;
    info.seekSupported = integer(dv, "seek-supported") != 0;
    // The guard matters for seekSupported: an audio decoder's value replaces the one read from the
    // video element, and without the guard a file with no audio decoder would have it reset to
    // false. The other audio fields would come out the same either way.
    if (da) {
        info.audioDecoder = text(da, "decoder");
        info.audioModule = text(da, "dll");
        info.audioLicenceFree = integer(da, "licensefree") != 0;
        info.seekSupported = integer(da, "seek-supported") != 0;
    }
    return info;
}

// Records the callbacks of one request and can end it by answering -1, either at a chosen decoder
// report or at the first read report. The tests declare it before the returned object, so it is
// destroyed after that object.
class CProgress final : public kestrel::IDecoderProgress
{
public:
    // With the default 0 no decoder report is ever refused, because the count compared with it is
    // at least 1 by then.
    explicit CProgress(int stopAtCall = 0, bool stopReading = false) : m_stopAt(stopAtCall), m_stopReading(stopReading)
    {}
    void probeBegin() noexcept override { ++begins; }
    void probeEnd() noexcept override { ++ends; }
    int32_t decoderProgress(const char* decoder, const char* port) noexcept override
    {
        // The report is stored before the answer is chosen, so the refused one is counted too:
        // with a stop at 2, reports holds exactly two entries when -1 is returned.
        reports.push_back(std::string(decoder) + " on " + port);
        return static_cast<int>(reports.size()) == m_stopAt ? -1 : 0;
    }
    int32_t readProgress(int64_t read, int64_t total) noexcept override
    {
        ++reads;
        // Only the latest position and total are kept; reads tells whether there was a report at
        // all.
        lastRead = read;
        fileBytes = total;
        return m_stopReading ? -1 : 0;
    }
    int begins = 0, ends = 0, reads = 0;
    int64_t lastRead = 0, fileBytes = 0;
    std::vector<std::string> reports;

private:
    int m_stopAt;
    bool m_stopReading;
};

// The frame code of a picture smaller than the code needs, read after a nearest-neighbour enlargement.
int frameCodeEnlarged(const KestrelImage& image, int factor)
{
    // Integer division repeats each source pixel factor times in both directions: with factor 2,
    // target columns 0 and 1 both read source column 0. Source rows are found through the image's
    // own stride, which may be wider than its pixels. Factor 1 makes a plain copy in the frame
    // type that readFrameCode takes.
    auto big = kestrel::media::CBgraFrame::allocate(image.width * factor, image.height * factor);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            std::memcpy(big.row(y) + 4 * x, image.bgra + (y / factor) * image.stride + 4 * (x / factor), 4);
    return testgen::readFrameCode(big);
}

TEST(KestrelMediaInfo, HdClipReadsAsTheProgramReadsIt)
{
    const std::string path = fixture("hd.mp4");
    CProgress progress;
    // Flag 1 demands a video stream, yet the sound is described as well, as the audio checks below
    // show. The size 0 x 0 asks for no picture in advance.
    KestrelMediaInfoRequest r = mediaRequest(path, 1, 0, 0, &progress);
    Ref<kestrel::IMediaInfo> object(Kestrel(readMediaInfoEx)(&r));
    ASSERT_TRUE(object) << lastError().message;
    const MovieInfo info = readInfo(object->getXml());
    ASSERT_TRUE(info.parsed) << object->getXml();
    EXPECT_EQ(info.videoWidth, 1280);
    EXPECT_EQ(info.videoHeight, 720);
    EXPECT_NEAR(info.videoDuration, 10.0, 0.005);
    EXPECT_NEAR(info.audioDuration, 10.0, 0.05);
    EXPECT_EQ(info.videoDecoder, "zvk.avdecoder");
    EXPECT_EQ(info.audioDecoder, "zvk.avdecoder");
    EXPECT_EQ(info.videoModule, "zvk_ffmpeg05.dll");
    EXPECT_EQ(info.audioModule, "zvk_ffmpeg05.dll");
    EXPECT_EQ(info.decodedWidth, 1280);
    EXPECT_EQ(info.decodedHeight, 720);
    // The ratio is reduced to lowest terms: 1280 and 720 share the factor 80, which leaves 16 and
    // 9.
    EXPECT_EQ(info.aspect, "16:9");
    EXPECT_TRUE(info.seekSupported);
    EXPECT_TRUE(info.videoLicenceFree);
    EXPECT_TRUE(info.audioLicenceFree);
    EXPECT_EQ(progress.begins, 1);
    EXPECT_EQ(progress.ends, 1);
    // The order is part of the check: video is reported before audio. The case that stops at
    // report 1 or 2 therefore stops once at each stream.
    EXPECT_EQ(progress.reports, (std::vector<std::string>{"zvk.avdecoder on video", "zvk.avdecoder on audio"}));
    // The program asks for the picture at the video's size.
    const KestrelImage* picture = object->renderPicture(1280, 720);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 1280);
    EXPECT_EQ(picture->height, 720);
    auto frame = kestrel::media::CBgraFrame::allocate(1280, 720);
    // Copied row by row because the picture and the frame may have different strides. Code 0
    // stands for the clip's first frame.
    for (int y = 0; y < 720; ++y)
        std::memcpy(frame.row(y), picture->bgra + y * picture->stride, 1280 * 4);
    EXPECT_EQ(testgen::readFrameCode(frame), 0);
}

TEST(KestrelMediaInfo, TurnedClipReportsAndShowsItsDisplayedSize)
{
    const std::string path = fixture("turned.mp4");
    // The fixture is coded as 160 x 128 with a rotation of 90, so the request already names the
    // displayed size, with the sides swapped.
    KestrelMediaInfoRequest r = mediaRequest(path, 1, 128, 160);
    Ref<kestrel::IMediaInfo> object(Kestrel(readMediaInfoEx)(&r));
    ASSERT_TRUE(object) << lastError().message;
    const MovieInfo info = readInfo(object->getXml());
    EXPECT_EQ(info.videoWidth, 128);
    EXPECT_EQ(info.videoHeight, 160);
    EXPECT_EQ(info.decodedWidth, 128);
    EXPECT_EQ(info.decodedHeight, 160);
    EXPECT_EQ(info.aspect, "4:5");
    const KestrelImage* picture = object->renderPicture(128, 160);
    ASSERT_TRUE(picture);
    // Turned back by a quarter turn counter-clockwise, the code reads upright.
    auto upright = kestrel::media::CBgraFrame::allocate(160, 128);
    // Row y of the upright frame is column 127 - y of the picture, read downwards. Upright pixel
    // (0, 0) comes from the picture's top right corner, column 127 of row 0, and pixel (159, 127)
    // from its bottom left, column 0 of row 159. A picture turned the other way would give a code
    // that does not read as 0.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 160; ++x)
            std::memcpy(upright.row(y) + 4 * x, picture->bgra + x * picture->stride + 4 * (127 - y), 4);
    EXPECT_EQ(testgen::readFrameCode(upright), 0);
}

TEST(KestrelMediaInfo, FlagsDemandTheirStreamAndAudioDurationsAreMeasured)
{
    struct Case
    {
        const char* file;
        uint32_t flags;
        bool answers;
        double audioSeconds; // < 0: no audio element
        bool video;
    };
    // Flag 1 demands video, 2 demands audio, 3 demands both and 0 takes whatever there is. So
    // tone.wav fails with 1 but answers with 2 and 0. The seconds of the failing case are not
    // compared, since the loop moves on before that check.
    const Case cases[] = {
        {"tone.wav", 1, false, 0, false}, {"tone.wav", 2, true, 2.0, false},         {"tone.wav", 0, true, 2.0, false},
        {"cbr.mp3", 2, true, 3.0, false}, {"vbr-noheader.mp3", 2, true, 3.0, false}, {"square.mp4", 3, true, 1.0, true},
    };
    for (const Case& c : cases) {
        const std::string path = fixture(c.file);
        KestrelMediaInfoRequest r = mediaRequest(path, c.flags);
        Ref<kestrel::IMediaInfo> object(Kestrel(readMediaInfoEx)(&r));
        ASSERT_EQ(bool(object), c.answers) << c.file << " flags " << c.flags;
        if (!object) {
            EXPECT_NE(lastError().code, 0);
            continue;
        }
        // A copy, since the text is searched and also printed in the failure messages.
        const std::string xml = object->getXml();
        const MovieInfo info = readInfo(xml.c_str());
        EXPECT_NEAR(info.audioDuration, c.audioSeconds, 0.05) << c.file << ": " << xml;
        // The opening bracket keeps the two searches apart: "<video" does not match inside
        // "<decodeinfo-video", so each line checks an element of its own.
        EXPECT_EQ(xml.find("<video") != std::string::npos, c.video) << xml;
        EXPECT_EQ(xml.find("decodeinfo-video") != std::string::npos, c.video) << xml;
        if (!c.video) {
            EXPECT_EQ(object->renderPicture(64, 64), nullptr) << c.file;
        }
    }
}

TEST(KestrelMediaInfo, HeaderlessVbrMp3IsOnlyGuessedByTheDemuxer)
{
    // Guards the fixture: without the engine's packet scan its duration would come from the bit rate.
    AVFormatContext* raw = nullptr;
    ASSERT_EQ(avformat_open_input(&raw, fixture("vbr-noheader.mp3").c_str(), nullptr, nullptr), 0);
    // The smart pointer takes over the opened context at once, so a failing assertion further down
    // still closes it.
    kestrel::media::AvInputPtr format(raw);
    ASSERT_GE(avformat_find_stream_info(format.get(), nullptr), 0);
    EXPECT_EQ(format->duration_estimation_method, AVFMT_DURATION_FROM_BITRATE);
}

TEST(KestrelMediaInfo, SinkAnsweringMinusOneStopsTheProbe)
{
    for (int stopAt : {1, 2}) {
        CProgress progress(stopAt);
        const std::string path = fixture("square.mp4");
        KestrelMediaInfoRequest r = mediaRequest(path, 0, 64, 64, &progress);
        EXPECT_EQ(Kestrel(readMediaInfoEx)(&r), nullptr) << "stop at report " << stopAt;
        EXPECT_EQ(lastError().code, KESTREL_ERR_ABORTED);
        // An equal count shows that no further decoder was reported after the refusal: stopping at
        // 1 means the audio report never came.
        EXPECT_EQ(static_cast<int>(progress.reports.size()), stopAt);
        // The end is announced for an aborted probe too, so a sink can rely on it to close what
        // probeBegin opened.
        EXPECT_EQ(progress.ends, 1);
    }
}

TEST(KestrelMediaInfo, PictureShowsTheFirstFrameAtTheSizeAskedFor)
{
    for (int asked : {64, 0}) { // decoded with the request, or only when the picture is asked for
        const std::string path = fixture("square.mp4");
        KestrelMediaInfoRequest r = mediaRequest(path, 1, asked, asked);
        Ref<kestrel::IMediaInfo> object(Kestrel(readMediaInfoEx)(&r));
        ASSERT_TRUE(object) << lastError().message;
        // A zero or negative side gives null and not a picture of some default size. The valid
        // requests that follow show that such a call does not spoil the object.
        EXPECT_EQ(object->renderPicture(0, 64), nullptr);
        EXPECT_EQ(object->renderPicture(64, -1), nullptr);
        const KestrelImage* small = object->renderPicture(64, 64);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->width, 64);
        EXPECT_EQ(small->height, 64);
        EXPECT_GE(small->stride, 64 * 4);
        // The clip is 128 x 128 and the picture half that, so doubling it restores the size at
        // which the code can be read. The checks on small are all done before the next
        // renderPicture call, so the test does not depend on an earlier picture outliving a later
        // one.
        EXPECT_EQ(frameCodeEnlarged(*small, 2), 0);
        EXPECT_EQ(small->bgra[3], 255); // opaque
        const KestrelImage* full = object->renderPicture(128, 128);
        ASSERT_TRUE(full);
        EXPECT_EQ(frameCodeEnlarged(*full, 1), 0);
    }
}

// A camera's portrait photo: stored 320 x 240 with EXIF orientation 6. The picture canvas shows it upright, so
// media information reports and shows it so too.
TEST(KestrelMediaInfo, ExifTurnedPhotoReportsAndShowsItsDisplayedSize)
{
    const std::string path = fixture("turned.jpg");
    for (int asked : {320, 0}) { // decoded with the request, or only when the picture is asked for
        // Both sides become 0 together in the second round, so the request names either the full
        // displayed size or none.
        KestrelMediaInfoRequest r = mediaRequest(path, 1, asked ? 240 : 0, asked);
        Ref<kestrel::IMediaInfo> object(Kestrel(readMediaInfoEx)(&r));
        ASSERT_TRUE(object) << lastError().message;
        const MovieInfo info = readInfo(object->getXml());
        EXPECT_EQ(info.videoWidth, 240);
        EXPECT_EQ(info.videoHeight, 320);
        EXPECT_EQ(info.decodedWidth, 240);
        EXPECT_EQ(info.decodedHeight, 320);
        EXPECT_EQ(info.aspect, "3:4");
        const KestrelImage* picture = object->renderPicture(240, 320);
        ASSERT_TRUE(picture);
        // Built from the same spec that the fixture was written with, and used as the upright
        // reference.
        const kestrel::media::CBgraFrame upright = testgen::makePicture(testgen::PictureSpec{240, 320, 0x3366CC, 6});
        double difference = 0;
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 240 * 4; ++x)
                difference += std::abs(int(picture->bgra[y * picture->stride + x]) - int(upright.row(y)[x]));
        // JPEG is lossy, so the pixels cannot be compared for equality. The sum runs over 240 *
        // 320 * 4 = 307200 bytes, and their average difference must stay under 8 of 255 steps. A
        // picture turned the wrong way should be far above that.
        EXPECT_LT(difference / (240.0 * 320 * 4), 8.0) << "the picture shows as the photo is meant to be seen";
    }
}

TEST(KestrelMediaInfo, UnreadableFilesGiveNoInformationAndAreRecorded)
{
    const std::string text = fixture("notes.txt");
    const std::string folder = std::filesystem::path(text).parent_path();
    // A file URI with an escaped blank names the file too.
    const std::string spaced = folder + "/a b.wav";
    // Overwriting is needed because the copy stays in the shared folder and an earlier run may
    // have left one.
    std::filesystem::copy_file(fixture("tone.wav"), spaced, std::filesystem::copy_options::overwrite_existing);
    const std::string uri = "file://" + folder + "/a%20b.wav";
    struct Case
    {
        std::string path;
        int code; // 0: answers
        const char* result;
    };
    // The order matters: the readable URI comes last, after four failures, so its expected code 0
    // also shows that a successful read clears the previous error. A folder counts as a file not
    // found, while an existing text file is an unsupported format.
    const Case cases[] = {
        {folder + "/missing.mp4", KESTREL_ERR_FILE_NOT_FOUND, "error"},
        {"relative/clip.mp4", KESTREL_ERR_FILE_NOT_FOUND, "error"},
        {folder, KESTREL_ERR_FILE_NOT_FOUND, "error"},
        {text, KESTREL_ERR_UNSUPPORTED_FORMAT, "error"},
        {uri, 0, "ok"},
    };
    for (const Case& c : cases) {
        KestrelMediaInfoRequest r = mediaRequest(c.path);
        Ref<kestrel::IMediaInfo> object(Kestrel(readMediaInfoEx)(&r));
        EXPECT_EQ(bool(object), c.code == 0) << c.path;
        EXPECT_EQ(lastError().code, c.code) << c.path;
    }
    TiXmlDocument store;
    store.Parse(Kestrel(getDecodeInfoStoreXMLDebugInfo)(0));
    ASSERT_FALSE(store.Error());
    // Entries are looked up by path and not counted, because other cases run in the same process
    // may have added files of their own to the store.
    std::map<std::string, std::string> results;
    // Result and decoder are joined with a blank. A failed file has an empty audiodecoder, so its
    // entry is "error " with the blank at the end, which the comparison below expects.
    for (const TiXmlElement* e = store.RootElement()->FirstChildElement("file"); e; e = e->NextSiblingElement("file"))
        results[e->Attribute("uri")] = std::string(e->Attribute("result")) + " " + e->Attribute("audiodecoder");
    for (const Case& c : cases)
        EXPECT_EQ(results[c.path], std::string(c.result) + (c.code == 0 ? " zvk.avdecoder" : " ")) << c.path;
}

// The folder of this test's own files: media the tests write for one case each.
std::string scratch(const std::string& name)
{
    // Returns only a path; the calling case writes the file and removes it. The process number
    // keeps parallel processes apart, but within one process the same name gives the same file.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrelplugin-media";
    std::filesystem::create_directories(folder);
    return folder + "/" + std::to_string(getpid()) + "-" + name;
}

constexpr uint32_t kUnwritten = testgen::kUnwrittenSize;
// Two channels of two bytes at 44100 Hz: 176400 bytes a second.
constexpr uint32_t kStereoSecond = 44100 * 4;
// Ten hours of 44.1 kHz 16-bit stereo after a 44-byte header: 6.35 GB.
constexpr uint64_t kTenHours = 44 + 36000ull * kStereoSecond;
// A file made that long before its recording, which ended far sooner (sparse): zeros after its chunks.
constexpr uint64_t kPreallocated = 3'700'000'000;

TEST(KestrelMediaInfo, APcmWavsLengthComesFromItsHeaderAndItsSizeWithoutReadingItThrough)
{
    struct Case
    {
        const char* name;
        testgen::RecordingSpec wav;
        // The length expected from the smaller of what the header can truthfully claim and what
        // the file holds.
        double seconds;
    };
    // "cut short" claims 100 seconds but holds 264600 bytes, and 264600 / 176400 = 1.5. The 24-bit
    // mono case holds 360000 bytes at 144000 a second, so 2.5. In RF64 the ds64 size counts, so
    // 1000 further bytes add nothing. For the ten-hour files a data size taken literally would be
    // wrong: 0xFFFFFF9B gives about 24348 seconds, and the wrapped 2055432704 about 11652. A
    // riffSize of 36 + data is the 44-byte header without its first 8 bytes, plus the sound.
    const Case cases[] = {
        {"sizes written",
         {.riffSize = 36 + 2 * kStereoSecond, .dataSize = 2 * kStereoSecond, .dataBytes = 2 * kStereoSecond},
         2.0},
        {"sizes never written", {.riffSize = kUnwritten, .dataSize = kUnwritten, .dataBytes = 3 * kStereoSecond}, 3.0},
        {"sizes left at 0", {.riffSize = 0, .dataSize = 0, .dataBytes = kStereoSecond}, 1.0},
        {"cut short",
         {.riffSize = 36 + 100 * kStereoSecond, .dataSize = 100 * kStereoSecond, .dataBytes = 3 * kStereoSecond / 2},
         1.5},
        {"RF64",
         {.riff = "RF64",
          .riffSize = kUnwritten,
          .ds64DataSize = 2 * kStereoSecond,
          .dataSize = kUnwritten,
          .dataBytes = 2 * kStereoSecond + 1000},
         2.0},
        {"RF64 cut short",
         {.riff = "RF64",
          .riffSize = kUnwritten,
          .ds64DataSize = 50ull * kStereoSecond,
          .dataSize = kUnwritten,
          .dataBytes = kStereoSecond},
         1.0},
        {"extensible 24-bit mono",
         {.riffSize = kUnwritten,
          .extensible = true,
          .channels = 1,
          .rate = 48000,
          .bits = 24,
          .dataSize = kUnwritten,
          .dataBytes = 48000 * 3 * 5 / 2},
         2.5},
        {"float",
         {.riffSize = kUnwritten, .formatCode = 3, .bits = 32, .dataSize = kUnwritten, .dataBytes = 44100 * 8},
         1.0},
        {"ten hours, sizes never written",
         {.riffSize = kUnwritten, .dataSize = kUnwritten, .fileBytes = kTenHours},
         36000.0},
        // A plain RIFF past 4 GiB cannot tell its size: one held just below the 32 bits' end, or wrapped round.
        {"ten hours, the data size held below 4 GiB",
         {.riffSize = kUnwritten, .dataSize = 0xFFFFFF9B, .fileBytes = kTenHours},
         36000.0},
        {"ten hours, the data size wrapped",
         {.riffSize = uint32_t(kTenHours - 8), .dataSize = uint32_t(kTenHours - 44), .fileBytes = kTenHours},
         36000.0},
        // What follows the chunks is no sound, and no chunk either.
        {"two seconds, gigabytes of zeros after",
         {.riffSize = 36 + 2 * kStereoSecond, .dataSize = 2 * kStereoSecond, .fileBytes = kPreallocated},
         2.0},
        {"two seconds and a chunk, gigabytes of zeros after",
         {.riffSize = kUnwritten,
          .dataSize = 2 * kStereoSecond,
          .dataBytes = 2 * kStereoSecond,
          .after = std::string("LIST\x0E\0\0\0INFOINAM\x02\0\0\0A\0", 22),
          .fileBytes = kPreallocated},
         2.0},
        {"RF64, gigabytes of zeros after",
         {.riff = "RF64",
          .riffSize = kUnwritten,
          .ds64DataSize = 2 * kStereoSecond,
          .dataSize = kUnwritten,
          .fileBytes = kPreallocated},
         2.0},
    };
    for (const Case& c : cases) {
        const std::string path = scratch("recording.wav");
        testgen::writeRecording(path, c.wav);
        CProgress progress;
        KestrelMediaInfoRequest r = mediaRequest(path, 2, 0, 0, &progress);
        // The counter covers the whole process, so it is taken right before and right after the
        // call; writing the file and parsing the answer stay outside the difference.
        const int64_t readBefore = testsupport::bytesReadByThisProcess();
        Ref<kestrel::IMediaInfo> object(Kestrel(readMediaInfoEx)(&r));
        const int64_t read = testsupport::bytesReadByThisProcess() - readBefore;
        ASSERT_TRUE(object) << c.name << ": " << lastError().message;
        const MovieInfo info = readInfo(object->getXml());
        // Little more than a millisecond is allowed, so a length guessed from a rounded rate or
        // from trailing bytes would show.
        EXPECT_NEAR(info.audioDuration, c.seconds, 0.0011) << c.name;
        EXPECT_EQ(info.audioDecoder, "zvk.avdecoder") << c.name;
        // The limit is 16 MiB, while the ten-hour files are over 6 GB long. The shorter files lie
        // below it anyway, so for them this check proves nothing.
        EXPECT_LT(read, 16 << 20) << c.name << ": the samples are not read to measure them";
        std::filesystem::remove(path);
    }
}

// Whatever its samples are, a WAV is only its chunks: an IMA ADPCM recording of two seconds in a file made gigabytes
// long before it is two seconds of sound, found at once.
TEST(KestrelMediaInfo, AWavFollowedByGigabytesOfZerosIsTheSoundItsChunksHold)
{
    testgen::RecordingSpec spec = testgen::unfinishedAdpcmRecording(2.0);
    // These lines turn the unfinished recording into a finished one. dataSize has to be set first,
    // as the next two values derive from it: 43 * 2048 = 88064 bytes of data and a RIFF size of
    // 88104. Only the file's length is then at odds with the chunks.
    spec.dataSize = 43 * 2048;
    spec.dataBytes = spec.dataSize;
    spec.riffSize = 40 + spec.dataSize;
    spec.fileBytes = kPreallocated;
    const std::string path = scratch("preallocated.wav");
    testgen::writeRecording(path, spec);
    CProgress progress;
    KestrelMediaInfoRequest r = mediaRequest(path, 2, 0, 0, &progress);
    const int64_t readBefore = testsupport::bytesReadByThisProcess();
    Ref<kestrel::IMediaInfo> object(Kestrel(readMediaInfoEx)(&r));
    EXPECT_LT(testsupport::bytesReadByThisProcess() - readBefore, 16 << 20);
    ASSERT_TRUE(object) << lastError().message;
    EXPECT_NEAR(readInfo(object->getXml()).audioDuration, 2.0, 0.01);
    std::filesystem::remove(path);
}

// Sound of any coding a WAV holds behind a list of texts of 2 GiB (sparse zeros the demuxer would walk through eight
// bytes at a time) is measured at once: ten seconds, to a coded frame.
TEST(KestrelMediaInfo, ACodedWavBehindTextsOfTwoGigabytesIsMeasured)
{
    struct Coding
    {
        const char* encoder;
        testgen::ToneSpec tone;
        double slack; // a coded frame (MP3: two, its coder's delay and padding stay in a WAV)
    };
    // The allowed errors come to about 46 ms for the two ADPCM codings, 40 ms for GSM and 52 ms
    // for MP3.
    const Coding codings[] = {
        {"adpcm_ima_wav", {44100, 2, 440.0, 0.5, 10.0}, 2041 / 44100.0},
        {"adpcm_ms", {44100, 2, 440.0, 0.5, 10.0}, 2036 / 44100.0},
        {"libgsm_ms", {8000, 1, 440.0, 0.5, 10.0}, 320 / 8000.0},
        {"libmp3lame", {44100, 2, 440.0, 0.5, 10.0}, 2 * 1152 / 44100.0},
    };
    for (const Coding& coding : codings) {
        SCOPED_TRACE(coding.encoder);
        const std::string path = scratch("behind-texts.wav");
        // The size bytes FC FF FF 7F are little-endian for 0x7FFFFFFC. The four letters INFO count
        // towards that size, so 4 fewer zeros follow. The length 12 is given explicitly and covers
        // LIST, the size and INFO.
        testgen::writeCodedWav(path, coding.tone, coding.encoder,
                               {std::string("LIST\xFC\xFF\xFF\x7FINFO", 12), 0x7FFFFFFCull - 4, {}});
        CProgress progress;
        KestrelMediaInfoRequest r = mediaRequest(path, 2, 0, 0, &progress);
        const int64_t readBefore = testsupport::bytesReadByThisProcess();
        Ref<kestrel::IMediaInfo> object(Kestrel(readMediaInfoEx)(&r));
        EXPECT_LT(testsupport::bytesReadByThisProcess() - readBefore, 16 << 20);
        ASSERT_TRUE(object) << lastError().message;
        EXPECT_NEAR(readInfo(object->getXml()).audioDuration, 10.0, coding.slack);
        std::filesystem::remove(path);
    }
}

// A hundred hours of IMA ADPCM whose sizes were never written (16 GB, sparse): far more than a read in a fraction of a
// second reaches.
const testgen::RecordingSpec kLongAdpcm = testgen::unfinishedAdpcmRecording(100 * 3600.0);

TEST(KestrelMediaInfo, AReadThroughAFileStopsAtTheSinksWordOrTakesTheGuessAtTheTimeLimit)
{
    const std::string path = scratch("long.wav");
    testgen::writeRecording(path, kLongAdpcm);
    {
        // Abort while the file is read: no information, and the read ends there.
        CProgress progress(0, true);
        // The sink accepts every decoder report and refuses the first read report, so the abort
        // falls into the reading and not into the search for a decoder.
        KestrelMediaInfoRequest r = mediaRequest(path, 2, 0, 0, &progress);
        const int64_t readBefore = testsupport::bytesReadByThisProcess();
        EXPECT_EQ(Kestrel(readMediaInfoEx)(&r), nullptr);
        // A quarter of the file, about 4 GB, is a generous bound: it only has to tell a stopped
        // read from a complete one, whatever the speed of the disk.
        EXPECT_LT(testsupport::bytesReadByThisProcess() - readBefore, int64_t(kLongAdpcm.fileBytes / 4));
        EXPECT_EQ(lastError().code, KESTREL_ERR_ABORTED);
        EXPECT_GE(progress.reads, 1);
        EXPECT_EQ(progress.fileBytes, int64_t(kLongAdpcm.fileBytes));
        EXPECT_GT(progress.lastRead, 0);
    }
    {
        // No one to ask: the time limit ends the read, and the bit rate's guess is the length.
        CProgress progress;
        KestrelMediaInfoRequest r = mediaRequest(path, 2, 0, 0, &progress);
        // In milliseconds. Unlike the abort above, running out of time still gives an answer.
        r.timeLimitMs = 300;
        const int64_t readBefore = testsupport::bytesReadByThisProcess();
        Ref<kestrel::IMediaInfo> object(Kestrel(readMediaInfoEx)(&r));
        EXPECT_LT(testsupport::bytesReadByThisProcess() - readBefore, int64_t(kLongAdpcm.fileBytes / 4));
        ASSERT_TRUE(object) << lastError().message;
        // The guess may be off by one hour in a hundred, that is 1 percent.
        EXPECT_NEAR(readInfo(object->getXml()).audioDuration, 360000.0, 3600.0);
    }
    // The file serves both blocks, so it is removed only here, after the second block has released
    // its object.
    std::filesystem::remove(path);
}

} // namespace
