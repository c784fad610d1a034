// The slideshow window's own commands: music, durations, settings, a new project, transitions, Ken Burns
// motions and help.
#include <cmath>

#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/production/kenburns_dialog.h"
#include "app/production/music/music_manager.h"
#include "app/production/music/select_music_dialog.h"
#include "app/production/settings_dialog.h"
#include "app/production/slide_duration_dialog.h"
#include "app/project/clip_editor/video_editor_panel_editor.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/main_frame/slideshow_editor_frame_rules.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/shell/movie_editor_app.h"
#include "app/show/show_edits.h"
#include "app/show/slide_duration.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "render/model/kenburns_params.h"

namespace med {

namespace {

// Gives null when there is no application object; both callers test for that before they ask for a
// transition.
peru::P<CPluginManager> slideshowCommandsPlugins()
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    return app ? app->getPluginManager() : peru::P<CPluginManager>();
}

} // namespace

bool CSlideshowEditorFrame::isMusicEmpty() const
{
    // A missing music manager counts as a length of 0.0, and the tolerance takes a tiny total such
    // as 0.00005 as no music.
    const double music = getMusicManager() ? getMusicManager()->getTotalDuration() : 0.0;
    return std::fabs(music) < 0.0001;
}

// Callers measure lengthBefore ahead of their layout, since afterwards the old length is gone, and
// have checked that the list exists. A show that went from 60 to 45 has its subtitles trimmed to
// 45 and its overlay credits fitted again; one that grew or kept its length is left alone.
void CSlideshowEditorFrame::trimAfterShortening(double lengthBefore)
{
    CSlideshowTrackListBox* list = getTrackList();
    const double after = list->getTotalLength();
    if (after < lengthBefore) {
        list->trimSubtitlesTo(after);
        list->fitOverlayCredits();
    }
}

void CSlideshowEditorFrame::reapplyDurations()
{
    CSlideshowTrackListBox* list = getTrackList();
    if (!list)
        return;
    const double before = list->getTotalLength();
    layoutTrackList();
    trimAfterShortening(before);
}

void CSlideshowEditorFrame::onMusicButton(wxCommandEvent&)
{
    CSlideshowTrackListBox* list = getTrackList();
    const peru::P<CMusicManager>& music = getMusicManager();
    if (!list || !music)
        return;
    // The length, the fixed transition and the Ken Burns type are read before the dialog runs: it
    // is handed m_slideSettings itself, and takeNewSlideSettings() and trimAfterShortening() need
    // the old values afterwards.
    const double before = list->getTotalLength();
    // The music dialog opens the slideshow settings too.
    const bool hadFixedTransition = static_cast<bool>(m_slideSettings->getTransition());
    const std::int32_t kenBurnsType = m_slideSettings->getKenBurnsEffectType();
    auto* dialog = new CSlideshowSelectMusicDialog(this);
    // The recording stays in scope until the handler returns, so the settings, the layout and the
    // trimming are all done while it is open.
    CShowHistory::Recording step =
        list->getHistory().record(peru::localizeWx(u"med.CSlideshowEditorFrame.musicundo", u"Music"));
    const bool musicTaken = dialog->run(*music, m_slideSettings, music->getTotalDuration(), list->countPictures());
    // Settings confirmed in the dialog it opened are taken even when the music is not.
    if (musicTaken || dialog->tookSlideSettings()) {
        // Automatic length is switched off when there is no music, and this comes before the
        // settings are applied and laid out, so neither step works with it still on.
        if (isMusicEmpty())
            m_slideSettings->setAutoLengthEnabled(false);
        takeNewSlideSettings(hadFixedTransition, kenBurnsType);
        layoutTrackList();
        if (musicTaken)
            music->dump();
        trimAfterShortening(before);
    }
    dialog->Destroy();
}

void CSlideshowEditorFrame::takeNewSlideSettings(bool hadFixedTransition, std::int32_t kenBurnsType)
{
    // The settings are the show's own: it tells of their change, and the list follows the show's edits.
    applyShowSettings(*getTrackList()->getShow(), hadFixedTransition, kenBurnsType);
}

void CSlideshowEditorFrame::onChangePictureDuration(wxCommandEvent&)
{
    CSlideshowTrackListBox* list = getTrackList();
    if (!list)
        return;
    auto* dialog = new CAdjustSlideDurationDialog(nullptr, getMusicManager(),
                                                  getMusicManager() ? getMusicManager()->getTotalDuration() : 0.0,
                                                  list->countPictures());
    const bool hadFixedTransition = static_cast<bool>(m_slideSettings->getTransition());
    const double before = list->getTotalLength();
    const std::int32_t kenBurnsType = m_slideSettings->getKenBurnsEffectType();
    CShowHistory::Recording step =
        list->getHistory().record(peru::localizeWx(u"med.CSlideshowEditorFrame.durationsundo", u"Durations"));
    if (dialog->loadFromController(m_slideSettings, 1)) {
        takeNewSlideSettings(hadFixedTransition, kenBurnsType);
        // Laid out by the settings just taken, as the project will be saved and opened again.
        list->relayout(false, false);
        Refresh(true);
        trimAfterShortening(before);
    }
    dialog->Destroy();
}

void CSlideshowEditorFrame::onProperties(wxCommandEvent&)
{
    CSlideshowTrackListBox* list = getTrackList();
    if (!list)
        return;
    auto* dialog = new CAdjustSlideDurationDialog(this, getMusicManager(), -1.0, list->countPictures());
    const bool hadFixedTransition = static_cast<bool>(m_slideSettings->getTransition());
    const double before = list->getTotalLength();
    const std::int32_t kenBurnsType = m_slideSettings->getKenBurnsEffectType();
    CShowHistory::Recording step =
        list->getHistory().record(peru::localizeWx(u"med.CSlideshowEditorFrame.propertiesundo", u"Properties"));
    if (dialog->loadFromController(m_slideSettings, 1)) {
        if (isMusicEmpty())
            m_slideSettings->setAutoLengthEnabled(false);
        takeNewSlideSettings(hadFixedTransition, kenBurnsType);
        layoutTrackList();
        selectTime(0.0, true);
        // The list's size handler is called directly with the size it already has, which makes it
        // redo its size-dependent work although the window was not resized.
        wxSizeEvent size(list->GetSize(), list->GetId());
        list->onSizeChanged(size);
        trimAfterShortening(before);
    }
    dialog->Destroy();
}

void CSlideshowEditorFrame::onEditMovieButton(wxCommandEvent&)
{
    CSlideshowTrackListBox* list = getTrackList();
    if (list && list->getSelection().size() == 1)
        editContextItem(list->getSelection().front().get());
}

void CSlideshowEditorFrame::onCommonSettings(wxCommandEvent&)
{
    auto* dialog = new CSettingsDialog(this);
    if (dialog->run()) {
        // Stopped first and started again only after a confirmed dialog, so that a running timer
        // does not carry on with the settings it was started with.
        stopAutosaveTimer();
        restartAutosaveTimer();
    }
    dialog->Destroy();
}

void CSlideshowEditorFrame::onSlideshowNewProject(wxCommandEvent&)
{
    if (isModified() && !confirmLeaveModifiedProject())
        return;
    // The opening step without the autosave offer: the wizard starts on its new-project page, the chosen aspect
    // ratio becomes the application's, and the autosave timer starts again.
    openInitialProject(false, 1, wxString());
}

// The caller owns the returned menu, and the menu owns its entries once they are appended. Without
// a plugin manager the count is 0, so the loop never touches the null pointer and just the
// separator and the extended entry remain.
wxMenu* CSlideshowEditorFrame::buildTransitionPopup()
{
    auto* menu = new wxMenu;
    const peru::P<CPluginManager> plugins = slideshowCommandsPlugins();
    const std::size_t count = plugins ? static_cast<std::size_t>(plugins->getTransitionCount()) : 0;
    // Capped to the ids reserved for entries: with 130 transitions the loop stops after 100, so no
    // entry runs into the id of the extended one.
    const std::size_t shown = slideshowTransitionEntryCount(count);
    for (std::size_t i = 0; i < shown; ++i) {
        const peru::P<CPluginItem> transition = plugins->getTransition(static_cast<std::int32_t>(i));
        // The id carries the catalogue index, so entry 7 gets 6365 + 7 = 6372 and
        // onTransitionMenu() turns 6372 back into 7. Both sides must number the transitions alike.
        auto* entry = new wxMenuItem(menu, kSlideshowTransitionFirstId + static_cast<int>(i), transition->getName());
        if (const wxBitmap* icon = transition->getMenuIcon(); icon && icon->IsOk())
            entry->SetBitmap(*icon);
        menu->Append(entry);
    }
    menu->AppendSeparator();
    menu->Append(kSlideshowExtendedTransitionId,
                 peru::localizeWx("med.CSlideshowEditorFrame.edittransition.popup", "Extended..."));
    return menu;
}

void CSlideshowEditorFrame::onTransitionButton(wxCommandEvent&)
{
    auto* editor = dynamic_cast<CSlideshowVideoEditorPanelEditor*>(getClipEditor());
    if (!editor)
        return;
    const wxPoint position = editor->getTransitionButtonAnchor();
    // PopupMenu() returns when the menu has closed and does not take ownership, so the unique_ptr
    // frees it at the end of the handler.
    std::unique_ptr<wxMenu> menu(buildTransitionPopup());
    // The entries' commands come back to this frame through the popup's invoking window.
    editor->PopupMenu(menu.get(), position);
}

void CSlideshowEditorFrame::onTransitionMenu(wxCommandEvent& event)
{
    const peru::P<CPluginManager> plugins = slideshowCommandsPlugins();
    CSlideshowTrackListBox* list = getTrackList();
    if (!plugins || !list)
        return;
    const int index =
        slideshowTransitionIndexForId(event.GetId(), static_cast<std::size_t>(plugins->getTransitionCount()));
    if (index < 0)
        return;
    const peru::P<CPluginItem> transition = plugins->getTransition(index);
    // The transition is looked up at the edit marker, not in the selection; with none there, the
    // choice has no effect.
    const peru::P<CTrackListBoxVideoTransitionItem> item =
        list->findTransitionAt(list->getMarker(CTrackListBox::kEditMarker));
    if (!item)
        return;
    // The edit borrows item and transition by reference, so it must run before this handler
    // returns and must not be kept for later.
    list->getHistory().record(
        peru::localizeWx(u"med.CSlideshowMovieEditorFrame.transitionundo", u"Transition"),
        [&item, &transition](CShow& show) { chooseShowTransition(show, item->getShowId(), transition); });
    if (CVideoEditorPanel* editor = getClipEditor()) {
        editor->setTransitionIcon(transition->getIcon());
        editor->Refresh();
    }
    list->Refresh();
}

void CSlideshowEditorFrame::onExtendedTransition(wxCommandEvent&)
{
    CSlideshowTrackListBox* list = getTrackList();
    if (!list)
        return;
    const peru::P<CTrackListBoxVideoTransitionItem> item =
        list->findTransitionAt(list->getMarker(CTrackListBox::kEditMarker));
    if (!item)
        return;
    editContextItem(item.get());
    if (CVideoEditorPanel* editor = getClipEditor()) {
        // Read again after the editing, since the item may hold a different transition by then; if
        // it has none, a null icon is passed on.
        const peru::P<CPluginItem> transition = item->getTransition();
        editor->setTransitionIcon(transition ? transition->getIcon() : nullptr);
        editor->Refresh();
    }
}

void CSlideshowEditorFrame::onEditKenBurns(wxCommandEvent&)
{
    CSlideshowTrackListBox* list = getTrackList();
    CVideoEditorPanel* editor = getClipEditor();
    if (!list || !editor)
        return;
    // The vector has to outlive the dialog: picture is a bare pointer taken from it, and these
    // references keep the item alive until the edit is recorded.
    const std::vector<peru::P<CDynamicRowListBoxRowItem>> items = list->getItemsAt(editor->getPosition());
    if (items.empty())
        return;
    auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(items.front().get());
    if (!picture)
        return;
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    // Aspect kind 2 gives 4:3; other kinds, and a missing application, give 16:9. This ratio goes
    // to the dialog, while the default positions below are computed with the application's own
    // ratio value.
    const double aspect = app && app->getAspectRatio() == 2 ? 4.0 / 3.0 : 16.0 / 9.0;
    // The dialog edits a copy: the show's motion stays as it was for the step's undo, and on Cancel.
    peru::P<CKenBurnsParams> params;
    if (const peru::P<CKenBurnsParams>& shown = picture->getKenBurns()) {
        params = CKenBurnsParams::create(shown->getType());
        params->setStart(shown->getStartX(), shown->getStartY(), shown->getStartZ());
        params->setEnd(shown->getEndX(), shown->getEndY(), shown->getEndZ());
    }
    // A picture without a motion, or with one of type 0, gets a computed default to start from.
    // Its type comes from the settings when that is 1 to 4; a settings type of 0, say, falls back
    // to 3.
    if (!params || params->getType() == 0) {
        const std::int32_t settingsType = m_slideSettings->getKenBurnsEffectType();
        const std::int32_t type = settingsType >= 1 && settingsType <= 4 ? settingsType : 3;
        params = CKenBurnsParams::create(type);
        double sx = 0, sy = 0, sz = 0, ex = 0, ey = 0, ez = 0;
        const double productionAspect = app ? app->getAspectRatioValue() : 16.0 / 9.0;
        makeKenBurnsRects(kenBurnsReferenceSize(productionAspect), picture->getImageSize(), type, sx, sy, sz, ex, ey,
                          ez);
        params->setStart(sx, sy, sz);
        params->setEnd(ex, ey, ez);
    }
    auto* dialog = new CKenBurnsDialog(this);
    // The list's thumbnail shows until the dialog has read the picture at its own size, unless the picture was
    // turned since it was made.
    if (const std::shared_ptr<const CPictureThumbnail> thumbnail = picture->getThumbnailPicture();
        thumbnail && thumbnail->rotation == picture->getRotation())
        dialog->setStandIn(CPictureThumbnail::ownCopy(thumbnail->picture), thumbnail->imageSize);
    // The transition time is added to the picture's own time: a picture from 10 to 15 with a 2
    // second transition is edited as 7 seconds long.
    const double duration = picture->getEnd() - picture->getStart() + m_slideSettings->getTransitionDurationIfEnabled();
    if (dialog->edit(picture->getFile(), duration, picture->getRotation(), aspect, *params)) {
        // An accepted edit is stored as type 4 whatever it began as. As that is not 0, the next
        // opening copies these positions instead of computing new ones.
        params->setType(4);
        list->getHistory().record(
            peru::localizeWx(u"med.CSlideshowEditorFrame.kenburnsundo", u"Ken Burns"),
            [picture, &params](CShow& show) { setShowMotion(show, picture->getShowId(), params); });
    }
    dialog->Destroy();
}

void CSlideshowEditorFrame::onHelp(wxCommandEvent&)
{
    if (const peru::P<CMovieEditorApp>& app = getMovieEditorApp())
        app->showHelpTopic(wxS("med_CSlideshowEditorFrame"));
}

void CSlideshowEditorFrame::onUpdateSingleItemCommands(wxUpdateUIEvent& event)
{
    CVideoEditorPanel* editor = getClipEditor();
    const std::vector<peru::P<CTrackListBoxCommonItem>> items =
        editor ? editor->getItems() : std::vector<peru::P<CTrackListBoxCommonItem>>();
    // The order of the tests matters: front() is reached only with exactly one item. Without an
    // editor the list is empty and the command is disabled, as it is for a transition.
    event.Enable(items.size() == 1 && !dynamic_cast<CTrackListBoxVideoTransitionItem*>(items.front().get()));
}

} // namespace med
