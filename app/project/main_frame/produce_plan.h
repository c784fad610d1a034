#pragma once
// What a production into a file needs besides the window: the media-graph modules, the builder and its
// multiplexer, the pass count, the encoder records and the log lines, worked out from the production wizard's
// choices. Window-free, so the rules can be checked on their own.
#include <cstdint>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "app/production/bitrate_calculator.h"
#include "render/encode/graph_builder.h"
#include "render/profiles/media_formats.h"

namespace med {

enum class ProduceBuilderKind { ffmpeg, wmf, blurayM2ts };

struct ProducePlan
{
    // Loaded into the media-graph context before the builder factory is made.
    std::vector<std::string> contextModules;
    // Loaded after the factory, just before the builder is asked for; empty when none.
    std::string builderModule;
    ProduceBuilderKind builder = ProduceBuilderKind::ffmpeg;
    // The ffmpeg builder's multiplexer; empty for the other builders.
    std::string multiplexer;
    bool twoPass = false;
    // The records without their texts and listener: the command binds those to strings it keeps alive.
    VideoEncoderInfo video;
    AudioEncoderInfo audio;
    // In the order they are logged after the heading "Selectedprofile".
    wxArrayString logLines;
};

// The production wizard's answers, read once it closed with Produce.
struct ProduceChoice
{
    bool dvd = false;
    bool bluray = false;
    peru::P<profile::IMediaFormat> format;
    peru::P<profile::IProfile> profile;
    peru::P<CBitrateCalculatorResult> bitrate;
    // With the profile's extension.
    wxString targetFile;
    // 0 to 1.
    double quality = 1.0;
    bool upload = false;
    wxString serviceUser;
    wxString servicePassword;
    wxString serviceTitle;
    wxString serviceDescription;
    wxString serviceKeywords;
    std::int64_t estimatedSize = 0;
    int drive = 0;
    double speed = -1.0;
    wxString discLabel;
    bool addMenu = false;
    bool pal = true;
    bool bluray1080 = false;
};

// The first module every production loads.
inline constexpr const char* kProduceBaseModule = "zvk_ffmpeg05.dll";
// The base URI produce hands the engine, which reads it as no base.
inline constexpr const char* kProduceBaseUri = "file:///C:/";

// Raises med::CError code 2 for a format kind that has no builder (the disc kind 4 among them) and when the
// bit-rate result has no video or audio quality.
ProducePlan makeProducePlan(const profile::IMediaFormat& format, const profile::IProfile& profile,
                            const CBitrateCalculatorResult& bitrate, double quality);

// A render description as the writers give it (their printed UTF-8 as toolkit text): back to those bytes.
std::string produceDescriptionBytes(const wxString& text);

} // namespace med
