// What users and damaged files hand the encoders, one table: missing and damaged sources, an output folder that
// cannot be written, a full disk, and an abort in every pass of every builder's graph. Each row must end without a
// crash or leak (the sanitizer build runs it), with its clear error or a log line where the engine renders past the
// fault, without a partial file once the builder's files are deleted, and with a next run in the same process that
// works.
#include "render/encode/ffmpeg_graph_builder.h"
#include "render/encode/wmf_graph_builder.h"

#include "render/encode/tests/builder_test_support.h"
#include "tests/support/file_text.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace mge::kestrel;
using namespace buildertest;
namespace fs = std::filesystem;

void faultWriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// kestrel.log of the default work folder, where the engine writes when the host names none.
std::string faultEngineLogPath()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/zvk_tmp-" + std::to_string(::getuid()) + "/kestrel.log";
}

// What the engine logged since the object was made.
struct FaultLogTail
{
    std::size_t from = testsupport::readFileText(faultEngineLogPath()).size();
    std::string text() const
    {
        const std::string all = testsupport::readFileText(faultEngineLogPath());
        return all.size() >= from ? all.substr(from) : all;
    }
};

// The offset of the first top-level MP4 box of the given type, or npos.
std::size_t faultFindBox(const std::string& mp4, const char* type)
{
    std::size_t at = 0;
    while (at + 8 <= mp4.size()) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(mp4[i])); };
        std::uint64_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (mp4.compare(at + 4, 4, type) == 0)
            return at;
        if (size == 1 && at + 16 <= mp4.size()) {
            size = 0;
            for (int i = 0; i < 8; ++i)
                size = size << 8 | byte(at + 8 + static_cast<std::size_t>(i));
        }
        if (size < 8)
            return std::string::npos;
        at += static_cast<std::size_t>(size);
    }
    return std::string::npos;
}

// Every file left in `folder`, by name.
std::vector<std::string> faultFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The outcome of one encode: true when it finished; the error's code and texts otherwise.
struct FaultRun
{
    bool finished = false;
    int code = 0;
    std::string message, log;
    std::size_t positions = 0;
};

// Builds the graphs for `out` in `format` ("wmv", "m2ts", "m2ts.h264" or a multiplexer's name), runs them and
// deletes the temporary files; the output stays for the caller to look at.
struct FaultEncode
{
    GraphBuilderContext context;
    peru::P<CGraphBuilder> builder;
    peru::P<GraphBuilderListener> listener = peru::adoptPtr(new GraphBuilderListener);

    FaultEncode(const std::string& format, const std::string& out, bool twoPass)
    {
        const std::string dir = fs::path(out).parent_path().string() + "/";
        if (format == "wmv")
            builder = peru::adoptPtr(new CWmfGraphBuilder(context.ctx, 0, fileUri(out), twoPass));
        else if (format == "m2ts")
            builder = peru::adoptPtr(new CBlurayM2TSGraphBuilder(context.ctx, 0, fileUri(out), fileUri(dir), twoPass));
        else if (format == "m2ts.h264")
            builder =
                peru::adoptPtr(new CBlurayM2TSH264GraphBuilder(context.ctx, 0, fileUri(out), fileUri(dir), twoPass));
        else
            builder = peru::adoptPtr(new CFfmpegGraphBuilder(context.ctx, 0, fileUri(out), format, fileUri(dir), twoPass));
    }

    FaultRun run(const ShowTexts& show, int framesPerPacket = 0, bool soundOnly = false)
    {
        FaultRun result;
        try {
            std::vector<::VideoEncoderInfo> video;
            if (!soundOnly)
                video.push_back(videoInfo(listener, show.video));
            peru::P<mge::IEncoder> encoder =
                builder->createEncoder(video, {audioInfo(show.audio, framesPerPacket)}, nullptr);
            result.finished = encoder->run(nullptr);
        } catch (const mge::IError& e) {
            result.code = e.getErrorCode();
            result.message = e.getAdditionalErrorString();
            result.log = e.getNvxLog();
        }
        builder->deleteTemporaryFiles();
        result.positions = listener->times.size();
        return result;
    }
};

// A one-pass MPEG-2 encode of a good show into `folder`, probed: the next run after a fault.
void expectAWorkingRun(const std::string& folder, const ShowTexts& good)
{
    const std::string out = folder + "/next.mpg";
    FaultEncode encode("mux.mpeg2", out, false);
    const FaultRun run = encode.run(good);
    ASSERT_TRUE(run.finished) << run.message << "\n" << run.log;
    probe::expectStreams(probe::probeFile(out), {"mpeg", "mpeg2video", kWidth, kHeight, kFrames, "mp2", 48000, 2,
                                                 kSeconds, 0.05});
    fs::remove(out);
}

const ShowTexts& faultGoodShow()
{
    static const ShowTexts made = makeGoodShow(testgen::makeTempFolder("fault_good"));
    return made;
}

// ---- sources ---------------------------------------------------------------------------------------------------

struct DamagedFiles
{
    std::string folder, jpeg, png, mp4, tone, truncatedJpeg, truncatedPng, noMoov, cutMdat;
};

const DamagedFiles& damagedFiles()
{
    static const DamagedFiles made = [] {
        DamagedFiles f;
        f.folder = testgen::makeTempFolder("fault_sources");
        f.jpeg = f.folder + "/picture.jpg";
        f.png = f.folder + "/picture.png";
        testgen::writePicture(f.jpeg, {160, 90, 0x3366CC, 1});
        testgen::writePicture(f.png, {160, 90, 0xCC6633, 1});
        f.tone = f.folder + "/tone.wav";
        testgen::writeWav(f.tone, {48000, 2, 440.0, 0.5, kSeconds});
        f.mp4 = f.folder + "/clip.mp4";
        testgen::ClipSpec clip;
        clip.seconds = 1.0;
        clip.gop = 5;
        testgen::writeClip(f.mp4, clip);

        const std::string jpeg = testsupport::readFileText(f.jpeg);
        const std::string png = testsupport::readFileText(f.png);
        const std::string mp4 = testsupport::readFileText(f.mp4);
        f.truncatedJpeg = f.folder + "/truncated.jpg";
        f.truncatedPng = f.folder + "/truncated.png";
        faultWriteFile(f.truncatedJpeg, jpeg.substr(0, jpeg.size() * 2 / 5));
        faultWriteFile(f.truncatedPng, png.substr(0, png.size() * 2 / 5));
        // The writer puts the index after the media: cutting before it loses the index, cutting inside the media
        // loses the end of the clip and the index with it.
        const std::size_t moov = faultFindBox(mp4, "moov");
        const std::size_t mdat = faultFindBox(mp4, "mdat");
        EXPECT_NE(moov, std::string::npos);
        EXPECT_NE(mdat, std::string::npos);
        EXPECT_LT(mdat, moov) << "the clip's index follows its media";
        f.noMoov = f.folder + "/nomoov.mp4";
        f.cutMdat = f.folder + "/cutmdat.mp4";
        faultWriteFile(f.noMoov, mp4.substr(0, moov));
        faultWriteFile(f.cutMdat, mp4.substr(0, mdat + (moov - mdat) / 2));
        return f;
    }();
    return made;
}

struct SourceRow
{
    const char* name;
    std::function<ShowTexts(const DamagedFiles&)> show;
    std::function<std::string(const DamagedFiles&)> named; // the file the log must name; empty: no line asked
};

const SourceRow kSourceRows[] = {
    {"missing picture", [](const DamagedFiles& f) { return makeShow({f.jpeg, f.folder + "/none.jpg", f.png}, f.tone); },
     [](const DamagedFiles& f) { return f.folder + "/none.jpg"; }},
    {"missing clip", [](const DamagedFiles& f) { return makeShow({f.jpeg, f.png, f.jpeg}, f.tone, f.folder + "/none.mp4"); },
     [](const DamagedFiles& f) { return f.folder + "/none.mp4"; }},
    {"missing music", [](const DamagedFiles& f) { return makeShow({f.jpeg, f.png, f.jpeg}, f.folder + "/none.wav"); },
     [](const DamagedFiles& f) { return f.folder + "/none.wav"; }},
    {"truncated JPEG", [](const DamagedFiles& f) { return makeShow({f.jpeg, f.truncatedJpeg, f.png}, f.tone); },
     nullptr},
    {"truncated PNG", [](const DamagedFiles& f) { return makeShow({f.jpeg, f.truncatedPng, f.png}, f.tone); },
     [](const DamagedFiles& f) { return f.truncatedPng; }},
    {"MP4 without its index", [](const DamagedFiles& f) { return makeShow({f.jpeg, f.png, f.jpeg}, f.tone, f.noMoov); },
     [](const DamagedFiles& f) { return f.noMoov; }},
    {"MP4 cut inside its media",
     [](const DamagedFiles& f) { return makeShow({f.jpeg, f.png, f.jpeg}, f.tone, f.cutMdat); }, nullptr},
};

// A source that is missing or damaged is not a failure: the show renders to its end around it, and the engine's
// log names the file where nothing of it could be read.
TEST(FaultTable, MissingAndDamagedSourcesRenderTheWholeShow)
{
    const DamagedFiles& files = damagedFiles();
    const std::string out = files.folder + "/out.mpg";
    for (const SourceRow& row : kSourceRows) {
        SCOPED_TRACE(row.name);
        FaultLogTail log;
        {
            FaultEncode encode("mux.mpeg2", out, false);
            const FaultRun run = encode.run(row.show(files));
            ASSERT_TRUE(run.finished) << run.message << "\n" << run.log;
            EXPECT_EQ(run.positions, static_cast<std::size_t>(kFrames));
        }
        probe::expectStreams(probe::probeFile(out), {"mpeg", "mpeg2video", kWidth, kHeight, kFrames, "mp2", 48000,
                                                     2, kSeconds, 0.05});
        if (row.named) {
            EXPECT_NE(log.text().find(row.named(files)), std::string::npos) << log.text();
        }
        fs::remove(out);
        expectAWorkingRun(files.folder, faultGoodShow());
    }
}

// ---- outputs ---------------------------------------------------------------------------------------------------

// Runs `child` in a fresh process (the death-test machinery starts the test program again, so the engine's
// threads of this process do not matter); the child exits 0 when all its checks hold and prints what failed.
void inAChildProcess(const std::function<std::string()>& child)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string failure = child();
            if (!failure.empty())
                std::fprintf(stderr, "%s\n", failure.c_str());
            std::fflush(stderr);
            std::_Exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Checks of a failed encode that the child reports as text.
std::string faultExpectFailed(const FaultRun& run, const char* errorText)
{
    std::ostringstream out;
    if (run.finished)
        out << "the encode reported success; ";
    else if (run.code != kNVXGraphError && run.code != kCouldNotBuildGraph)
        out << "error code " << run.code << "; ";
    if (run.log.find(errorText) == std::string::npos && run.message.find(errorText) == std::string::npos)
        out << "no \"" << errorText << "\" in the error: " << run.message << "\n" << run.log;
    return out.str();
}

// A full disk, simulated by a limit on the size of files this process writes: writing past it fails with EFBIG,
// which the engine handles as it handles ENOSPC. The run fails with the system's reason, deleting the builder's
// files leaves nothing behind, and once the limit is lifted the same process encodes again.
TEST(FaultTable, AFullDiskFailsTheRunAndLeavesNoPartialFile)
{
    const std::string folder = testgen::makeTempFolder("fault_full_disk");
    const ShowTexts& good = faultGoodShow();
    inAChildProcess([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = 16 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string failure;
        for (const char* format : {"mux.mpeg2", "wmv", "m2ts"}) {
            FaultEncode encode(format, folder + "/full." + format, false);
            const FaultRun run = encode.run(good, std::string(format) == "m2ts" ? 240 : 0);
            const std::string problem = faultExpectFailed(run, "File too large");
            if (!problem.empty())
                failure += std::string(format) + ": " + problem + "\n";
            encode.builder->deleteOutputFiles();
            if (!faultFilesIn(folder).empty())
                failure += std::string(format) + ": a partial file stays: " + faultFilesIn(folder).front() + "\n";
        }
        // Sound alone: a smaller limit, since the whole sound of the show is smaller than the one above.
        limit.rlim_cur = 2 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        for (const char* format : {"mux.mpeg2", "mux.avi"}) {
            FaultEncode encode(format, folder + "/sound." + format, false);
            const FaultRun run = encode.run(good, 0, true);
            const std::string problem = faultExpectFailed(run, "File too large");
            if (!problem.empty())
                failure += std::string(format) + " sound only: " + problem + "\n";
            encode.builder->deleteOutputFiles();
            if (!faultFilesIn(folder).empty())
                failure += std::string(format) + " sound only: a partial file stays: " + faultFilesIn(folder).front() + "\n";
        }
        limit.rlim_cur = before;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        FaultEncode next("mux.mpeg2", folder + "/next.mpg", false);
        const FaultRun run = next.run(good);
        if (!run.finished)
            failure += "the next run failed: " + run.message + "\n" + run.log;
        return failure;
    });
}

// Gives up the capabilities that let root write past a folder's mode (nothing to give up for anyone else).
bool faultDropFileOverrides()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

// An output folder the user may not write to. The test program may run as root, which writes anywhere, so the
// child gives up that power first.
TEST(FaultTable, AnUnwritableOutputFolderFailsWithItsReason)
{
    const std::string folder = testgen::makeTempFolder("fault_unwritable");
    const std::string locked = folder + "/locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const ShowTexts& good = faultGoodShow();
    inAChildProcess([&]() -> std::string {
        if (!faultDropFileOverrides())
            return "cannot give up the file capabilities";
        std::string failure;
        for (const char* format : {"mux.avi", "wmv", "m2ts.h264"}) {
            FaultEncode encode(format, locked + "/out." + format, false);
            const FaultRun run = encode.run(good, std::string(format) == "m2ts.h264" ? 240 : 0);
            const std::string problem = faultExpectFailed(run, "Permission denied");
            if (!problem.empty())
                failure += std::string(format) + ": " + problem + "\n";
            encode.builder->deleteOutputFiles();
        }
        if (!faultFilesIn(locked).empty())
            failure += "a file appeared in the locked folder\n";
        return failure;
    });
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
    expectAWorkingRun(folder, faultGoodShow());
}

// ---- aborts ----------------------------------------------------------------------------------------------------

struct AbortBuilder
{
    const char* format;
    const char* extension;
    int framesPerPacket;
};

const AbortBuilder kAbortBuilders[] = {
    {"mux.avi", ".avi", 0},     {"mux.mpeg1", ".mpg", 0}, {"mux.mpeg2", ".mpg", 0}, {"mux.mpeg2.ac3", ".vob", 0},
    {"m2ts", ".m2ts", 240},     {"m2ts.h264", ".m2ts", 240}, {"wmv", ".wmv", 0},
};

// The user's abort, as the status node sees it: in the first pass, in the second, and once the last frame has
// passed while the codecs and the multiplexer still flush. An abort fails the run with the graph error; an abort
// that comes after the graph's last look at the flag lets the run finish a whole file. Either way, deleting the
// builder's files leaves nothing partial, and the next run works.
TEST(FaultTable, AnAbortInEveryPassOfEveryGraphLeavesNothingBehind)
{
    const std::string folder = testgen::makeTempFolder("fault_aborts");
    struct Phase
    {
        const char* name;
        int abortAfter;
    };
    const Phase phases[] = {{"first pass", 3}, {"second pass", kFrames + 3}, {"flushing", 2 * kFrames}};
    for (const AbortBuilder& b : kAbortBuilders) {
        for (const Phase& phase : phases) {
            SCOPED_TRACE(std::string(b.format) + ", " + phase.name);
            const std::string out = folder + "/aborted" + b.extension;
            FaultEncode encode(b.format, out, true);
            encode.listener->abortAfter = phase.abortAfter;
            const FaultRun run = encode.run(faultGoodShow(), b.framesPerPacket);
            if (run.finished) {
                EXPECT_STREQ(phase.name, "flushing") << "an abort before the end went unseen";
                EXPECT_EQ(run.positions, static_cast<std::size_t>(2 * kFrames));
            } else {
                EXPECT_EQ(run.code, kNVXGraphError) << run.message;
                EXPECT_NE(run.log.find("aborted"), std::string::npos) << run.log;
                EXPECT_EQ(run.positions, static_cast<std::size_t>(phase.abortAfter));
            }
            encode.builder->deleteOutputFiles();
            EXPECT_TRUE(faultFilesIn(folder).empty()) << faultFilesIn(folder).front();
        }
        expectAWorkingRun(folder, faultGoodShow());
    }
}

} // namespace
