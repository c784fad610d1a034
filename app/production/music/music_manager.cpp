/*
 * Edits a show's background music and measures files for it. CMusicManager holds no tracks itself:
 * reads and changes go to m_show, and CMusicItem objects are built on request as copies of its
 * entries. New files pass through createFromFile, where a duration above 0 marks a file as
 * playable, and addItems uses that mark to tell tracks to append from names to report.
 */
#include "app/production/music/music_manager.h"

#include <algorithm>
#include <climits>

#include <wx/msgdlg.h>

#include "app/shell/movie_editor_app.h"
#include "app/show/show.h"
#include "framework/core/toolkit/glue.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/writers/tracklist_writer.h"

namespace med {

namespace {

// Flag of the media information request: without an audio stream the engine gives no answer.
constexpr std::uint32_t kMusicNeedsAudio = 2;

} // namespace

CMusicItem::CMusicItem(const wxString& title, const wxString& path, double duration)
    : m_title(title), m_uriText(peru::pathToURIWxString(path)), m_file(path), m_duration(duration)
{}

// The item is made with duration 0 before anything is asked of the engine, so each early return
// hands back a valid item that is merely not playable. The title is the file name without
// extension: "song.mp3" gives "song".
peru::P<CMusicItem> CMusicItem::createFromFile(const wxString& path, kestrel::IDecoderProgress* progress)
{
    const wxFileName file(path);
    peru::P<CMusicItem> item;
    peru::createInto<CMusicItem>(item, file.GetName(), file.GetFullPath(), 0.0);
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    const peru::P<CKestrelHandler> handler = app ? app->getKestrelHandler() : peru::P<CKestrelHandler>();
    if (!handler)
        return item;
    const peru::P<CKestrelHandlerMovieInfo> info =
        handler->readMediaInfo(file.GetFullPath(), 0, 0, 0.0, kMusicNeedsAudio, progress);
    if (!info)
        return item;
    item->m_duration = info->getAudioDuration();
    // The flag is only ever raised here; a later file that does without such a decoder does not
    // lower it.
    if (info->isDmoUsed())
        app->setPoorAudioDecoder(true);
    return item;
}

wxString openFilesErrorMessage(const std::vector<wxFileName>& failed)
{
    wxString message = peru::localizeWx(
        "med.openfiles.error.message",
        "Folowing files couldn't be opened. Either no codec is installed or the file is erroneous.\n\n");
    for (const wxFileName& file : failed)
        message += file.GetFullName() + "\n";
    return message;
}

// m_show is set from the start and useShow refuses null, which is why the other methods use it
// unchecked.
CMusicManager::CMusicManager() : m_show(CShow::create(nullptr)) {}

CMusicManager::~CMusicManager() = default;

void CMusicManager::useShow(const peru::P<CShow>& show)
{
    if (!show || show == m_show)
        return;
    // Copied before m_show changes, since the list belongs to the old show and dropping the
    // reference may destroy it. The new show's own tracks are replaced, not joined.
    std::vector<CShowMusic> held = m_show->getMusic();
    m_show = show;
    m_show->replaceMusic(std::move(held));
}

std::int32_t CMusicManager::getCount() const
{
    return static_cast<std::int32_t>(std::min<std::size_t>(m_show->getMusic().size(), INT32_MAX));
}

// Builds a new item on each call, so changing it would not reach the show. An entry without a
// title takes its file's name without extension.
peru::P<CMusicItem> CMusicManager::getItem(std::int32_t index) const
{
    if (index < 0 || index >= getCount())
        return peru::P<CMusicItem>();
    const CShowMusic& music = m_show->getMusic()[static_cast<std::size_t>(index)];
    return peru::adoptPtr(new CMusicItem(music.title.empty() ? music.file.GetName() : music.title,
                                         music.file.GetFullPath(), music.duration));
}

// Ignores null but does not ask whether the item is playable; addItems makes that check first.
void CMusicManager::add(const peru::P<CMusicItem>& item)
{
    if (item)
        m_show->addMusic({item->getFile(), item->getDuration(), item->getTitle()});
}

void CMusicManager::clear()
{
    if (!m_show->getMusic().empty())
        m_show->replaceMusic({});
}

double CMusicManager::getTotalDuration() const
{
    return m_show->getMusicLength();
}

void CMusicManager::write(ITracklistWriter& writer) const
{
    for (const CShowMusic& music : m_show->getMusic())
        writer.writeMusic(music.file, music.duration);
}

void CMusicManager::dump() const
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    if (!app)
        return;
    app->logMessage("MusicManager items:");
    for (std::int32_t i = 0; i < getCount(); ++i)
        if (const peru::P<CMusicItem> item = getItem(i))
            app->logMessage(wxString::Format("%s [%2.2f s]", item->getURIText(), item->getDuration()));
}

// Probes the files one after the other on the calling thread and without progress, so it returns
// only when the last has been measured.
void CMusicManager::addFiles(wxWindow* parent, const wxArrayString& paths, bool showMessage, wxString& message)
{
    std::vector<peru::P<CMusicItem>> items;
    for (const wxString& path : paths)
        items.push_back(CMusicItem::createFromFile(path, nullptr));
    addItems(parent, items, showMessage, message);
}

void CMusicManager::addItems(wxWindow* parent, const std::vector<peru::P<CMusicItem>>& items, bool showMessage,
                             wxString& message)
{
    std::vector<wxFileName> failed;
    for (const peru::P<CMusicItem>& item : items) {
        if (item->isPlayable())
            add(item);
        else
            failed.push_back(item->getFile());
    }
    if (failed.empty())
        return;
    // A message passed in is replaced by this text, not extended.
    const wxString text = openFilesErrorMessage(failed);
    if (showMessage)
        wxMessageBox(text, peru::localizeWx("med.openfiles.error.title", "Error while opening"),
                     wxOK | wxICON_INFORMATION, parent);
    else
        message = text;
}

} // namespace med
