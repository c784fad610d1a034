#pragma once
// The common part of the render-description writers: transitions, music, subtitles, credits, the two
// list resets and the outputs. Clips and pictures are written by the slideshow and the movie writer.
#include <cstdint>
#include <vector>

#include "framework/core/toolkit/xml_print.h"
#include "render/description/infile.h"
#include "render/description/track_items.h"
#include "render/writers/tracklist_writer.h"

namespace med {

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
    // What printInfileElement gave.
    enum class EmbeddedPrint {
        printed,
        // Only the tree can be printed, by the toolkit's Save: it is in tree, and the printer's bytes are of no use.
        tree,
        // takeInfileElement would give null; the printer's bytes are of no use.
        unparsed
    };
    // In place of takeInfileElement, for a project printed as bytes: the element printed into printer, at that
    // indentation, as the printer prints the tree takeInfileElement gives, without holding that tree.
    EmbeddedPrint printInfileElement(int indent, peru::CXmlBytesPrinter& printer, wxXmlNode*& tree);
    // The tree of the description printInfileElement printed, as it printed it.
    wxXmlNode* preparedInfileElement() const;

    // The description itself, for callers that go on working on the tree.
    const peru::P<kestrel::infilexml::CInfile>& getInfile() const { return m_infile; }
    // For the copy a project file embeds beside its items: the pictures on titles and credits pages are stored with
    // the items, and left out here.
    void setPicturesStoredElsewhere(bool on) { m_picturesElsewhere = on; }

protected:
    CKestrelWriterBase();
    ~CKestrelWriterBase() override;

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
};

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
