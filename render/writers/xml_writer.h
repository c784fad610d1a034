#pragma once
// The project file writer: builds the project XML with the toolkit's nodes as the track list hands its
// items over. Clips and pictures become "video" and "picture" entries of the "tracks" list, their effects
// embedded as the parameter elements of a render-description filter.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <wx/arrstr.h>

#include <wx/xml/xml.h>

#include "framework/core/error/app_error.h"
#include "render/description/track_items.h"
#include "render/writers/tracklist_writer.h"
#include "render/writers/tracklist_writer_base.h"

namespace med {

// Key/value settings of a project.
struct ISettingsWriter : virtual peru::IBase
{
    virtual void writeSetting(const wxString& key, const wxString& value) = 0;
};

// Where a project printed as it is written puts its bytes, in order.
struct IXmlBytesOut
{
    virtual ~IXmlBytesOut() = default;
    virtual void write(std::string_view bytes) = 0;
    // How many bytes it has taken.
    virtual std::uint64_t written() const = 0;
};

// A project that would be larger than the largest one the program reads: it is not written.
class CProjectTooLarge : public CError
{
public:
    explicit CProjectTooLarge(std::uint64_t maxBytes);
};

class CXmlWriter : public peru::CObject, public virtual ITracklistWriter, public virtual ISettingsWriter
{
public:
    static peru::P<CXmlWriter> create(bool slideshow, std::int32_t version);

    void writeSetting(const wxString& key, const wxString& value) override;
    void writeListSetting(const wxString& key, const wxArrayString& values);
    void setTitle(const wxString& title) { m_title = title; }
    // 1 = 16:9, anything else 4:3; 1 = PAL, anything else NTSC.
    void setAspectKind(std::int32_t kind) { m_aspectKind = kind; }
    void setVideoNorm(std::int32_t norm) { m_videoNorm = norm; }
    // Takes ownership; placed under "kestrel-xml" by getXml. A second call replaces the first tree.
    void setEmbeddedRenderDescription(wxXmlNode* root);
    // The description of that writer, placed as takeInfileElement's tree would be and printed straight from its
    // pieces when the project is printed: the tree of a long show's description was the most memory its save took.
    // The document then holds an empty "infile" element in its place. Replaces a tree given before.
    void setEmbeddedRenderDescription(const peru::P<CKestrelWriterBase>& render);

    void writeVideo(const wxFileName& file, const CutList& cuts, double start, double inPoint, double duration,
                    double fade, bool hasSound, const peru::P<IExtraParams>& effect) override;
    void writePicture(const wxFileName& file, double pictureDuration, double start, double duration, double rotation,
                      const wxColour& background, bool kenBurns, bool shadow, bool autoResizable,
                      const peru::P<IExtraParams>& effect) override;
    void writeTransition(const peru::P<CPluginItem>& transition, double start, double duration, bool autoResizable,
                         bool manual, std::int32_t index) override;
    void writeMusic(const wxFileName& file, double duration) override;
    void writeSubtitle(std::int32_t specialUse, const peru::P<graphics::CGraphicDocument>& document, double start,
                       double duration, double fadeDuration, std::int32_t order) override;
    void writeCredits(const peru::P<CCreditsWizardResult>& credits, double start, double duration) override;
    void resetVideoTracklist(bool) override {}
    void resetAudioTracklist(bool) override {}
    double getCurrentTime() override { return 0; }
    // Appends the display system, the embedded render description and the title (once), then prints the
    // document with the XML declaration and indent step 1.
    wxString getXml() override;
    // The same as the file's bytes (UTF-8), printed without the toolkit's text in between, which for a large project
    // cost more than the printing.
    std::string getXmlBytes();
    wxString getInfileText() override { return {}; }
    wxXmlNode* takeInfileElement() override { return nullptr; }

    // What the project holds of the documents of a title (the title of that order among the show's titles) and of
    // credits, made beforehand on the thread the documents belong to: writeSubtitle and writeCredits (of `key`, a
    // copy of credits that holds their values but no pages) then read nothing of the documents.
    void prepareTitle(std::int32_t order, graphics::CGraphicDocument& document);
    void prepareCredits(const CCreditsWizardResult* key, const CCreditsWizardResult& credits);
    // What was prepared of the title of order `from` follows it to `to`, as CKestrelWriterBase::movePreparedTitle.
    void movePreparedTitle(std::int32_t from, std::int32_t to) { movePreparedTitleOrder(m_preparedTitles, from, to); }

    // The project is printed into out as it is written: its start at once, each entry of its tracks as it comes
    // (they are not kept), the rest by finishStream. An embedded render writer given before prints its video tracks
    // as they come too. Once out holds more than maxBytes the writing throws CProjectTooLarge. Every character must
    // be one XML carries (a control character is none): any other throws CError.
    void streamTo(IXmlBytesOut& out, std::uint64_t maxBytes);
    // The rest after the tracks: the settings, music, titles, display system, the embedded render description and
    // the title. The description is left out where the project would be larger than maxBytes with it; answers
    // whether it went in. CProjectTooLarge when the project passes maxBytes even without it (the rest is not
    // written).
    bool finishStream();

    // Appends the children of the filter's element, as the render-description printer writes it, to the
    // target; nothing when the printed text does not read back.
    static void parseInfile(const kestrel::infilexml::CFilter& filter, wxXmlNode* target);

    const wxXmlDocument& getDocument() const { return m_document; }
    wxXmlNode* getTracksElement() const { return m_tracks; }
    wxXmlNode* getSettingsElement() const { return m_settings; }
    wxXmlNode* getMusicItemsElement() const { return m_musicItems; }
    wxXmlNode* getSubtitlesElement() const { return m_subtitles; }
    std::int32_t getVersion() const { return m_version; }

protected:
    // The root "movieeditor" with its "tracks", "settings", "musicitems" and "subtitles" lists.
    CXmlWriter(bool slideshow, std::int32_t version);
    ~CXmlWriter() override;

    // The running index that clips, pictures and the other items share.
    std::int32_t takeNextIndex() { return m_indexCounter++; }

private:
    // Appends to one of the lists in constant time: the toolkit's AddChild walks the whole list each time, which made
    // a project of ten thousand pictures take a minute to save. What was appended to a list in another way (through
    // the getters) is walked over from where the last append ended.
    wxXmlNode* append(wxXmlNode* parent, wxXmlNode* child);
    wxXmlNode* appendElement(wxXmlNode* parent, const char* name);
    // The display system, the embedded description and the title join the document, once.
    void appendClosingElements();
    // A streamed entry of the tracks is printed and let go.
    void streamTrack(wxXmlNode* entry);
    // Around an entry of the tracks printed straight into the stream.
    peru::CXmlBytesPrinter& beginStreamedTrack();
    void endStreamedTrack();
    void flushStream(bool all);
    void failStream();

    wxXmlDocument m_document;
    std::map<const wxXmlNode*, wxXmlNode*> m_lastChildren;
    wxXmlNode* m_tracks = nullptr;
    wxXmlNode* m_settings = nullptr;
    wxXmlNode* m_musicItems = nullptr;
    wxXmlNode* m_subtitles = nullptr;
    wxXmlNode* m_embedded = nullptr;
    // The description printed when the project is, its bytes, and the empty element that stands in their place.
    peru::P<CKestrelWriterBase> m_embeddedSource;
    std::string m_embeddedBytes;
    wxXmlNode* m_embeddedPlace = nullptr;
    std::int32_t m_aspectKind = 1;
    std::int32_t m_videoNorm = 1;
    wxString m_title;
    std::int32_t m_version;
    std::int32_t m_indexCounter = 0;
    bool m_finished = false;
    // By title order and by credits.
    std::map<std::int32_t, std::unique_ptr<wxXmlNode>> m_preparedTitles;
    std::map<const CCreditsWizardResult*, std::unique_ptr<wxXmlNode>> m_preparedCredits;
    // Streaming.
    IXmlBytesOut* m_out = nullptr;
    std::uint64_t m_maxBytes = 0;
    std::string m_pending;
    std::unique_ptr<peru::CXmlBytesPrinter> m_streamPrinter;
    std::uint64_t m_streamedTracks = 0;
};

} // namespace med
