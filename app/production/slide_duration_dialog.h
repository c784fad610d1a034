#pragma once
// The slideshow's timing and look: picture and transition durations or a fit to the music, the transition
// (one from a list with a live preview, or random ones), the Ken Burns kind, the video fade and the picture
// background. It edits the global settings and writes them back only on OK.
#include <cstdint>
#include <vector>

#include <wx/colour.h>
#include <wx/dialog.h>

#include "app/production/music/music_manager.h"
#include "app/production/transition_picker_dialogs.h"
#include "app/production/music/music_manager.h"
#include "app/show/slide_duration.h"
#include "framework/core/object/object.h"

class wxCheckBox;
class wxListBox;
class wxSlider;
class wxTextCtrl;

namespace med {

class CPluginItem;

// The fitted picture and transition durations as the dialog shows them ("%1.1f"), for the proportion slider
// in percent, n pictures, the loop count, the music's length and whether transitions are on.
struct CFittedDurationTexts
{
    wxString picture;
    wxString transition;
};
CFittedDurationTexts fittedDurationTexts(int proportionPercent, std::int32_t pictureCount, std::int32_t loopCount,
                                         double musicLength, bool transitionsOn);

class CAdjustSlideDurationDialog : public wxDialog, public kestrel::wx::preview::IOverlayPainterListener
{
public:
    // With a music manager the music's length is its total; otherwise the length given.
    CAdjustSlideDurationDialog(wxWindow* parent, const peru::P<CMusicManager>& music, double musicLength,
                               std::int32_t pictureCount);
    ~CAdjustSlideDurationDialog() override;

    // Shows the dialog on the notebook page given (1 durations and properties, 2 fit to music) and writes
    // the values back on OK. True for OK.
    bool loadFromController(const peru::P<CSlideDuration>& settings, std::int32_t page);

    void paintOverPreview(wxDC& dc, const wxRect& area, bool onScreen) override;

    kestrel::wx::preview::CwxOverlayPreviewPanel* getPreviewPanel() const { return m_previewPanel; }
    const std::vector<peru::P<CPluginItem>>& getListedTransitions() const { return m_transitions; }
    double getMusicLength() const { return m_musicLength; }

protected:
    // Hands the texts to the preview panel; a failed start is logged and leaves the panel still.
    virtual void playPreview(const CTransitionPreview& preview);
    virtual void stopPreview();
    // Lets the user choose music; on OK true with the music's new total length.
    virtual bool runMusicSelection(double& musicLength);

private:
    void fillTransitions();
    void showTransitionSetting();
    peru::P<CPluginItem> selectedTransition();
    void previewTransition(const peru::P<CPluginItem>& transition);
    void updateFittedLabels();
    void enableFitToMusic(bool on);
    void drawSwatch();
    bool validate();
    void writeBack();

    void onOk(wxCommandEvent& event);
    void onSelectRandom(wxCommandEvent& event);
    void onSelectColour(wxCommandEvent& event);
    void onLoopCountText(wxCommandEvent& event);
    void onTransitionSlider(wxCommandEvent& event);
    void onPictureSlider(wxCommandEvent& event);
    void onProportionSlider(wxCommandEvent& event);
    void onAutoLength(wxCommandEvent& event);
    void onRandomCheckbox(wxCommandEvent& event);
    void onListSelection(wxCommandEvent& event);

    peru::P<CSlideDuration> m_settings;
    peru::P<CMusicManager> m_music;
    float m_musicLength;
    std::int32_t m_pictureCount;
    double m_pictureDuration = 0;
    double m_transitionDuration = 0;
    double m_transitionProportion = 0;
    bool m_fitToMusic = false;
    std::int32_t m_loopCount = 1;
    std::vector<peru::P<CPluginItem>> m_randomTransitions;
    std::vector<peru::P<CPluginItem>> m_transitions;
    kestrel::wx::preview::CwxOverlayPreviewPanel* m_previewPanel = nullptr;
    // Borrowed from a descriptor, which the transition vector keeps alive.
    wxBitmap* m_overlayIcon = nullptr;
    wxColour m_backgroundColour{0, 0, 0};
};

// Opens the dialog for the music dialog's "fit to the slideshow" path; true when it took the user's OK.
bool openSlideDurationDialog(wxWindow* parent, double musicLength, std::int32_t pictureCount,
                             const peru::P<CSlideDuration>& settings, std::int32_t page);

} // namespace med
