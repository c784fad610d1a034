/*
 * Makes the general movie editor window work on pictures: the constructor puts a slideshow track
 * list and clip editor into the loaded layout, and the overridden hooks answer for a slideshow.
 * One settings object, m_slideSettings, is handed to the track list and read by selection,
 * preview, project writer and duration queries, so they all follow the same values. The frame
 * registers itself as the listener of the list, its resolver and the clip editor, so their events
 * come back here. Selecting a time is the busiest path: it passes the background settings on,
 * gives pictures without a motion a default one, and then runs the base selection.
 */
#include "app/project/main_frame/slideshow_editor_frame.h"

#include <wx/button.h>
#include <wx/ffile.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/production/edit_graphic_element_dialog.h"
#include "app/production/music/music_manager.h"
#include "app/project/clip_editor/clip_editor_picture.h"
#include "app/project/main_frame/slideshow_editor_frame_rules.h"
#include "app/project/model/slide_duration_defaults.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "render/model/kenburns_params.h"
#include "render/writers/slideshow_writer.h"

namespace med {

namespace {

// Gives null when the layout has no window of that name. Callers skip optional windows and throw
// for the two panels the frame can't do without.
wxWindow* slideshowFrameFind(wxWindow* frame, const char* name)
{
    return frame->FindWindow(XRCID(name));
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CSlideshowEditorFrame, CSlideshowMovieEditorFrame)
    EVT_BUTTON(XRCID("MovieMusicButton"), CSlideshowEditorFrame::onMusicButton)
    EVT_BUTTON(XRCID("ChangePictureDurationButton"), CSlideshowEditorFrame::onChangePictureDuration)
    EVT_BUTTON(XRCID("PropertiesButton"), CSlideshowEditorFrame::onProperties)
    EVT_BUTTON(XRCID("EditMovieButton"), CSlideshowEditorFrame::onEditMovieButton)
    EVT_MENU(kSlideshowEditKenBurnsId, CSlideshowEditorFrame::onEditKenBurns)
    EVT_BUTTON(kSlideshowEditKenBurnsId, CSlideshowEditorFrame::onEditKenBurns)
    EVT_BUTTON(XRCID("MovieEditorLibFooterPanel_HelpButton"), CSlideshowEditorFrame::onHelp)
    EVT_BUTTON(XRCID("MovieEditorFooterPanel_HelpButton"), CSlideshowEditorFrame::onHelp)
    EVT_MENU(CSlideshowMovieEditorFrame::kNewProjectId, CSlideshowEditorFrame::onSlideshowNewProject)
    EVT_UPDATE_UI(CSlideshowMovieEditorFrame::kRotateLeftId, CSlideshowEditorFrame::onUpdateSingleItemCommands)
    EVT_UPDATE_UI(CSlideshowMovieEditorFrame::kRotateRightId, CSlideshowEditorFrame::onUpdateSingleItemCommands)
    EVT_BUTTON(kSlideshowChangeTransitionId, CSlideshowEditorFrame::onTransitionButton)
    EVT_MENU_RANGE(kSlideshowTransitionFirstId, kSlideshowTransitionLastId, CSlideshowEditorFrame::onTransitionMenu)
    EVT_MENU(kSlideshowExtendedTransitionId, CSlideshowEditorFrame::onExtendedTransition)
    EVT_MENU(CSlideshowMovieEditorFrame::kCommonSettingsId, CSlideshowEditorFrame::onCommonSettings)
    EVT_SIZE(CSlideshowEditorFrame::onSize)
    EVT_MAXIMIZE(CSlideshowEditorFrame::onMaximize)
wxEND_EVENT_TABLE()
// clang-format on

CSlideshowEditorFrame::CSlideshowEditorFrame(wxWindow* parent) : CSlideshowMovieEditorFrame(parent)
{
    // Hidden rather than destroyed, so a lookup by name still finds them. A layout without these
    // buttons is accepted.
    for (const char* name : {"SplitvideoButton", "CutAreasButton"})
        if (wxWindow* window = slideshowFrameFind(this, name))
            window->Hide();
    // Has to come before the track list is built, which takes the settings in its constructor, and
    // before any hook that reads them without a null check.
    m_slideSettings = createSlideDurationOfApp();

    // One pixel narrower makes the toolkit lay the frame out once more.
    const wxSize size = GetSize();
    SetSize(size.x - 1, size.y);

    // The list needs this panel as its parent, so a layout without it stops the construction,
    // unlike the footer and the encode button below, which are simply skipped when missing.
    wxWindow* panel = slideshowFrameFind(this, "TracklistPanel");
    if (!panel)
        throw CError(16, wxS("The main window's layout has no \"TracklistPanel\""));
    auto* list = new CSlideshowTrackListBox(panel, this, m_slideSettings, getMusicManager());
    auto* listSizer = new wxBoxSizer(wxHORIZONTAL);
    listSizer->Add(list, 1, wxEXPAND, 0);
    panel->SetSizer(listSizer);
    panel->Layout();
    // Registered before setEmptyTrackListHint is called below, because that method asks
    // getTrackList for the list and does nothing when it gets null.
    setTrackList(list);
    list->setSelectTimeListener(this);
    list->setDragListener(this);
    list->setItemChangeListener(this);
    list->setResizeListener(this);
    list->setEmptyClickListener(this);
    setEmptyTrackListHint();

    if (auto* encode = wxDynamicCast(slideshowFrameFind(this, "MovieEditorFooterPanel_EncodeButton"), wxButton))
        encode->SetLabel(peru::localizeWx("med.CSlideshowEditorFrame.encodebutton", "&Produce slideshow"));
    if (wxWindow* footer = slideshowFrameFind(this, "med.MovieEditorFooterPanel")) {
        if (const peru::P<CSkinManager>& skins = getSkinManager())
            footer->SetBackgroundColour(skins->getColour(17));
        // The new button label can need a different width than the one in the layout, so the
        // footer is arranged again after it is set.
        if (footer->GetSizer())
            footer->GetSizer()->Layout();
    }
    if (const peru::P<CTrackListBoxVideoItemResolver> resolver = list->getResolver())
        resolver->setFinishedListener(this);

    wxWindow* video = slideshowFrameFind(this, "VideoPanel");
    if (!video)
        throw CError(16, wxS("The main window's layout has no \"VideoPanel\""));
    auto* editor = new CSlideshowVideoEditorPanelEditor(video, this);
    // A sizer that came with the layout is kept and the editor is added to it; a new one is made
    // only when the panel has none.
    if (!video->GetSizer())
        video->SetSizer(new wxBoxSizer(wxVERTICAL));
    video->GetSizer()->Add(editor, 1, wxEXPAND | wxALL, 0);
    // The preview beside it yields the room the clip editor's buttons need, and the splitter above the track list
    // leaves it the height they need.
    video->SetMinSize(wxSize(editor->leastWidth(), editor->leastHeight()));
    setClipEditor(editor);
    editor->setDocument(nullptr);
    editor->setFinishListener(this);
    // A wxToolBar shows added tools only after Realize, so this call has to follow attachToolBar.
    // A frame without a toolbar leaves out both.
    if (wxToolBar* tools = getToolBar()) {
        editor->attachToolBar(tools);
        tools->Realize();
    }

    // These steps come last, when the list and the editor are in place and the editor's least size
    // is known to the panel, so the final layout takes them into account.
    setZoomTable(makeSlideshowZoomTable(), kSlideshowStartZoomIndex);
    keepSplitterPanesWhole();
    Layout();
}

CSlideshowEditorFrame::~CSlideshowEditorFrame()
{
    // From here on the settings are null, and the methods that read them do not check for that, so
    // nothing may call them on this frame any more.
    m_slideSettings = nullptr;
}

void CSlideshowEditorFrame::openProjectFile(const wxFileName& file)
{
    loadProjectFile(file, true);
}

wxString CSlideshowEditorFrame::getProjectFileDescription()
{
    return peru::localizeWx("med.CSlideshowEditorFrame.projectfile", "SlideshowEditor project");
}

wxString CSlideshowEditorFrame::getProjectFileExtension()
{
    return wxS(".sedprj");
}

void CSlideshowEditorFrame::getMenuTexts(std::map<wxString, wxString>& texts)
{
    // Replaces this one entry and leaves the rest of the map as the caller passed it.
    texts[wxS("med.menu.produce")] = peru::localizeWx("med.menu.produce.slideshow", "Produce slideshow");
}

void CSlideshowEditorFrame::newProject()
{
    // Switched off before the base call, so everything the base does for the new project already
    // runs without automatic length.
    m_slideSettings->setAutoLengthEnabled(false);
    CSlideshowMovieEditorFrame::newProject();
}

wxSize CSlideshowEditorFrame::kenBurnsReferenceSize(double aspect)
{
    // The height is cut down to whole pixels: an aspect of 16:9 gives 512x288, 4:3 gives 512x384.
    // The aspect must be greater than zero, as it is the divisor.
    return wxSize(512, static_cast<int>(512 / aspect));
}

// Runs in a fixed order: background settings to the clip editor, default motions for the pictures
// at this time, the base selection, and last the buttons that depend on what lies there.
void CSlideshowEditorFrame::selectTime(double time, bool flag)
{
    CVideoEditorPanel* editor = getClipEditor();
    if (editor) {
        editor->setBackgroundEnabled(m_slideSettings->getBackgroundEnabled());
        editor->setCastShadows(m_slideSettings->getBackgroundCastShadows());
        editor->setBackgroundColour(m_slideSettings->getBackgroundAutomaticColor(),
                                    m_slideSettings->getBackgroundColor());
    }
    if (CSlideshowTrackListBox* list = getTrackList()) {
        // Without an application object the motions are computed for 16:9.
        const double aspect = getMovieEditorApp() ? getMovieEditorApp()->getAspectRatioValue() : 16.0 / 9.0;
        const wxSize reference = kenBurnsReferenceSize(aspect);
        for (const peru::P<CDynamicRowListBoxRowItem>& item : list->getItemsAt(time)) {
            auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(item.get());
            // Only pictures that have no motion yet get one. A motion already set is kept, so
            // selecting the same time again does not replace it.
            if (!picture || picture->getKenBurns())
                continue;
            const std::int32_t type = m_slideSettings->getKenBurnsEffectType();
            peru::P<CKenBurnsParams> params = CKenBurnsParams::create(type);
            double sx = 0, sy = 0, sz = 0, ex = 0, ey = 0, ez = 0;
            // The start and end positions depend on the picture's own size as well as on the
            // reference frame, so they are computed anew for each picture and can't be shared
            // between them.
            makeKenBurnsRects(reference, picture->getImageSize(), type, sx, sy, sz, ex, ey, ez);
            params->setStart(sx, sy, sz);
            params->setEnd(ex, ey, ez);
            // The list is asked first to give the motion; only when it answers false is it set on
            // the picture directly.
            if (!list->giveDefaultMotion(picture, params))
                picture->setKenBurns(params);
        }
    }
    // Called after the loop, so the base selection already finds the default motions on the
    // pictures.
    CSlideshowMovieEditorFrame::selectTime(time, flag);
    if (auto* editor = dynamic_cast<CSlideshowVideoEditorPanelEditor*>(getClipEditor())) {
        const std::vector<peru::P<CDynamicRowListBoxRowItem>> items =
            getTrackList() ? getTrackList()->getItemsAt(time) : std::vector<peru::P<CDynamicRowListBoxRowItem>>();
        // Both buttons need exactly one item here, and it must be a picture. Where two items
        // overlap, as with two pictures at once, they are hidden. The size test comes first
        // because front() is not allowed on an empty vector, which is also what a missing track
        // list gives.
        const bool onePicture = items.size() == 1 && dynamic_cast<CTrackListBoxPictureItem*>(items.front().get());
        editor->showKenBurnsButton(onePicture);
        editor->showRotateButtons(onePicture);
    }
}

wxBitmap* CSlideshowEditorFrame::getPreviewImage(double seconds, const peru::P<CPreviewPictureReads>& reads)
{
    CSlideshowTrackListBox* list = getTrackList();
    if (!list)
        return nullptr;
    // Items of other types are left out, and the order of getItemsAt is kept for the composition.
    std::vector<peru::P<CTrackListBoxCommonItem>> items;
    for (const peru::P<CDynamicRowListBoxRowItem>& item : list->getItemsAt(seconds))
        if (auto* common = dynamic_cast<CTrackListBoxCommonItem*>(item.get()))
            items.emplace_back(common);
    // Uses the same four background settings that selectTime passes to the clip editor, so a
    // setting added there is needed here too for the preview to match.
    const wxBitmap picture = composeClipEditorPicture(items, seconds, nullptr, m_slideSettings->getBackgroundEnabled(),
                                                      m_slideSettings->getBackgroundAutomaticColor(),
                                                      m_slideSettings->getBackgroundCastShadows(),
                                                      m_slideSettings->getBackgroundColor(), reads);
    // The local bitmap ends with this method, so the caller gets its own on the heap. A
    // composition that gave no valid bitmap is answered with null.
    return picture.IsOk() ? new wxBitmap(picture) : nullptr;
}

void CSlideshowEditorFrame::getAcceptedMediaKinds(bool& videos, bool& pictures)
{
    videos = false;
    pictures = true;
}

void CSlideshowEditorFrame::handleArrowKey(int keyCode)
{
    // A turn of 0.0 means the key rotates nothing, and the key is then ignored.
    const double turn = slideshowArrowKeyRotation(keyCode);
    if (turn != 0.0)
        rotateShownPicture(turn);
}

peru::P<ITracklistWriter> CSlideshowEditorFrame::createTracklistWriter()
{
    // The first argument is the automatic-colour setting turned round: the writer is told true
    // when the user's own background colour applies, and false when the colour is chosen
    // automatically.
    const peru::P<CTracklistSlideshowXmlWriter> writer = CTracklistSlideshowXmlWriter::create(
        !m_slideSettings->getBackgroundAutomaticColor(), m_slideSettings->getBackgroundColor(),
        m_slideSettings->getGlobalFadeInOut());
    return peru::P<ITracklistWriter>(writer.get());
}

void CSlideshowEditorFrame::computeDurations(double& pictureDuration, double& transitionDuration)
{
    // The list's answer takes precedence. Without a list the settings compute the durations from
    // the music's length, which counts as 0 when there is no music manager; the total they also
    // give is not passed on.
    if (CSlideshowTrackListBox* list = getTrackList()) {
        list->computeDurations(pictureDuration, transitionDuration);
        return;
    }
    const double music = getMusicManager() ? getMusicManager()->getTotalDuration() : 0.0;
    double total = 0;
    m_slideSettings->computeDurations(0, -1, music, pictureDuration, transitionDuration, total);
}

double CSlideshowEditorFrame::getPictureDuration()
{
    // Both durations come out of one computation, so the transition's is worked out here too and
    // dropped. A caller that needs both pays for it twice by using the two getters.
    double picture = 0, transition = 0;
    computeDurations(picture, transition);
    return picture;
}

double CSlideshowEditorFrame::getTransitionDuration()
{
    double picture = 0, transition = 0;
    computeDurations(picture, transition);
    return transition;
}

bool CSlideshowEditorFrame::isGlobalFadeInOut()
{
    return m_slideSettings->getGlobalFadeInOut();
}

void CSlideshowEditorFrame::setEmptyTrackListHint()
{
    if (CSlideshowTrackListBox* list = getTrackList())
        list->setEmptyText(peru::localizeWx("med.CSlideshowEditorFrame.addpicturehint", "Please add pictures"));
}

// Asks for a title only while the show still has the default one. Cancelling returns false and
// leaves the title unchanged; accepting stores the text and returns true.
bool CSlideshowEditorFrame::confirmFinish()
{
    if (!m_slideSettings->isTitleDefault())
        return true;
    auto* dialog = new CEditTitleDialog(
        this, peru::localizeWx("med.CSlideshowEditorFrame.edittitle.caption", "Edit slideshow title"),
        peru::localizeWx("med.CSlideshowEditorFrame.edittitle.toplabel", "Please enter your title for this slideshow"));
    wxString title = m_slideSettings->getTitle();
    const bool accepted = dialog->run(title);
    if (accepted) {
        m_slideSettings->setTitle(title);
    }
    // wxWidgets dialogs are released with Destroy rather than delete. It is reached on both
    // answers, since the result is kept in a variable instead of being returned straight away.
    dialog->Destroy();
    return accepted;
}

wxString CSlideshowEditorFrame::getNewProjectMessage()
{
    return peru::localizeWx("med.CSlideshowEditorFrame.newproject.message.message",
                            "Currently there are no pictures in the tracklist. Do you like to add any files?");
}

void CSlideshowEditorFrame::layoutTrackList()
{
    if (CSlideshowTrackListBox* list = getTrackList())
        list->relayout(false, false);
}

void CSlideshowEditorFrame::updateTitle()
{
    // With no file set, or one that is not found, the path is empty and the title is formatted
    // without a file.
    const wxFileName& file = getProjectFile();
    // The file was read or written when it became the project's: on a share that does not answer it is named.
    const wxString path = file.IsOk() && projectFileExists(file, true) ? file.GetFullPath() : wxString();
    SetTitle(formatSlideshowEditorTitle(kProductName, getProjectFileDescription(), path, isModified()));
}

void CSlideshowEditorFrame::addAtTime(double time)
{
    CSlideshowTrackListBox* list = getTrackList();
    if (!list)
        return;
    // The recording is a local that lives until the method returns, so both the added files and
    // the relayout fall within it. Leaving the relayout out of this scope would put its changes
    // outside the step.
    CShowHistory::Recording step =
        list->getHistory().record(peru::localizeWx(u"med.CSlideshowMovieEditorFrame.addundo", u"Add"));
    addFiles(time);
    layoutTrackList();
}

void CSlideshowEditorFrame::editContextItem(CDynamicRowListBoxRowItem* item)
{
    // Only transitions can be edited this way; for any other item, or null, the cast gives null
    // and nothing happens.
    if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(item))
        editTransitionOfItem(transition);
}

void CSlideshowEditorFrame::getResizeLimits(CDynamicRowListBox*, int, int, double& minDuration, double& maxDuration)
{
    // The same limits hold for every row and item, which is why the list, row and index are not
    // looked at.
    minDuration = kSlideshowMinimumItemDuration;
    maxDuration = kSlideshowMaximumItemDuration;
}

void CSlideshowEditorFrame::onSize(wxSizeEvent& event)
{
    // The bottom area keeps at least 300 pixels of height, while -1 leaves its width unset. The
    // minimum has to be set before Layout to count in the same pass; if a window or the sizer is
    // missing, only the layout runs.
    if (wxWindow* panel = slideshowFrameFind(this, "med.MovieEditorPanel"))
        if (wxWindow* bottom = slideshowFrameFind(panel, "BottomAreaPanel"))
            if (wxSizer* sizer = panel->GetSizer())
                sizer->SetItemMinSize(bottom, -1, 300);
    Layout();
    // Skip passes the event on, so other handlers of the size event, the base window's among them,
    // still get it.
    event.Skip();
}

void CSlideshowEditorFrame::onMaximize(wxMaximizeEvent& event)
{
    // Arranges the children for the maximized frame here as well, without touching the bottom
    // area's minimum, which onSize sets.
    Layout();
    event.Skip();
}

} // namespace med
