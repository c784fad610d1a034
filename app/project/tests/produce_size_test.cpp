// The size the production wizard shows against the size written: a short show of pictures moving slowly and
// music is produced through the real engine in every shipped file format, with the bit rate the wizard's
// calculator gives, and the file must come within a quarter of the estimate. The shipped profiles are used with
// their largest pictures halved in each direction, to keep the encodes short; the size rules scale with the
// pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <wx/ffile.h>
#include <wx/filename.h>

#include "app/production/bitrate_calculator.h"
#include "app/project/main_frame/produce_controller.h"
#include "cmake/test_main/test_paths.h"
#include "engine/tests/media_gen/media_gen.h"
#include "render/encode/tests/builder_test_support.h"

using namespace med;

namespace {

namespace fs = std::filesystem;
namespace testgen = kestrel::media::testgen;
namespace infile = kestrel::infilexml;

constexpr double kShowSeconds = 3.0;

struct SizeStatus : IProduceStatus
{
    peru::P<kestrel::nvxstatus::IProcessListener> createListener(bool, double) override
    {
        return peru::adoptPtr(new buildertest::GraphBuilderListener);
    }
    bool run(const peru::P<mge::IGraphBuilder>&, const peru::P<mge::IEncoder>& encoder, const peru::P<peru::IURI>&,
             std::int64_t, bool, bool) override
    {
        return encoder->run(nullptr);
    }
    wxString getUploadedAddress() override { return wxString(); }
};

struct SizeHost : IProduceHost
{
    void loadProduceModule(nvx_context* context, const std::string& name) override
    {
        nvx_loadPluginModule(context, name.c_str());
    }
    std::unique_ptr<IProduceStatus> openProduceStatus() override { return std::make_unique<SizeStatus>(); }
    void showOldPlayerNotice() override {}
    bool burnDisc(int, double, const peru::P<brm::discmenuxml::CContent>&, const wxString&, bool) override
    {
        return false;
    }
    buildertest::ShowTexts show;
};

// Pictures like a user's: each its own colour, shown one after the other, each zooming in and panning slowly.
// The pictures are the road's 400 x 300, scaled like the profile's pictures.
buildertest::ShowTexts slowlyMovingShow(const std::string& folder, double scale)
{
    const std::uint32_t colours[] = {0x3366CC, 0xCC6633, 0x33CC66, 0x996699};
    peru::P<infile::CInfile> description = infile::CInfile::create();
    peru::P<infile::CVideoTracklist> video = description->getVideoTracklist();
    video->setDuration(kShowSeconds);
    const double each = kShowSeconds / 2;
    for (int i = 0; i < 2; ++i) {
        const std::string path = folder + "/picture" + std::to_string(i) + ".jpg";
        testgen::PictureSpec spec;
        spec.width = static_cast<int>(400 * scale);
        spec.height = static_cast<int>(300 * scale);
        spec.rgb = colours[i];
        testgen::writePicture(path, spec);
        peru::P<infile::CPicture> picture = infile::CPicture::create();
        picture->setUri(peru::parseURI(peru::String("file://" + path)));
        picture->setStart({0, 0, 0});
        picture->setEnd({i % 2 ? 0.02 : -0.02, 0.01, 0.05});
        peru::P<infile::CTrack> track = infile::CTrack::create(i, each * i, each);
        track->setItem(picture);
        video->addTrack(track);
    }
    const std::string song = folder + "/song.mp3";
    testgen::ToneSpec tone;
    tone.rate = 44100;
    tone.seconds = kShowSeconds;
    testgen::writeMp3(song, tone, false, true);
    peru::P<infile::CAudioTracklist> audio = description->getAudioTracklist();
    audio->setDuration(kShowSeconds);
    peru::P<infile::CTrack> track = infile::CTrack::create(0, 0, kShowSeconds);
    track->setItem(infile::CAudio::create(0, kShowSeconds, peru::String("file://" + song)));
    audio->addTrack(track);
    return {infile::textBytes(description->toVideoOnlyText()), infile::textBytes(description->toAudioOnlyText())};
}

// The shipped profiles with every picture of 1440 or more pixels across halved in each direction (kept even).
// Smaller pictures stay: their sound would outweigh the pictures' share, and at half size the WMV of 1280 x 720
// no longer shows how slowly moving pictures run out of detail to spend the rate on.
peru::P<profile::IMediaFormats> halvedShippedFormats(const std::string& folder)
{
    wxString text;
    if (!wxFFile(wxString(lumetta::test::path("LUMETTA_DATA") + "/profile/mediaformats.xml")).ReadAll(&text))
        return nullptr;
    const std::regex size(R"re(width="(\d+)" height="(\d+)")re");
    std::string halved;
    const std::string shipped = text.utf8_string();
    std::size_t last = 0;
    for (auto it = std::sregex_iterator(shipped.begin(), shipped.end(), size); it != std::sregex_iterator(); ++it) {
        int width = std::stoi((*it)[1]);
        int height = std::stoi((*it)[2]);
        if (width >= 1440)
            width = width / 4 * 2, height = height / 4 * 2;
        halved += shipped.substr(last, static_cast<std::size_t>(it->position()) - last);
        halved += "width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"";
        last = static_cast<std::size_t>(it->position() + it->length());
    }
    halved += shipped.substr(last);
    const wxString path = wxString::FromUTF8(folder + "/mediaformats.xml");
    wxFFile(path, "w").Write(wxString::FromUTF8(halved));
    return profile::loadMediaFormats(path);
}

peru::P<profile::IProfile> findProfile(const profile::IMediaFormats& formats, const std::string& textId,
                                       peru::P<profile::IMediaFormat>& format)
{
    for (int f = 0; f < formats.getFormatCount(); ++f)
        for (int p = 0; p < formats.getFormat(f)->getProfileCount(); ++p)
            if (formats.getFormat(f)->getProfile(p)->getTextId() == textId) {
                format = formats.getFormat(f);
                return format->getProfile(p);
            }
    return nullptr;
}

// Still pictures that move slowly compress far below the rate asked for once the encoder has reached its finest
// quantiser; at the best quality the MPEG-2 and WMV files then came out at half the size shown.
TEST(ProducedSize, EveryFileFormatWritesAboutTheSizeTheWizardShows)
{
    const std::string folder = testgen::makeTempFolder("produced_size");
    const peru::P<profile::IMediaFormats> shipped =
        profile::loadMediaFormats(wxString(lumetta::test::path("LUMETTA_DATA") + "/profile/mediaformats.xml"));
    const peru::P<profile::IMediaFormats> formats = halvedShippedFormats(folder);
    ASSERT_TRUE(shipped && formats);

    struct Case
    {
        const char* profile;
        double quality;        // the wizard's slider / 100
        double pictures = 1.0; // the pictures' size against the road's
    };
    const Case cases[] = {
        {"med.profile.wmv.hd720", 1.0},
        {"med.profile.wmv.standard", 0.5},
        {"med.profile.avi.standard", 1.0},
        // Smaller photos, enlarged to the video's size, hold less detail: only the finest quantiser spends the rate.
        {"med.profile.avi.standard", 1.0, 0.5},
        {"med.profile.mpeg.vcd", 1.0},
        {"med.profile.mpeg2.mp2", 1.0},
        {"med.profile.m2ts.hd", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.profile << " at quality " << c.quality << ", pictures " << c.pictures);
        ProduceChoice choice;
        choice.profile = findProfile(*formats, c.profile, choice.format);
        ASSERT_TRUE(choice.profile);
        peru::P<profile::IMediaFormat> shippedFormat;
        const peru::P<profile::IProfile> shippedProfile = findProfile(*shipped, c.profile, shippedFormat);
        ASSERT_TRUE(shippedProfile);
        const auto widthOf = [](const profile::IProfile& p) {
            return p.getVideo(0)->getAspect16To9()->getQuality(0)->getWidth();
        };
        SizeHost host;
        host.show = slowlyMovingShow(folder, c.pictures * double(widthOf(*choice.profile)) / widthOf(*shippedProfile));
        // As the wizard asks: the 16:9 pictures, the first sound list, PAL's 25 frames a second.
        const peru::P<profile::IVideoAspect> aspect = choice.profile->getVideo(0)->getAspect16To9();
        const peru::P<profile::IAudio> audio = choice.profile->getAudio(0);
        const peru::P<CBitrateCalculator> calculator = CBitrateCalculator::create(aspect, audio, kShowSeconds, 1, 25);
        const double estimate = calculator->sizeForQuality(c.quality);
        ASSERT_GT(estimate, 0);
        choice.bitrate = calculator->calculate(estimate, aspect, audio);
        ASSERT_TRUE(choice.bitrate);
        ASSERT_GT(choice.bitrate->getVideoBitrate(), 0);
        choice.quality = c.quality;
        choice.targetFile = wxString::FromUTF8(folder + "/show." + choice.profile->getExtension());

        const std::string work = testgen::makeTempFolder("produced_size_work");
        ProduceEnvironment environment;
        environment.workFolder = wxFileName::DirName(wxString::FromUTF8(work));
        environment.showLength = kShowSeconds;
        environment.videoDescription = wxString::FromUTF8(host.show.video);
        environment.audioDescription = wxString::FromUTF8(host.show.audio);
        CProduceController controller(host, std::move(environment));
        ASSERT_TRUE(controller.produceFile(choice).succeeded);
        const double written = static_cast<double>(fs::file_size(choice.targetFile.utf8_string())) / (1024 * 1024);
        EXPECT_NEAR(written / estimate, 1.0, 0.25) << written << " MB written, " << estimate << " MB shown";
        fs::remove(choice.targetFile.utf8_string());
        fs::remove_all(work);
    }
    fs::remove_all(folder);
}

} // namespace
