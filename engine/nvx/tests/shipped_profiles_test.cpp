// The shipped profile file, read as the program reads it: parameters inherited downwards, the two-pass choice
// of the production, and codecs that agree with what each format's graph encodes.
#include "engine/include/nvx.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cmake/test_main/test_paths.h"

namespace {

namespace fs = std::filesystem;

using Params = std::map<std::string, std::string>;

// Each element starts with a copy of its parent's parameters and adds its own.
Params inherit(const Params& parent, const TiXmlElement* element)
{
    // The parent's values are copied first, so a parameter of the same name on the element
    // replaces the inherited one. With gop 50 above and gop 25 here, the result holds 25. Only
    // direct "param" children are read.
    Params params = parent;
    for (const TiXmlElement* p = element->FirstChildElement("param"); p; p = p->NextSiblingElement("param"))
        params[p->Attribute("name") ? p->Attribute("name") : ""] = p->Attribute("value") ? p->Attribute("value") : "";
    return params;
}

// Turns a word into its position in the list, counted from 1, and gives 0 for a missing or
// unlisted word. In {"mp2", "mp3", "ac3"}, "ac3" gives 3. The order of each list therefore defines
// the numbers the tests compare with, and reordering one changes their meaning.
int code(const char* word, std::initializer_list<const char*> words)
{
    int index = 1;
    for (const char* w : words) {
        if (word && std::string_view(word) == w)
            return index;
        ++index;
    }
    return 0;
}

// One quality entry with its parameters already merged from the root down to the entry itself, so
// no lookup in a parent is needed later.
struct Quality
{
    int width;
    double quality;
    Params params;
};

// A profile flattened out of the XML. The three type fields hold numbers from code(), where 0
// means the word was missing or not in the list.
struct Profile
{
    int formatType;
    std::string name;
    int videoType;
    int audioType;
    std::vector<Quality> qualities; // both aspects, best first
    std::vector<std::pair<int, int>> frameRates;
};

// Walks formats, profiles, aspects and qualities, passing the merged parameters down one level at
// a time. It uses EXPECT throughout because ASSERT needs a function that returns void, so a failed
// check is recorded and reading goes on.
std::vector<Profile> loadProfiles(Params& rootParams, int& formatCount)
{
    const fs::path folder = fs::path(lumetta::test::path("LUMETTA_DATA")) / "profile";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    EXPECT_EQ(files.size(), 1u) << "the program reads the first file it finds";
    TiXmlDocument document;
    // The file is opened by its fixed name. Together with the count of one above, this shows that
    // the only file in the folder is this one.
    EXPECT_TRUE(document.LoadFile((folder / "mediaformats.xml").string().c_str()));
    const TiXmlElement* root = document.RootElement();
    EXPECT_STREQ(root->Value(), "mediaformats");
    rootParams = inherit({}, root);
    std::vector<Profile> profiles;
    formatCount = 0;
    for (const TiXmlElement* f = root->FirstChildElement("format"); f; f = f->NextSiblingElement("format")) {
        ++formatCount;
        const Params formatParams = inherit(rootParams, f);
        EXPECT_EQ(code(f->Attribute("subtype"), {"fileexport", "portalupload"}), 1);
        // The positions matter to the code below: "mpeg2" is 3, "wmv" is 5 and "m2ts" is 6, and
        // formatName and the WMV test rely on these numbers.
        const int type = code(f->Attribute("type"), {"avi", "mpeg", "mpeg2", "dvd", "wmv", "m2ts"});
        for (const TiXmlElement* p = f->FirstChildElement("profile"); p; p = p->NextSiblingElement("profile")) {
            const Params profileParams = inherit(formatParams, p);
            Profile profile{type, p->Attribute("text") ? p->Attribute("text") : "", 0, 0, {}, {}};
            const TiXmlElement* video = p->FirstChildElement("video");
            const TiXmlElement* audio = p->FirstChildElement("audio");
            // A profile needs exactly one video element and at least one audio element. One that
            // lacks either is reported and then left out, so the returned list holds only profiles
            // with both.
            EXPECT_TRUE(video && audio && !video->NextSiblingElement("video")) << profile.name;
            if (!video || !audio)
                continue;
            profile.videoType = code(video->Attribute("type"), {"mpeg4", "mpeg2", "vc1", "h263"});
            profile.audioType = code(audio->Attribute("type"), {"mp2", "mp3", "ac3"});
            const Params videoParams = inherit(profileParams, video);
            // The qualities of all aspects go into one list in file order. Parameters are merged
            // from video to aspect to quality, so the nearest element wins.
            for (const TiXmlElement* a = video->FirstChildElement("aspect"); a; a = a->NextSiblingElement("aspect"))
                for (const TiXmlElement* q = a->FirstChildElement("quality"); q; q = q->NextSiblingElement("quality"))
                    profile.qualities.push_back(
                        {std::atoi(q->Attribute("width")), std::stod(q->Attribute("quality")),
                         inherit(inherit(videoParams, a), q)});
            // Without a "framerates" element the list stays empty, and the comparison with 25/1 in
            // the WMV test then fails.
            if (const TiXmlElement* rates = video->FirstChildElement("framerates"))
                for (const TiXmlElement* r = rates->FirstChildElement("framerate"); r;
                     r = r->NextSiblingElement("framerate"))
                    profile.frameRates.emplace_back(std::atoi(r->Attribute("num")), std::atoi(r->Attribute("den")));
            profiles.push_back(std::move(profile));
        }
    }
    return profiles;
}

// The production encodes twice unless the picture is at least 1280 wide at a quality above one half.
bool twoPasses(const Quality& quality)
{
    // At width 1280, quality 0.5 still gives two passes and 0.6 gives one. At width 720 even 0.9
    // gives two.
    return quality.quality <= 0.5 || quality.width < 1280;
}

TEST(ShippedProfiles, WmvProfilesInheritTheirFormatsParametersAndChooseTheirPasses)
{
    Params root;
    int formats = 0;
    const auto profiles = loadProfiles(root, formats);
    EXPECT_EQ(formats, 5);
    int wmv = 0;
    int onePass = 0;
    for (const Profile& profile : profiles) {
        // This check stands before the WMV filter, so it covers the profiles of every format.
        EXPECT_EQ(profile.frameRates, (std::vector<std::pair<int, int>>{{25, 1}})) << profile.name;
        if (profile.formatType != 5)
            continue;
        ++wmv;
        for (const Quality& q : profile.qualities) {
            // at() throws when the parameter was not inherited, so a missing value fails the test
            // instead of comparing as an empty string.
            EXPECT_EQ(q.params.at("gop"), "50") << "from the format, through profile, video and aspect";
            EXPECT_EQ(q.params.at("maxbpp"), "0.30");
            EXPECT_EQ(q.params.at("minbpp"), "0.04");
            // This holds only if each WMV quality at least 1280 wide is above one half. An entry
            // 1920 wide at 0.4 would give two passes and fail here.
            EXPECT_EQ(twoPasses(q), q.width < 1280) << profile.name << " " << q.width;
            onePass += !twoPasses(q);
        }
    }
    EXPECT_EQ(wmv, 3);
    EXPECT_GE(onePass, 3);
    // With no parameters on the root, the values checked above cannot have come from there.
    EXPECT_TRUE(root.empty());
}

// What the produce command asks the engine for, by format kind and sound.
const char* formatName(int kind, int audioType)
{
    switch (kind) {
    case 1: return "mux.avi";
    case 2: return "mux.mpeg1";
    case 3: return audioType == 3 ? "mux.mpeg2.ac3" : "mux.mpeg2";
    case 6: return "mux.m2ts.mpeg2.lpcm";
    default: return nullptr; // WMV has a graph of its own
    }
}

TEST(ShippedProfiles, ProfileCodecsMatchTheFormatsGraph)
{
    Params root;
    int formats = 0;
    // The profile's label of each codec the graph may encode (MPEG-1 video has no word of its own; LPCM none).
    const std::map<std::string, int> videoLabels = {{"mpeg4.video", 1}, {"mpeg1.video", 2}, {"mpeg2.video", 2}};
    const std::map<std::string, int> audioLabels = {{"mp2.audio", 1}, {"mp3.audio", 2}, {"ac3.audio", 3},
                                                    {"lpcm.audio", 0}};
    for (const Profile& profile : loadProfiles(root, formats)) {
        SCOPED_TRACE(profile.name);
        const char* name = formatName(profile.formatType, profile.audioType);
        if (!name) {
            EXPECT_EQ(profile.formatType, 5);
            EXPECT_EQ(profile.videoType, 3) << "WMV video is labelled VC-1";
            EXPECT_EQ(profile.audioType, 0) << "WMA has no word";
            continue;
        }
        const char* video = nullptr;
        const char* audio = nullptr;
        ASSERT_EQ(nvx_formatGetCodecs(name, &video, &audio), 1) << name;
        // Several codecs may share one label, as MPEG-1 and MPEG-2 video do. For kind 3 with audio
        // 3 the name is "mux.mpeg2.ac3", whose codecs map to 2 and 3. A codec absent from the
        // maps, such as "h264.video", makes at() throw and fails the test.
        EXPECT_EQ(videoLabels.at(video), profile.videoType) << name;
        EXPECT_EQ(audioLabels.at(audio), profile.audioType) << name;
    }
}

} // namespace
