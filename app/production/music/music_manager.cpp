#include "app/production/music/music_manager.h"

#include <wx/msgdlg.h>

#include "app/shell/movie_editor_app.h"
#include "framework/core/toolkit/glue.h"
#include "render/writers/tracklist_writer.h"
#include "render/enginelink/kestrel_handler.h"

namespace med {

namespace {

// Flag of the media information request: without an audio stream the engine gives no answer.
constexpr std::uint32_t kMusicNeedsAudio = 2;

} // namespace

CMusicItem::CMusicItem(const wxString& title, const wxString& path, double duration)
    : m_title(title), m_uriText(peru::pathToURIWxString(path)), m_file(path), m_duration(duration)
{}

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

peru::P<CMusicItem> CMusicManager::getItem(std::int32_t index) const
{
    if (index < 0 || index >= getCount())
        return peru::P<CMusicItem>();
    return m_items[static_cast<std::size_t>(index)];
}

double CMusicManager::getTotalDuration() const
{
    double total = 0;
    for (const peru::P<CMusicItem>& item : m_items)
        total += item->getDuration();
    return total;
}

void CMusicManager::write(ITracklistWriter& writer) const
{
    for (const peru::P<CMusicItem>& item : m_items)
        writer.writeMusic(item->getFile(), item->getDuration());
}

void CMusicManager::dump() const
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    if (!app)
        return;
    app->logMessage("MusicManager items:");
    for (const peru::P<CMusicItem>& item : m_items)
        app->logMessage(wxString::Format("%s [%2.2f s]", item->getURIText(), item->getDuration()));
}

void CMusicManager::addFiles(wxWindow* parent, const wxArrayString& paths, bool showMessage, wxString& message)
{
    std::vector<wxFileName> failed;
    for (const wxString& path : paths) {
        const peru::P<CMusicItem> item = CMusicItem::createFromFile(path, nullptr);
        if (item->isPlayable())
            add(item);
        else
            failed.emplace_back(path);
    }
    if (failed.empty())
        return;
    const wxString text = openFilesErrorMessage(failed);
    if (showMessage)
        wxMessageBox(text, peru::localizeWx("med.openfiles.error.title", "Error while opening"),
                     wxOK | wxICON_INFORMATION, parent);
    else
        message = text;
}

} // namespace med
