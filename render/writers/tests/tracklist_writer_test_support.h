#pragma once
// The writers' tests: a host whose folders and descriptor catalogue are made for the test program, and reading a written description back both with the description's own reader and with the
// engine's parser.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include "engine/tests/description_support/engine_reads.h"
#include "render/description/infile.h"
#include "render/description/node_text.h"
#include "render/model/plain_host.h"

namespace writer_test {

// The src texts of the test catalogue's dedicated descriptors.
inline const std::string kFadeSrc = "fade\\fade.kfilter";
inline const std::string kSubtitleSrc = "subtitle\\subtitle.kfilter";
inline const std::string kSpecialSrc = "special\\special.kfilter";
inline const std::string kStillSrc = "still\\still.kseq";
inline const std::string kKenBurnsSrc = "kenburns\\kenburns.kseq";

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

inline void makeFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0700);
}

// The program folder, made once: descriptors of every dedicated kind in folders of their own, and one
// general transition with a default parameter.
inline const std::string& programFolder()
{
    static const std::string folder = [] {
        std::string root = std::string(std::getenv("TMPDIR")) + "/writersXXXXXX";
        EXPECT_NE(::mkdtemp(root.data()), nullptr);
        for (const char* sub :
             {"/skins", "/skins/default", "/animations", "/profile", "/filter", "/lang", "/themes", "/animations/still",
              "/animations/kenburns", "/animations/crossfade", "/filter/fade", "/filter/subtitle", "/filter/special"})
            makeFolder(root + sub);
        const std::string param = "<params hide=\"false\"><param range=\"0,1\" default=\"1\">fadein</param></params>";
        auto transition = [](const std::string& name, int use, const std::string& params) {
            return "<transitionfile><name text=\"" + name + "\" specialuse=\"" + std::to_string(use) +
                   "\"/><sequence src=\"" + name + ".kseq\"/><icon-menu src=\"none.png\"/>" + params +
                   "</transitionfile>";
        };
        auto filter = [](const std::string& name, int use, const std::string& params) {
            return "<filterfile><name text=\"" + name + "\" specialuse=\"" + std::to_string(use) +
                   "\"/><filter src=\"" + name + ".kfilter\"/><icon-menu src=\"none.png\"/>" + params + "</filterfile>";
        };
        writeFile(root + "/animations/still/transition_still.xml", transition("still", 2, "<params hide=\"false\"/>"));
        writeFile(root + "/animations/kenburns/transition_kenburns.xml",
                  transition("kenburns", 3, "<params hide=\"false\"/>"));
        writeFile(root + "/animations/crossfade/transition_crossfade.xml", transition("crossfade", 0, param));
        writeFile(root + "/filter/fade/filter_fade.xml", filter("fade", 100, param));
        writeFile(root + "/filter/subtitle/filter_subtitle.xml", filter("subtitle", 101, "<params hide=\"false\"/>"));
        writeFile(root + "/filter/special/filter_special.xml", filter("special", 102, "<params hide=\"false\"/>"));
        return root;
    }();
    return folder;
}

// The host with the test's folders and catalogue, installed for the writers.
inline med::CPlainHost& testHost()
{
    static med::CPlainHost* const host = [] {
        auto* made = new med::CPlainHost;
        made->formFolders(wxFileName::DirName(wxString::FromUTF8(programFolder())));
        const peru::P<med::CDescriptorCatalogue> catalogue = peru::adoptPtr(new med::CDescriptorCatalogue);
        catalogue->load(made->animationsFolder, made->filterFolder);
        made->catalogue = catalogue;
        return made;
    }();
    med::setHost(host);
    return *host;
}

inline void prepareHost()
{
    testHost();
}

// The general transition of the test catalogue.
inline peru::P<med::CPluginItem> crossfade()
{
    const peru::P<med::IPluginCatalogue> catalogue = testHost().catalogue;
    return dynamic_cast<med::CDescriptorCatalogue*>(catalogue.get())->findByName("crossfade");
}

// The description read back: the description's reader must take it and print it unchanged, and the
// engine's parser must accept it.
inline std::shared_ptr<kestrel::render::Description> readBack(const wxString& text)
{
    const std::string bytes(text.utf8_str());
    TiXmlDocument document;
    document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
    EXPECT_FALSE(document.Error()) << bytes;
    if (document.Error() || !document.RootElement())
        return nullptr;
    const peru::P<kestrel::infilexml::CInfile> infile = kestrel::infilexml::CInfile::create();
    infile->read(*document.RootElement());
    // The reader starts from both lists; a list the text lacks is dropped again.
    if (!document.RootElement()->FirstChildElement("videotracklist"))
        infile->setVideoTracklist(nullptr);
    if (!document.RootElement()->FirstChildElement("audiotracklist"))
        infile->setAudioTracklist(nullptr);
    EXPECT_EQ(kestrel::infilexml::writeNodeAsBytes(*infile, "infile"), bytes);
    return kestrel::render::testing::engineReads(bytes);
}

struct TrackSummary
{
    int index;
    double start;
    double duration;
    bool operator==(const TrackSummary&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TrackSummary& t)
{
    return out << "(" << t.index << ", " << t.start << ", " << t.duration << ")";
}

inline std::vector<TrackSummary> summarize(const kestrel::render::TrackList& list)
{
    std::vector<TrackSummary> out;
    for (const kestrel::render::Track& track : list.tracks)
        out.push_back({track.index, track.start, track.duration});
    return out;
}

// The tracks of the list whose filter src is the given one.
inline std::vector<const kestrel::render::Track*> tracksWithSrc(const kestrel::render::TrackList& list,
                                                                const std::string& src)
{
    std::vector<const kestrel::render::Track*> out;
    for (const kestrel::render::Track& track : list.tracks)
        if (track.item && track.item->src == src)
            out.push_back(&track);
    return out;
}

inline std::string paramText(const kestrel::render::Track& track, const char* name)
{
    const kestrel::render::Param* param = track.item ? track.item->params.find(name) : nullptr;
    return param ? param->text : std::string("(none)");
}

inline std::vector<std::string> paramNames(const kestrel::render::Track& track)
{
    std::vector<std::string> names;
    for (const kestrel::render::Param& param : track.item->params.items())
        names.push_back(param.name);
    return names;
}

} // namespace writer_test
