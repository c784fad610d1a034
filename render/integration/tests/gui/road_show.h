#pragma once
// The show that the program's own code hands to the real engine: three flat pictures (the first with Ken Burns
// motion, a crossfade into the second), a half-transparent subtitle band over the second, and music under all of
// it; written by the slideshow writer in the order the produce command writes it. Times scale with a unit u:
//   picture 1 [0, 3u) with the motion, crossfade [2u, 3u), picture 2 [2u, 6u), subtitle [3u, 6u),
//   picture 3 [6u, 8u).
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "render/writers/slideshow_writer.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/enginelink/nvx_video.h"
#include "render/model/kenburns_params.h"
#include "render/model/plain_host.h"

namespace roadshow {

struct Rgb
{
    int r, g, b;
};

inline constexpr Rgb kPicture1 = {255, 0, 0}; // pure red: the pixel-order trap shows as blue
inline constexpr Rgb kPicture2 = {40, 80, 160};
inline constexpr Rgb kPicture3 = {60, 160, 60};
// The subtitle band: white at half opacity over the lower third of the frame.
inline constexpr int kBandAlpha = 128;
inline constexpr double kBandTop = 2.0 / 3.0;

// Straight-alpha blending of the band over a colour channel.
inline int overBand(int below)
{
    return (255 * kBandAlpha + below * (255 - kBandAlpha) + 127) / 255;
}

// The program folder: the data beside the test executable, as in an installation.
inline wxFileName programFolder()
{
    return wxFileName::DirName(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
}

// The application's folder: the installed data beside the test executable, and the theme folder that the
// application insists on and that no shipped theme fills yet.
inline wxFileName applicationFolder()
{
    const std::string folder = kestrel::media::testgen::makeTempFolder("road_program");
    const std::string installed = programFolder().GetPath().utf8_string();
    for (const char* name : {"animations", "filter", "skins", "profile", "lang", "misc"})
        ::symlink((installed + "/" + name).c_str(), (folder + "/" + name).c_str());
    ::mkdir((folder + "/themes").c_str(), 0700);
    return wxFileName::DirName(wxString::FromUTF8(folder));
}

// The host with the installed folders and the shipped transition and filter catalogue, as the program holds them.
inline med::CPlainHost& host()
{
    static med::CPlainHost* const made = [] {
        auto* host = new med::CPlainHost;
        host->formFolders(applicationFolder());
        const peru::P<med::CDescriptorCatalogue> catalogue = peru::adoptPtr(new med::CDescriptorCatalogue);
        catalogue->load(host->animationsFolder, host->filterFolder);
        host->catalogue = catalogue;
        // As the start-up does: the engine link and the frame grabbers' manager.
        peru::P<med::CKestrelHandler> engine;
        peru::createInto<med::CKestrelHandler>(engine);
        host->engineHandler = engine;
        peru::P<med::CNVXVideoManager> videos;
        peru::createInto<med::CNVXVideoManager>(videos);
        host->videoManager = videos;
        med::setHost(host);
        return host;
    }();
    return *made;
}

inline void prepareHost()
{
    host();
}

// The engine handler the host holds.
inline peru::P<med::CKestrelHandler> engineHandler()
{
    const peru::P<peru::IBase> engine = host().getEngineHandler();
    return peru::P<med::CKestrelHandler>(dynamic_cast<med::CKestrelHandler*>(engine.get()));
}

// A folder's URI text as the produce command and the preview link pass it.
inline std::string folderUri(const wxFileName& folder)
{
    return peru::pathToURIWxString(folder.GetPath(wxPATH_GET_SEPARATOR)).utf8_string();
}

struct Show
{
    double unit = 0;
    std::string folder;
    std::string pictures[3];
    std::string music;
    double length() const { return 8 * unit; }
};

inline void writeFlatPicture(const std::string& path, const Rgb& colour)
{
    wxImage image(160, 90);
    image.SetRGB(wxRect(0, 0, 160, 90), colour.r, colour.g, colour.b);
    image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

// The files of a show of that unit, made once.
inline const Show& show(double unit)
{
    static std::map<double, Show> made;
    if (const auto found = made.find(unit); found != made.end())
        return found->second;
    Show s;
    s.unit = unit;
    s.folder = kestrel::media::testgen::makeTempFolder("road_show");
    const Rgb colours[] = {kPicture1, kPicture2, kPicture3};
    for (int i = 0; i < 3; ++i) {
        s.pictures[i] = s.folder + "/picture" + std::to_string(i + 1) + ".png";
        writeFlatPicture(s.pictures[i], colours[i]);
    }
    s.music = s.folder + "/music.wav";
    kestrel::media::testgen::writeWav(s.music, {44100, 2, 440.0, 0.5, s.length()});
    return made.emplace(unit, s).first->second;
}

inline peru::P<graphics::CGraphicDocument> subtitleDocument()
{
    peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    document->SetContentBox(graphics::CDoubleRect(0.0, 0.0, 160.0, 90.0));
    wxImage band(4, 4);
    band.SetRGB(wxRect(0, 0, 4, 4), 255, 255, 255);
    band.InitAlpha();
    std::memset(band.GetAlpha(), kBandAlpha, 16);
    document->AddElement(peru::adoptPtr<graphics::CGraphicElement>(new graphics::CGraphicImage(
        wxBitmap(band, 32), graphics::CDoubleRect(0.0, 90.0 * kBandTop, 160.0, 90.0 * (1.0 - kBandTop)))));
    return document;
}

// What the track list writes: every item in timeline order.
inline void writeItems(med::ITracklistWriter& writer, const Show& s)
{
    const double u = s.unit;
    const peru::P<med::IPluginCatalogue> catalogue = host().catalogue;
    const peru::P<med::CPluginItem> crossfade =
        dynamic_cast<med::CDescriptorCatalogue*>(catalogue.get())->findByName("Crossfade");
    const peru::P<med::CKenBurnsParams> motion = med::CKenBurnsParams::create();
    motion->setStart(0.0, 0.0, 0.0);
    motion->setEnd(0.02, 0.0, 0.1);
    writer.writePicture(wxFileName(wxString::FromUTF8(s.pictures[0])), 3 * u, 0.0, 3 * u, 0.0, *wxBLACK, true, true,
                        false, motion);
    writer.writeTransition(crossfade, 2 * u, u, false, true, 0);
    writer.writePicture(wxFileName(wxString::FromUTF8(s.pictures[1])), 4 * u, 2 * u, 4 * u, 0.0, *wxBLACK, false, true,
                        false, nullptr);
    writer.writeSubtitle(101, subtitleDocument(), 3 * u, 3 * u, 0.0, 0);
    writer.writePicture(wxFileName(wxString::FromUTF8(s.pictures[2])), 2 * u, 6 * u, 2 * u, 0.0, *wxBLACK, false, true,
                        false, nullptr);
}

struct Descriptions
{
    wxString video;
    wxString audio;
};

// The two descriptions as the produce command and the preview link write them: one writer for the pictures,
// a second for the music.
inline Descriptions writeDescriptions(const Show& s)
{
    prepareHost();
    Descriptions out;
    const peru::P<med::CTracklistSlideshowXmlWriter> video =
        med::CTracklistSlideshowXmlWriter::create(false, *wxBLACK, false);
    writeItems(*video, s);
    video->resetAudioTracklist(true);
    out.video = video->getInfileText();
    const peru::P<med::CTracklistSlideshowXmlWriter> audio =
        med::CTracklistSlideshowXmlWriter::create(false, *wxBLACK, false);
    writeItems(*audio, s);
    audio->resetVideoTracklist(true);
    audio->writeMusic(wxFileName(wxString::FromUTF8(s.music)), s.length());
    out.audio = audio->getInfileText();
    return out;
}

// The bytes of a description text: one character per byte.
inline std::string descriptionBytes(const wxString& text)
{
    const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    return std::string(bytes.data(), bytes.length());
}

} // namespace roadshow
