#pragma once
// The project file writer: builds the project XML with the toolkit's nodes as the track list hands its
// items over. Clips and pictures become "video" and "picture" entries of the "tracks" list, their effects
// embedded as the parameter elements of a render-description filter.
#include <cstdint>

#include <wx/xml/xml.h>

#include "render/description/track_items.h"
#include "render/description/writers/tracklist_writer.h"

namespace med {

class CXmlWriter : public peru::CObject, public virtual ITracklistWriter
{
public:
    void writeVideo(const wxFileName& file, const CutList& cuts, double start, double inPoint, double duration,
                    double fade, bool hasSound, const peru::P<IExtraParams>& effect) override;
    void writePicture(const wxFileName& file, double pictureDuration, double start, double duration, double rotation,
                      const wxColour& background, bool kenBurns, bool shadow, bool autoResizable,
                      const peru::P<IExtraParams>& effect) override;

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
    wxXmlDocument m_document;
    wxXmlNode* m_tracks = nullptr;
    wxXmlNode* m_settings = nullptr;
    wxXmlNode* m_musicItems = nullptr;
    wxXmlNode* m_subtitles = nullptr;
    std::int32_t m_version;
    std::int32_t m_indexCounter = 0;
};

} // namespace med
