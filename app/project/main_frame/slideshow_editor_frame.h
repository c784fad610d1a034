#pragma once
// The program's main window in its picture-slideshow form: the slideshow's global settings, its track list
// and clip editor, and the answers to the base window's hooks that make it a picture slideshow editor.
#include <functional>

#include "app/project/main_frame/slideshow_movie_editor_frame.h"

namespace med {

class CSettingsReader;
class CSlideDuration;

class CSlideshowEditorFrame : public CSlideshowMovieEditorFrame
{
public:
    explicit CSlideshowEditorFrame(wxWindow* parent);
    ~CSlideshowEditorFrame() override;

    void loadState(const wxString& text, bool showProgress) override;
    void loadStateFromFile(const wxString& path, bool showProgress) override;
    void saveState(wxString& text, bool showProgress) override;
    void saveStateBytes(std::string& bytes, bool showProgress) override;
    peru::P<IProjectWriteSource> takeProjectWriteSource() override;
    peru::P<CShowProjectSnapshot> beginProjectSnapshot(CShowSnapshotRoom room) override;
    peru::P<CSnapshotRoomMaking> makeProjectSnapshotRoom(std::function<void()> done) override;
    wxString getProjectFileDescription() override;
    wxString getProjectFileExtension() override;
    void getMenuTexts(std::map<wxString, wxString>& texts) override;
    void newProject() override;
    void selectTime(double time, bool flag) override;
    void getAcceptedMediaKinds(bool& videos, bool& pictures) override;
    void handleArrowKey(int keyCode) override;
    peru::P<ITracklistWriter> createTracklistWriter() override;
    double getPictureDuration() override;
    double getTransitionDuration() override;
    bool isGlobalFadeInOut() override;
    void setEmptyTrackListHint() override;
    bool confirmFinish() override;
    wxString getNewProjectMessage() override;
    void layoutTrackList() override;
    void updateTitle() override;

    // Adding media files: pictures only, and the add command lays the list out again.
    void addFiles(double time) override;
    bool addFile(const wxString& path, const wxArrayString& pictureExtensions, const wxArrayString& videoExtensions,
                 double pictureDuration, double position, const CVideoClipMeasure& clip) override;
    // Producing: the slideshow's production wizard.
    CEncodeWizard* createEncodeWizard(int kind) override;

    void addAtTime(double time) override;
    void editContextItem(CDynamicRowListBoxRowItem* item) override;
    void getResizeLimits(CDynamicRowListBox* list, int row, int index, double& minDuration,
                         double& maxDuration) override;

    const peru::P<CSlideDuration>& getSlideSettings() const { return m_slideSettings; }
    // The reference frame new Ken Burns motions are computed for: 512 wide at the production's aspect.
    static wxSize kenBurnsReferenceSize(double aspect);

    // Commands of the window's own buttons and menus.
    void onMusicButton(wxCommandEvent& event);
    void onChangePictureDuration(wxCommandEvent& event);
    void onProperties(wxCommandEvent& event);
    void onEditMovieButton(wxCommandEvent& event);
    void onCommonSettings(wxCommandEvent& event);
    void onSlideshowNewProject(wxCommandEvent& event);
    void onTransitionButton(wxCommandEvent& event);
    void onTransitionMenu(wxCommandEvent& event);
    void onExtendedTransition(wxCommandEvent& event);
    void onEditKenBurns(wxCommandEvent& event);
    void onHelp(wxCommandEvent& event);
    void onUpdateSingleItemCommands(wxUpdateUIEvent& event);

    // Applies the global durations; when the show got shorter, trims the rows and refits the credits.
    void reapplyDurations();

    // The popup of installed transitions the transition button opens; the caller owns it.
    wxMenu* buildTransitionPopup();

    // Themes and credits: the slideshow's texts and the relayout after new credits.
    bool addCredits() override;
    void getThemeNotPossibleTexts(wxString& title, wxString& text) override;
    // The credits wizard's preview: the show's picture at that time, owned by the caller; null when none.
    wxBitmap* getPreviewImage(double seconds, const peru::P<CPreviewPictureReads>& reads) override;

private:
    // loadState's work once the reader has what to parse (given hands it the text or the file).
    void loadStateWith(const std::function<void(CSettingsReader&)>& given, bool showProgress);
    void trimAfterShortening(double lengthBefore);
    // After the duration dialogs' OK: the show hears that its settings changed, and loses the transitions of a
    // fixed transition given up and the motions of a Ken Burns type given up.
    void takeNewSlideSettings(bool hadFixedTransition, std::int32_t kenBurnsType);
    bool isMusicEmpty() const;
    // Reads a project file into the window; errors are shown and leave the current project as it was.
    void openProjectFile(const wxFileName& file);
    void computeDurations(double& pictureDuration, double& transitionDuration);
    void onSize(wxSizeEvent& event);
    void onMaximize(wxMaximizeEvent& event);

    peru::P<CSlideDuration> m_slideSettings;

    wxDECLARE_EVENT_TABLE();
};

} // namespace med
