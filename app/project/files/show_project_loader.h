#pragma once
// A project file read into the show, without a window: the reader's records become the show's items and music,
// its settings the show's settings, and the show is laid out as the window lays it out after a load.
#include <functional>

#include <wx/string.h>

#include "app/project/files/project_file_reader.h"
#include "app/show/show.h"
#include "app/show/show_layout.h"

namespace med {

// The length of a music file in seconds; 0 when it cannot be read.
using ShowMusicProbe = std::function<double(const wxString& file)>;

// The reader's records as items of the show, in the file's order.
class CShowProjectSink : public IProjectFileSink
{
public:
    CShowProjectSink(CShow& show, ShowMusicProbe probe);

    void setDisplaySystem(std::int32_t aspectRatioKind, std::int32_t videoNormKind) override;
    void addVideoClipItem(const wxString& file, double startTime, double duration, const ProjectCutList& cuts) override;
    // A clip the engine cannot play is left out; the others are as long as the load measured them.
    void addMeasuredVideoClipItem(const wxString& file, double startTime, double duration, const ProjectCutList& cuts,
                                  const ProjectClipMeasure& measured) override;
    void addPictureItem(const wxString& file, double duration, double rotation, bool autoResizable,
                        const peru::P<CKenBurnsParams>& kenBurns) override;
    void addTransitionItem(const peru::P<CPluginItem>& descriptor, double duration, bool autoResizable,
                           bool manualTransition) override;
    void addCreditsItem(const peru::P<CCreditsWizardResult>& credits, double duration) override;
    void addMusicFiles(const wxArrayString& files, bool reportAtOnce, wxString& messages) override;
    peru::P<peru::IBase> addSubtitleWithElement(const peru::P<graphics::CGraphicElement>& element, double fromPosition,
                                                double duration, double fadeDuration, std::int32_t specialUse) override;
    peru::P<peru::IBase> addSubtitleWithElements(const std::vector<peru::P<graphics::CGraphicElement>>& elements,
                                                 double fromPosition, double duration, double fadeDuration,
                                                 std::int32_t specialUse) override;

private:
    void append(CShowItem item, double length);

    CShow& m_show;
    ShowMusicProbe m_probe;
    double m_end = 0;
};

struct CShowLoadResult
{
    // False: no project of this kind, or a required part is missing; what was read until then stays in the show.
    bool read = false;
    // Files left out because they are missing.
    wxString messages;
    // Whether the show is not the file's: something the file holds was left out (CSettingsReader::leftSomethingOut).
    bool leftOut = false;
};

// Replaces the show's items, music, settings and display system with the project text's, then lays the show out.
// transitions: the catalogue transition names are looked up in; null finds none. Throws med::CError as the reader
// does for a project it refuses.
CShowLoadResult loadShowProjectText(const wxString& text, CShow& show, const peru::P<CPluginManager>& transitions,
                                    const CShowLayoutSource& source, const ShowMusicProbe& probe = {});

} // namespace med
