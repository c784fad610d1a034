// The application object's start: services in their order, language, help, layouts and the log.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>

#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/folder_scan.h"
#include "app/core/dialogs/skin_manager.h"
#include "app/core/language/app_log.h"
#include "app/core/language/language_id.h"
#include "app/core/language/language_manager.h"
#include "app/core/online/zvk_inet_manager.h"
#include "app/core/themes/theme_manager.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/system/system.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/screen_fit.h"
#include "framework/core/toolkit/sub_folder.h"
#include "framework/core/util/random.h"
#include "framework/platform/help.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/element_types.h"
#include "graphics/document/geometry.h"
#include "graphics/document/skin/skin_button.h"
#include "graphics/document/skin_manager.h"
#include "graphics/editor/xml_handlers.h"
#include "render/profiles/media_formats.h"

namespace med {

namespace {

// Indexed by the numeric value of AppService in createOrSkip, so the order must follow the
// enumeration. The assertion below compares only the counts: a service added without a name stops
// the build, but two names swapped would merely log the wrong one.
const char* const kServiceNames[] = {"encoding profiles", "online-services manager", "random number generator",
                                     "engine handler", "transition catalogue", "theme manager",
                                     "frame-grabber manager", "disc-writer handler", "log manager",
                                     "preview context", "graphic element factory",
                                     "Ken Burns templates"};
static_assert(std::size(kServiceNames) == static_cast<std::size_t>(AppService::count));

peru::String toPeru(const wxString& text)
{
    return peru::String(std::string(text.utf8_str()));
}

} // namespace

namespace {
std::vector<XrcHandlerAdder>& xrcHandlerAdders()
{
    static std::vector<XrcHandlerAdder> adders;
    return adders;
}
} // namespace

// Register before the first loadXrc: it runs the adders once per process, so one added later is
// not called by it. Nothing filters duplicates, and an adder registered twice runs twice.
void registerXrcHandlerAdder(XrcHandlerAdder adder)
{
    xrcHandlerAdders().push_back(adder);
}

void addRegisteredXrcHandlers(wxXmlResource& resources)
{
    for (const XrcHandlerAdder adder : xrcHandlerAdders())
        adder(resources);
}

// Writes only while the environment variable is exactly "1", which is read anew on each call. No
// line end is added, so the caller supplies its own.
void debugOutput(const wxString& text)
{
    if (const char* flag = std::getenv("LUMETTA_DEBUG_OUTPUT"); flag && std::strcmp(flag, "1") == 0)
        std::fputs(text.utf8_str(), stderr);
}

// For services the program can do without: one with no registered creator is noted and passed
// over, whereas construct makes the engine handler with createService directly and throws if it is
// absent.
void CMovieEditorApp::createOrSkip(AppService service)
{
    if (getAppServiceCreator(service)) {
        createService(service);
        return;
    }
    const wxString text = wxString::Format("no %s in this program", kServiceNames[static_cast<int>(service)]);
    // logMessage drops the text while no log manager is set, so the note goes to debugOutput as
    // well.
    logMessage(text);
    debugOutput(text + "\n");
}

// The order matters. The folders are formed first because the help and skin paths are built from
// them, the language is settled before beforeEngine and the engine handler run, and the optional
// services follow the engine.
void CMovieEditorApp::construct(const wxFileName& programFolder, void (*beforeEngine)())
{
    formFolders(programFolder);
    updateHelpFile();
    const zvk_lang::CLanguageID system = zvk_lang::CLanguageManager::getSystemLanguage();
    write(&RememberedSettings::language, wxString::FromUTF8(system.toTag().str()));
    zvk_lang::CLanguageManager::getInstance().setLanguage(
        zvk_lang::CLanguageID::fromText(toPeru(getLanguage()), zvk_lang::CLanguageID::kTag));
    // The book's name contains the language, so it is chosen again once the system language has
    // been written.
    updateHelpFile();

    if (beforeEngine)
        beforeEngine();
    createService(AppService::kestrelHandler);
    if (!getService(AppService::kestrelHandler))
        throw CError(9, "Could not load kestrelplugin.dll");

    m_poorAudioDecoder = false;
    for (AppService service : {AppService::anvilHandler, AppService::randomNumberGenerator,
                               AppService::pluginManager, AppService::themeManager})
        createOrSkip(service);
    setGlobalPictureDuration(30);
    setGlobalFadeInOutDuration(1);
    setDisplaySafeZone(false);

    const wxFileName skins = subFolder(m_programFolder, "skins");
    const wxFileName graphicsSkin = subFolder(skins, "graphics");
    checkFolderExists(graphicsSkin);
    graphics::CSkinManager::GetInstance()->SetArtDirectory(graphicsSkin);
    checkFolderExists(subFolder(skins, "wxpreview"));
    // The preview skin takes its folders from this object when its context is made.
    createOrSkip(AppService::previewContext);
    // A different singleton from graphics::CSkinManager above, despite the shared class name; each
    // has its own folder below skins.
    common::dialog::wx::CSkinManager::getInstance().setFolder(subFolder(skins, "common"));
    createOrSkip(AppService::nvxVideoManager);
}

// Relies on construct having run, since the language folder and the services come from there. The
// result is that of loadXrc alone: a missing preview context, element factory or theme manager
// does not make it false.
bool CMovieEditorApp::onInit()
{
    addLanguagePacks();
    if (!getService(AppService::previewContext))
        createOrSkip(AppService::previewContext);
    graphics::RegisterElementFactory(peru::P<graphics::IGraphicElementFactory>(
        peru::adoptPtr(new graphics::animation::CGraphicElementAnimationFactory())));
    if (!getService(AppService::graphicElementFactory))
        createOrSkip(AppService::graphicElementFactory);
    if (const peru::P<peru::IBase> authored = getService(AppService::graphicElementFactory))
        if (auto* factory = dynamic_cast<graphics::IGraphicElementFactory*>(authored.get()))
            graphics::RegisterElementFactory(peru::P<graphics::IGraphicElementFactory>(factory));
    graphics::RegisterElementFactory(graphics::skin::CGraphicElementSkinFactory::Create());
    if (const peru::P<CThemeManager> themes = getThemeManager())
        themes->scanThemes();
    return loadXrc();
}

void CMovieEditorApp::addLanguagePacks()
{
    zvk_lang::CLanguageManager& manager = zvk_lang::CLanguageManager::getInstance();
    const peru::String folder = toPeru(m_languageFolder.GetPath());
    for (const char* pack : {"MovieEditor", "MovieFilter", "MovieAnimations", "graphics", "peru", "wxwidgets", "common"})
        manager.loadPack(folder, pack);
    // construct set the language before these packs were loaded, so it is set again now that they
    // are there.
    manager.setLanguage(zvk_lang::CLanguageID::fromText(toPeru(getLanguage()), zvk_lang::CLanguageID::kTag));
}

void CMovieEditorApp::setLanguage(const wxString& tag)
{
    write(&RememberedSettings::language, tag);
    zvk_lang::CLanguageManager::getInstance().setLanguage(
        zvk_lang::CLanguageID::fromText(toPeru(tag), zvk_lang::CLanguageID::kTag));
    updateHelpFile();
}

void CMovieEditorApp::updateHelpFile()
{
    // Dropped first, so that without a help manager, or after an exception, m_help stays null and
    // showHelpTopic does nothing.
    m_help = nullptr;
    // The help service takes a book by its ".chm" name and reads the ".htb" book beside it, which is what the
    // program ships: the language's book is used when its ".htb" is there.
    wxFileName book = m_languageFolder;
    // With the language "de-de" and MovieEditor-de-de.htb present, the name passed on is
    // MovieEditor-de-de.chm; without that .htb it is MovieEditor-en-us.chm, whose own book is not
    // checked for.
    book.SetFullName("MovieEditor-" + getLanguage() + ".htb");
    wxFileName file = m_languageFolder;
    file.SetFullName("MovieEditor-" + (book.FileExists() ? getLanguage() : wxString("en-us")) + ".chm");
    m_helpFile = file;
    // A program without help still runs.
    try {
        if (peru::P<peru::IHelpManager>& manager = peru::getHelpManager())
            manager->createHelp(m_help, peru::pathToURIViaSystem(toPeru(file.GetFullPath())));
    } catch (const peru::CException&) {
        m_help = nullptr;
    }
}

void CMovieEditorApp::showHelpTopic(const wxString& topic)
{
    if (m_help)
        m_help->showTopic(toPeru(topic));
}

bool CMovieEditorApp::loadXrc()
{
    wxXmlResource* resources = wxXmlResource::Get();
    // wxXmlResource::Get returns one shared object, so the handlers must be added only once even
    // if loadXrc runs again. The initialiser of this static sees to that, while the resource file
    // below is loaded on each call.
    static const bool handlersAdded = [resources] {
        graphics::components::AddXmlResourceHandlers(*resources);
        addRegisteredXrcHandlers(*resources);
        resources->InitAllHandlers();
        return true;
    }();
    (void)handlersAdded;
    wxFileName file = m_skinFolder;
    file.SetFullName("med.xrc");
    if (!file.FileExists() || !resources->Load(file.GetFullPath())) {
        wxMessageBox("Error loading XRC file", wxMessageBoxCaptionStr, wxOK | wxCENTRE);
        return false;
    }
    return true;
}

void CMovieEditorApp::setLogManager(const peru::P<wxutil::ILogManager>& manager)
{
    setService(AppService::logManager, peru::P<peru::IBase>(manager.get()));
}

// Null when no log manager is set or the entry does not implement the interface, as dynamic_cast
// of a null pointer is null. The log methods below test for this, so a text logged before
// setLogManager is dropped.
peru::P<wxutil::ILogManager> CMovieEditorApp::getLogManager() const
{
    return peru::P<wxutil::ILogManager>(dynamic_cast<wxutil::ILogManager*>(getService(AppService::logManager).get()));
}

void CMovieEditorApp::logMessage(const wxString& text) const
{
    if (const peru::P<wxutil::ILogManager> log = getLogManager())
        log->logMessage("med", text);
}

void CMovieEditorApp::logException(const wxString& text) const
{
    if (const peru::P<wxutil::ILogManager> log = getLogManager())
        log->logException("med", text);
}

void CMovieEditorApp::logDetail(const wxString& text) const
{
    if (const peru::P<wxutil::ILogManager> log = getLogManager())
        log->logDetail("med", text);
}

void CMovieEditorApp::logError(const wxString& text) const
{
    logException(text);
}

// The width is fixed at 160 and the height is cut, not rounded, to a whole number: an aspect of
// 1.85 gives 160 / 1.85 = 86.49, so 86. The aspect must not be zero, as the quotient has to fit a
// 32-bit integer.
graphics::CDoubleRect CMovieEditorApp::referenceRectFor(double displayAspect)
{
    return graphics::CDoubleRect(0.0, 0.0, 160.0, static_cast<double>(static_cast<std::int32_t>(160.0 / displayAspect)));
}

// The key selects which remembered folder the dialog starts in and which one is updated.
// Cancelling returns an empty array and leaves that folder as it was.
wxArrayString CMovieEditorApp::runOpenFilesDialog(wxWindow* parent, const wxString& title, const wxString& wildcard,
                                                  bool multiple, const wxString& key)
{
    wxFileDialog dialog(parent, title, getLastFolder(key).GetPath(), wxEmptyString, wildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | (multiple ? wxFD_MULTIPLE : 0));
    // The toolkit centres its chooser on the parent.
    peru::makeWindowAtItsPlace(dialog);
    wxArrayString paths;
    if (dialog.ShowModal() != wxID_OK)
        return paths;
    dialog.GetPaths(paths);
    // Only the first path decides the folder to remember. DirName marks the text as a folder; a
    // plain wxFileName would take its last part for a file name.
    if (!paths.empty())
        setLastFolder(key, wxFileName::DirName(wxFileName(paths[0]).GetPath()));
    return paths;
}

// Despite the general name this is the save dialog. On cancel it returns false and leaves out
// untouched; remembering the folder is up to the caller.
bool CMovieEditorApp::runFileDialog(wxWindow* parent, const wxString& title, const wxString& defaultName,
                                    const wxFileName& startFolder, const wxString& wildcard,
                                    const wxArrayString& /*extraPatterns*/, wxFileName& out)
{
    wxFileDialog dialog(parent, title, startFolder.IsOk() ? startFolder.GetPath() : wxString(), defaultName, wildcard,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    peru::makeWindowAtItsPlace(dialog);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    out = wxFileName(dialog.GetPath());
    return true;
}

void CMovieEditorApp::loadEncodingProfiles()
{
    const wxArrayString files = listFilesBelow(m_profileFolder.GetPath(), wxEmptyString);
    if (files.empty())
        return;
    const peru::P<profile::IMediaFormats> profiles = profile::loadMediaFormats(files[0]);
    setService(AppService::encodingProfiles, peru::P<peru::IBase>(dynamic_cast<peru::IBase*>(profiles.get())));
}

void CMovieEditorApp::createInetManager(std::uintptr_t owner)
{
    peru::P<zvk_manager2::CZvkInetManager> manager;
    peru::createInto<zvk_manager2::CZvkInetManager>(manager,
        owner, "Tarvolen Lumetta 2013", "0666", "1.0.2", "", "Software\\Tarvolen\\Tarvolen Lumetta 2013",
        toPeru(getLanguage()), toPeru(m_programFolder.GetPath()), true);
    setService(AppService::inetManager, peru::P<peru::IBase>(manager.get()));
}

peru::P<zvk_manager2::CZvkInetManager> CMovieEditorApp::getZvkInetManager() const
{
    return peru::P<zvk_manager2::CZvkInetManager>(
        dynamic_cast<zvk_manager2::CZvkInetManager*>(getService(AppService::inetManager).get()));
}

peru::P<peru::CMersenneTwisterRandomNumberGenerator> CMovieEditorApp::getRandomNumberGenerator() const
{
    return peru::P<peru::CMersenneTwisterRandomNumberGenerator>(
        dynamic_cast<peru::CMersenneTwisterRandomNumberGenerator*>(getService(AppService::randomNumberGenerator).get()));
}

// mkdir makes one level only, so the work folder must exist already. The number becomes
// hexadecimal, 255 giving a folder named "ff", and mode 0700 admits only the owner.
wxFileName CMovieEditorApp::getUniqueTempPath()
{
    // A random name made with mkdir itself, so an existing folder is never taken over.
    wxFileName folder;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const peru::P<peru::CMersenneTwisterRandomNumberGenerator> random = getRandomNumberGenerator();
        // The generator is an optional service, so the name falls back on nextUniqueNameNumber
        // when there is none.
        const std::uint32_t number = random ? random->nextInt() : peru::nextUniqueNameNumber();
        folder = subFolder(m_workFolder, wxString::Format("%x", number));
        if (::mkdir(peru::toNativePathWx(folder.GetPath()).c_str(), 0700) == 0)
            return folder;
        // Only a name already taken is worth another try. Any other error, such as a missing work
        // folder, would recur, so the loop stops and the exception names the path last tried.
        if (errno != EEXIST)
            break;
    }
    throw CError(19, wxString::Format("getUniqueTempPath \"%s\"", folder.GetFullPath()));
}

} // namespace med
