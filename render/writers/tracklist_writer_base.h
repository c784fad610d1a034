#pragma once
// The common part of the render-description writers: transitions, music, subtitles, credits, the two
// list resets and the outputs. Clips and pictures are written by the slideshow and the movie writer.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/core/toolkit/xml_print.h"
#include "render/description/infile.h"
#include "render/description/track_items.h"
#include "render/writers/tracklist_writer.h"

namespace med {

struct IExtraParams;

class CKestrelWriterBase : public peru::CObject, public virtual ITracklistWriter
{
public:
    // Where the stacking order of the engine puts each kind of track.
    static constexpr std::int32_t kFirstVideoTrack = -100000000;
    static constexpr std::int32_t kFirstPictureTrack = -100000;
    static constexpr std::int32_t kFirstOverlayTrack = 10000000;
    static constexpr std::int32_t kCreditsTrack = 9999999;

    void writeTransition(const peru::P<CPluginItem>& transition, double start, double duration, bool autoResizable,
                         bool manual, std::int32_t index) override;
    void writeMusic(const wxFileName& file, double duration) override;
    void writeSubtitle(std::int32_t specialUse, const peru::P<graphics::CGraphicDocument>& document, double start,
                       double duration, double fadeDuration, std::int32_t order) override;
    void writeCredits(const peru::P<CCreditsWizardResult>& credits, double start, double duration) override;
    void resetVideoTracklist(bool remove) override;
    void resetAudioTracklist(bool remove) override;
    double getCurrentTime() override { return m_currentTime; }
    // The disc-menu content of the show: the display settings of the application and this description as
    // the one entry "slideshow".
    wxString getXml() override;
    wxString getInfileText() override;
    // Null when the text does not parse.
    wxXmlNode* takeInfileElement() override;
    // In place of takeInfileElement, for a project printed as bytes: the element printed into printer, at that
    // indentation, as the printer prints the tree takeInfileElement gives, without that tree or the text it is read
    // from. False where that text would not read back (bytes that are no UTF-8, characters XML cannot carry): the
    // printer's bytes are then of no use.
    bool printInfileElement(int indent, peru::CXmlBytesPrinter& printer);
    // The tree of the description printInfileElement printed, as it printed it (without streamed tracks).
    wxXmlNode* preparedInfileElement() const;

    // What the writer reads of the program (its catalogue's descriptors and their files, its folders, the output's
    // aspect) and of the documents of titles and credits, read beforehand on the thread they belong to: the writer
    // may then write the show on another thread, and asks the program and the documents nothing there. What was
    // not read beforehand is asked for as it comes.
    void resolveDescriptor(const CPluginItem& descriptor);
    void resolveProgramValues();
    // The page the title of that order (its place among the show's titles) draws, for writeSubtitle, which then
    // reads nothing of the document it is given.
    void prepareTitlePage(std::int32_t order, graphics::CGraphicDocument& document);
    // The page prepared for the title of order `from` now belongs to the title of order `to`, those between moving by
    // one as the show's titles do: -1 for `from` makes room at `to` (a title put in there), -1 for `to` lets go of the
    // page (that title taken out).
    void movePreparedTitle(std::int32_t from, std::int32_t to);
    // The pages of credits, for writeCredits of `key` (a copy of credits that holds their values but no pages).
    void prepareCreditsPages(const CCreditsWizardResult* key, const CCreditsWizardResult& credits);

    // The video list's tracks are printed as they are written, at that indentation (the list's own indentation plus
    // one step), and kept as bytes instead of as the description's nodes: a long show's description holds no more
    // than its text. printInfileElement prints them in their place; the writer's other outputs leave them out.
    void streamVideoTracks(int trackIndent, int indentStep, const wxString& eol);
    // A streamed track held a character the description's text cannot carry: the description cannot be printed.
    bool isStreamBroken() const { return m_streamBroken; }
    std::uint64_t streamedBytes() const { return m_streamedBytes; }
    // The printed infile element around the streamed tracks: head, the tracks, then tail. False where the description
    // cannot be printed (it would not read back). Runs the outputs' last steps as printInfileElement does.
    bool printStreamedInfile(int indent, int indentStep, const wxString& eol, std::string& head, std::string& tail);
    // In pieces of a few megabytes: a long description grows without being copied as it does.
    const std::vector<std::string>& streamedTracks() const { return m_streamed; }

    // The description itself, for callers that go on working on the tree.
    const peru::P<kestrel::infilexml::CInfile>& getInfile() const { return m_infile; }
    // For the copy a project file embeds beside its items: the pictures on titles and credits pages are stored with
    // the items, and left out here.
    void setPicturesStoredElsewhere(bool on) { m_picturesElsewhere = on; }

protected:
    CKestrelWriterBase();
    ~CKestrelWriterBase() override;

    // getPluginSourcePath and getDedicatedDescriptor, once for each descriptor.
    peru::String sourceOf(const CPluginItem& descriptor);
    peru::P<CPluginItem> dedicatedDescriptor(std::int32_t specialUse);

    // Runs first in each output.
    virtual void beforeOutput() {}

    // A fade through black (or, as alpha fade, of an overlay's own opacity) at the current overlay index.
    void addFadeTrack(bool fadeIn, double start, double duration);
    void addAlphaFadeTrack(bool fadeIn, double start, double duration);
    void addSpecialFilterTrack(double start, double duration);
    void addVideoTrack(std::int32_t index, double start, double duration,
                       const peru::P<kestrel::infilexml::CTrackItem>& item);
    // Also makes the item the last audio item.
    void addAudioTrack(std::int32_t index, double start, double duration,
                       const peru::P<kestrel::infilexml::CAudio>& item);
    void extendCurrentTime(double end);

    std::int32_t m_videoTrackCounter = kFirstVideoTrack;
    std::int32_t m_pictureTrackCounter = kFirstPictureTrack;
    std::int32_t m_overlayTrackCounter = kFirstOverlayTrack;
    double m_currentTime = 0.0;
    bool m_silenceFallback = true;
    peru::P<kestrel::infilexml::CInfile> m_infile;
    peru::P<kestrel::infilexml::CAudio> m_lastAudio;
    bool m_firstPiece = true;

private:
    struct MusicEntry
    {
        wxFileName file;
        double duration;
    };

    void addFade(bool fadeIn, bool alpha, double start, double duration);
    void buildAudioTracklist();
    // The music and the track-list durations, as every output needs them.
    void prepareTracklists();

    std::vector<MusicEntry> m_music;
    bool m_picturesElsewhere = false;

    struct Resolved
    {
        peru::P<CPluginItem> descriptor;
        peru::String source;
        peru::P<IExtraParams> defaults;
    };
    // By descriptor; the descriptor is held so that its address names no other.
    std::unordered_map<const CPluginItem*, Resolved> m_resolved;
    const Resolved& resolved(const CPluginItem& descriptor);
    // By special use; null where the catalogue has none.
    std::map<std::int32_t, peru::P<CPluginItem>> m_dedicated;
    bool m_programValuesResolved = false;
    wxFileName m_skinFolder;
    double m_aspectRatioValue = 16.0 / 9.0;
    std::map<std::int32_t, peru::String> m_titlePages;
    std::map<const CCreditsWizardResult*, std::vector<peru::String>> m_creditsPages;

    // A track printed after those printed before it, at that indentation.
    void printStreamedTrack(const kestrel::infilexml::CTrack& track, int indent, int indentStep, const wxString& eol);
    // A credits page as writeCredits embeds it.
    peru::String creditsPageText(peru::P<graphics::CGraphicDocument> page, double aspectRatio);

    int m_streamIndent = -1;
    int m_streamStep = 1;
    wxString m_streamEol;
    std::vector<std::string> m_streamed;
    std::uint64_t m_streamedBytes = 0;
    bool m_streamBroken = false;
};

// The entries of a map by title order after a title's move, as movePreparedTitle tells it.
template <typename Prepared>
void movePreparedTitleOrder(std::map<std::int32_t, Prepared>& prepared, std::int32_t from, std::int32_t to)
{
    std::map<std::int32_t, Prepared> moved;
    while (!prepared.empty()) {
        auto entry = prepared.extract(prepared.begin());
        std::int32_t order = entry.key();
        if (order == from) {
            if (to < 0)
                continue;
            order = to;
        } else {
            // Out of the place it left, then into the one it took.
            if (from >= 0 && order > from)
                --order;
            if (to >= 0 && order >= to)
                ++order;
        }
        entry.key() = order;
        moved.insert(std::move(entry));
    }
    prepared.swap(moved);
}

// The src of a filter item made from the descriptor: its source file relative to the filter folder (filter
// descriptors) or to the animations folder, with "\" between the parts.
wxString getPluginSourcePath(const CPluginItem& descriptor);
// The dedicated descriptor of that special use (2, 3, 100, 101, 102) in the application's catalogue; med::CError
// code 3 when the catalogue has none.
peru::P<CPluginItem> getDedicatedDescriptor(std::int32_t specialUse);
// The document saved under "graphicdocument" with its resources inline, as unpadded Base64 of the XML; its pictures
// left out with withoutPictures.
wxString makeGraphicDocumentPageText(graphics::CGraphicDocument& document, bool withoutPictures = false);
// A description printed by the render-description printer, as toolkit text.
wxString descriptionBytesToWxString(const std::string& bytes);

} // namespace med
