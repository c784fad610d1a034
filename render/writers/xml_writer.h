#pragma once
// The project file writer: builds the project XML with the toolkit's nodes as the track list hands its
// items over. Clips and pictures become "video" and "picture" entries of the "tracks" list, their effects
// embedded as the parameter elements of a render-description filter.
#include <cstdint>
#include <map>
#include <string>

#include <wx/arrstr.h>

#include <wx/xml/xml.h>

#include "render/description/track_items.h"
#include "render/writers/tracklist_writer.h"
#include "render/writers/tracklist_writer_base.h"

namespace med {

// Key/value settings of a project.
struct ISettingsWriter : virtual peru::IBase
{
    virtual void writeSetting(const wxString& key, const wxString& value) = 0;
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
};

} // namespace med
