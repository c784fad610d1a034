#include "app/startup/startup.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

// The main window's headers hold transitions by pointer and need their class.
#include "app/core/catalogues/plugin_manager.h"

#include "app/core/catalogues/skin_manager.h"
#include "app/core/dialogs/splash_frame.h"
#include "app/core/language/app_log.h"
#include "app/core/language/language_id.h"
#include "app/core/language/language_manager.h"
#include "app/core/language/toolkit_language.h"
#include "app/core/online/problem_report.h"
#include "app/core/online/zvk_inet_manager.h"
#include "app/core/production_model/anvil_handler.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/main_frame/zvk_inet_listener_bridge.h"
#include "app/shell/movie_editor_app.h"
#include "app/startup/crash_handler.h"
#include "app/startup/error_reports.h"
#include "app/startup/program_services.h"
#include "app/startup/wx_app.h"
#include "engine/include/kestrel_abi.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/core/thread/thread.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/tiff_messages.h"
#include "framework/core/toolkit/toolkit_assertions.h"
#include "framework/core/util/lock_file.h"
#include "framework/platform/audio.h"
#include "framework/platform/platform.h"
#include "framework/platform/toolkit/end_signals.h"
#include "framework/platform/toolkit/services.h"
#include "framework/platform/toolkit/window_state.h"
#include "render/encode/encoder.h"
#include "render/enginelink/kestrel_error.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/enginelink/nvx_video.h"

namespace med {

namespace {

const wxString kSettingsKey = wxS("Software\\Tarvolen\\Tarvolen Lumetta 2013");
const wxString kVersionText = wxS("1.0.2.12 (0666)");
const char* const kInstanceMutexName = "{3C0B7E21-5A9D-4F62-B8E4-71D2A6C95F08}";

// The single-instance mutex, held for the life of the process.
struct StartupInstanceHolder
{
    peru::P<peru::IMutex> mutex;
    bool locked = false;
    ~StartupInstanceHolder()
    {
        if (locked && mutex)
            mutex->unlock();
    }
};

StartupInstanceHolder& startupInstanceHolder()
{
    static StartupInstanceHolder holder;
    return holder;
}

// Once the program has written what it keeps, the next start may begin: what the process still does (taking its
// windows down, a reading thread held in the kernel) touches nothing of the user's.
void startupReleaseInstance()
{
    StartupInstanceHolder& holder = startupInstanceHolder();
    if (holder.locked && holder.mutex)
        holder.mutex->unlock();
    holder.locked = false;
}

wxString startupLocalized(const char16_t* key, const char16_t* fallback)
{
    return peru::localizeWx(peru::String(key), peru::String(fallback));
}

wxString startupFromPeru(const peru::String& text)
{
    return wxString::FromUTF8(text.str().c_str());
}

// "med.log" becomes "med.1.log", replacing an older one.
void startupRotateLog(const wxFileName& log)
{
    if (!log.FileExists())
        return;
    wxFileName previous = log;
    previous.SetName(log.GetName() + wxS(".1"));
    wxRenameFile(log.GetFullPath(), previous.GetFullPath(), true);
}

// Sessions of one user with homes of their own may share the temporary folder, and with it the work folder. Each
// writes a log of its own: "med.log", or the first of "med-2.log" to "med-9.log" that no running session holds.
constexpr int kLogNames = 9;

wxFileName startupLogFile(const CMovieEditorApp& app, int number)
{
    return app.getTempFolderFile(number == 1 ? wxString(wxS("med.log")) : wxString::Format("med-%d.log", number));
}

// The log of this session, or null with the reason the last name gave. A name is ours while its lock is held;
// only then is its previous log moved aside, so the log another session is writing is never touched.
peru::P<wxutil::CLogManager> startupOpenLog(const CMovieEditorApp& app, wxString& reason)
{
    for (int number = 1; number <= kLogNames; ++number) {
        const wxFileName file = startupLogFile(app, number);
        try {
            peru::P<peru::IURI> uri;
            peru::pathToURI(uri, peru::fromWxString(file.GetFullPath()));
            {
                const peru::P<peru::CLockFile> claim = peru::adoptPtr(
                    new peru::CLockFile(*peru::CTextFileLog::lockFileURI(*uri, peru::fromWxString(kVersionText))));
                startupRotateLog(file);
            }
            // Should a session starting at the same moment take the name in between, the next one serves.
            return createLogManager(file.GetFullPath(), kVersionText);
        } catch (const peru::CException& e) {
            reason = startupFromPeru(e.getText());
        }
    }
    return nullptr;
}

void startupLogErrorState(CMovieEditorApp& app)
{
    const peru::P<wxutil::ILogManager> log = app.getLogManager();
    if (!log)
        return;
    app.logMessage(wxString::Format("Hardware Support enabled = %s", app.getHardwareSupport() ? "true" : "false"));
    if (const peru::P<CKestrelHandler> engine = app.getKestrelHandler())
        app.logMessage(engine->getDecodeInfoDebugText());
    if (const peru::P<IAnvilHandler> discs = app.getAnvilHandler()) {
        app.logMessage(discs->getComponentText());
        app.logMessage(discs->getComponentStatusText());
    }
    if (auto* fileLog = dynamic_cast<wxutil::CLogManager*>(log.get()))
        fileLog->logProcessList();
}

// The error dialog and, on Yes, the problem report.
void startupErrorPath(CMovieEditorApp& app, const wxString& errorText, const ProgramParts& parts)
{
    startupLogErrorState(app);
    const wxString message =
        errorText.empty()
            ? startupLocalized(u"med.erroroccured",
                               u"An error occured. Do you want to send an error report to Tarvolen?")
            : errorText + wxS("\n\n") +
                  startupLocalized(u"med.contactsupport", u"Do you want to contact the Tarvolen support?");
    wxMessageDialog dialog(nullptr, message, startupLocalized(u"med.erroroccured.title", u"An error occured"),
                           wxYES_NO | wxICON_ERROR);
    if (dialog.ShowModal() != wxID_YES)
        return;
    const peru::P<wxutil::ILogManager> log = app.getLogManager();
    if (!log)
        return;
    auto miscFile = [&app](const char* name) {
        wxFileName file = app.getMiscFolder();
        file.SetFullName(wxString::FromUTF8(name));
        return file.GetFullPath();
    };
    common::components::wx::CProblemReport report(
        miscFile("problemreport.html"), miscFile("tarvolenLogo.png"), kVersionText,
        startupFromPeru(zvk_lang::CLanguageManager::getInstance().getLanguage().toTag()), wxS("Tarvolen Lumetta 2013"),
        wxS("0666"), startupFromPeru(zvk_lang::CLanguageManager::getSystemLanguage().toTag()),
        app.getTempFolder().GetPath());
    if (parts.launchProblemReport)
        report.setLauncher(parts.launchProblemReport);
    report.show(*log);
}

// The application object, made ready for the start; false (with its text shown) when it cannot be made.
bool startupMakeApplication(const ProgramParts& parts)
{
    registerProgramServices();
    if (const std::vector<wxString> missing = missingProgramServices(); !missing.empty()) {
        wxString names;
        for (const wxString& name : missing)
            names += (names.empty() ? wxString() : wxString(", ")) + name;
        const wxString text = "The program is incomplete and cannot start; missing: " + names + ".";
        std::fprintf(stderr, "%s\n", text.utf8_str().data());
        wxMessageBox(text);
        return false;
    }
    try {
        const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
        // The engine's work folder must be known before the engine handler loads the engine.
        app->construct(parts.programFolder.IsOk()
                           ? parts.programFolder
                           : wxFileName::DirName(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath()),
                       &setKestrelWorkFolder);
        return true;
    } catch (const IError& e) {
        wxMessageBox(wxString::FromUTF8(e.getMessage()));
    } catch (const std::exception& e) {
        wxMessageBox(wxString::FromUTF8(e.what()));
    }
    return false;
}

// The handler chain: the report of what escaped, by its kind.
void startupReportCurrentException()
{
    try {
        throw;
    } catch (const CKestrelError& e) {
        reportKestrelError(e, nullptr);
    } catch (const kestrel::IError& e) {
        reportKestrelEngineError(e);
    } catch (const IError& e) {
        reportMedError(e);
    } catch (const mge::IError& e) {
        reportMgeError(e);
    } catch (const brm::filesystem::CEncodeError& e) {
        reportEncodeError(e);
    } catch (const brm::filesystem::CError& e) {
        reportFileSystemError(e);
    } catch (const peru::CException& e) {
        reportPeruError(e);
    } catch (const std::exception& e) {
        reportStdException(e);
    } catch (...) {
        reportUnknownException();
    }
}

// A dialog shown before the window manager has taken its parent window is kept in front of nothing: the main
// window, maximised, would then cover the new-project wizard. Waits a little for the main window to be mapped.
void startupWaitUntilMapped(const wxWindow& window)
{
    for (int round = 0; round < 300 && !peru::win32::isWindowMapped(window); ++round) {
        if (wxTheApp)
            wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

} // namespace

bool isAnotherInstanceRunning()
{
    StartupInstanceHolder& holder = startupInstanceHolder();
    if (!holder.mutex) {
        peru::getMutexFactory()->createGlobalMutex(holder.mutex, peru::String(kInstanceMutexName));
        if (!holder.mutex)
            throw peru::CError(peru::String(std::string("Error createing global mutex ") + kInstanceMutexName),
                               peru::String());
    }
    if (!holder.locked)
        holder.locked = holder.mutex->tryLock(0);
    return !holder.locked;
}

wxString findProjectPath(const wxVector<wxString>& words)
{
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i].Lower() == wxS("-open"))
            return i + 1 < words.size() ? words[i + 1] : wxString();
    return wxString();
}

peru::P<wxutil::CLogManager> createLogManager(const wxString& path, const wxString& version)
{
    peru::P<wxutil::CLogManager> log;
    peru::createInto<wxutil::CLogManager>(log, path, version);
    return log;
}

peru::P<CSlideshowMovieEditorFrameZvkInetListenerBridge> createInetListenerBridge(CSlideshowMovieEditorFrame* frame)
{
    return peru::adoptPtr(new CSlideshowMovieEditorFrameZvkInetListenerBridge(frame));
}

ProgramParts defaultProgramParts()
{
    ProgramParts parts;
    parts.createMainFrame = [] { return static_cast<CSlideshowMovieEditorFrame*>(new CSlideshowEditorFrame(nullptr)); };
    parts.openInitialProject = [](CSlideshowMovieEditorFrame& frame, bool offerAutosave, bool second,
                                  const wxString& project) {
        return frame.openInitialProject(offerAutosave, second ? 1 : 0, project);
    };
    return parts;
}

int StartWXApp(CMovieEditorApp& app, const wxString& projectPath, const ProgramParts& parts)
{
    auto* toolkit = dynamic_cast<CWxApp*>(wxTheApp);
    peru::P<zvk_manager2::CZvkInetManager> inet;
    CSlideshowMovieEditorFrame* frame = nullptr;
    // From the main window's making to the settings written: TERM ends the program as Quit does.
    std::unique_ptr<peru::win32::CEndSignals> endSignals;
    try {
        debugOutput("initializing logmanager\n");
        wxString logProblem;
        const peru::P<wxutil::CLogManager> log = startupOpenLog(app, logProblem);
        if (!log) {
            wxString text = startupLocalized(
                u"StartWXApp.NoLogFile.message",
                u"The program cannot start: no log file can be written in %FOLDER% (%REASON%). Other sessions "
                u"of this user that share this temporary folder may be running; close one of them, or start this "
                u"one with a temporary folder of its own (TMPDIR).");
            text.Replace(wxS("%FOLDER%"), app.getTempFolder().GetPath());
            text.Replace(wxS("%REASON%"), logProblem);
            wxMessageBox(text, startupLocalized(u"StartWXApp.NoLogFile.title", u"The program cannot start"),
                         wxOK | wxICON_ERROR | wxCENTRE);
            return kExitFailed;
        }
        app.setLogManager(peru::P<wxutil::ILogManager>(log.get()));

        debugOutput("pApp->onInit()\n");
        wxutil::registerToolkitLanguageManager();
        if (!app.onInit())
            return kExitFailed;

        debugOutput("loading settings from registry\n");
        app.loadSettings(kSettingsKey);

        if (!peru::media::getSystem()->hasDefaultDevice(true)) {
            wxMessageBox(startupLocalized(u"StartWXApp.NoaudioDevice.message",
                                          u"No audio device was found. Shutting down program."),
                         startupLocalized(u"StartWXApp.NoaudioDevice.title", u"No audio device found"),
                         wxOK | wxCENTRE);
            return kExitNoAudioDevice;
        }

        debugOutput("create decodeinfostore\n");
        debugOutput("create frame\n");
        frame = parts.createMainFrame();
        frame->SetMinSize(wxSize(1000, 720));
        endSignals = std::make_unique<peru::win32::CEndSignals>([frame] { frame->endWithoutQuestion(); });

        debugOutput("create splash\n");
        wxBitmap splashPicture;
        if (const peru::P<CSkinManager>& skins = getSkinManager())
            if (const peru::P<CSkinManagerBitmap> picture = skins->getBitmap(wxS("splash.png")))
                if (picture->getBitmap())
                    splashPicture = *picture->getBitmap();
        auto* splash = new common::dialog::wx::CSplashFrame(splashPicture, nullptr);
        splash->showAndWait();

        debugOutput("loading encodingprofiles\n");
        app.loadEncodingProfiles();

        debugOutput("starting the video manager\n");
        if (const peru::P<CNVXVideoManager> grabbers = app.getNVXVideoManager())
            grabbers->startCleanupThread();

        debugOutput("initializing zvkinetmanager\n");
        app.createInetManager(reinterpret_cast<std::uintptr_t>(frame->GetHandle()));
        inet = app.getZvkInetManager();
        if (inet)
            inet->setOnCloseApplicationCallback(
                peru::P<zvk_manager2::CZvkInetManager::IListener>(createInetListenerBridge(frame).get()));

        frame->initFrame();
        debugOutput("show the mainframe\n");
        frame->Show();
        frame->restoreGeometry();
        startupWaitUntilMapped(*frame);

        splash->Destroy();

        if (parts.openInitialProject)
            parts.openInitialProject(*frame, true, false, projectPath);
        toolkit->runMainLoop();
        // The main window ends the loop itself when it cannot work (an unsuitable graphics adapter).
        if (!frame->getExitErrorText().empty())
            toolkit->setErrorText(frame->getExitErrorText());
    } catch (...) {
        debugOutput("throw in StartWxApp\n");
        throw;
    }

    if (inet)
        inet->setOnCloseApplicationCallback(nullptr);
    if (const peru::P<CNVXVideoManager> grabbers = app.getNVXVideoManager())
        grabbers->stopCleanupThread();
    // An end asked from outside keeps a changed project there, and the next start offers it.
    const wxFileName autosave = app.getAutosaveFile();
    if (autosave.FileExists() && !(frame && frame->keepsAutosave()))
        wxRemoveFile(autosave.GetFullPath());
    app.saveSettings(kSettingsKey);
    if (inet)
        inet->shutdown();
    startupReleaseInstance();
    return kExitNormal;
}

int runProgram(int argc, char** argv, const ProgramParts& parts)
{
    peru::win32::registerPlatformServices();
    peru::win32::registerPlatformToolkitServices();
#ifdef NDEBUG
    // A built program logs the toolkit's assertions and goes on; a debug build keeps the toolkit's box.
    wxutil::logToolkitAssertions();
#endif
    // The instance check comes before the toolkit, so its failure can only be told on stderr.
    try {
        if (isAnotherInstanceRunning())
            return kExitNormal;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kExitFailed;
    }

    auto* toolkit = new CWxApp;
    wxApp::SetInstance(toolkit);
    toolkit->SetAppName(wxS("Tarvolen Lumetta 2013"));
    toolkit->SetVendorName(wxS("Tarvolen"));
    // The toolkit sees the program path only.
    int toolkitArgc = argc > 0 ? 1 : 0;
    char* toolkitArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    if (!wxEntryStart(toolkitArgc, toolkitArgv)) {
        std::fprintf(stderr, "Tarvolen Lumetta 2013: the display cannot be opened.\n");
        return kExitFailed;
    }
    peru::useNativePathConversion();
    wxInitAllImageHandlers();
    // After the handlers: the toolkit's TIFF handler would show the TIFF library's notes in boxes.
    wxutil::routeTiffMessagesToLog();
    toolkit->CallOnInit();

    // Words are file names or ASCII switches: taken as the system gives them, whatever the locale.
    wxVector<wxString> words;
    for (int i = 0; i < argc; ++i)
        words.push_back(peru::fromNativePathWx(argv[i]));

    int exitCode = kExitNormal;
    bool failed = false;
    CMovieEditorApp* app = nullptr;
    try {
        debugOutput("initializing global app object\n");
        if (!startupMakeApplication(parts)) {
            wxEntryCleanup();
            return kExitFailed;
        }
        const peru::P<CMovieEditorApp> held = getMovieEditorApp();
        app = held.get();
        installCrashHandler(peru::toNativePathWx(app->getCrashLogFile().GetFullPath()).c_str());

        debugOutput("starting application\n");
        exitCode = StartWXApp(*app, findProjectPath(words), parts);
    } catch (...) {
        startupReportCurrentException();
        failed = true;
    }

    if (app && (failed || !toolkit->getErrorText().empty())) {
        startupErrorPath(*app, toolkit->getErrorText(), parts);
        exitCode = kExitFailed;
    }
    wxEntryCleanup();
    // A thread held in a read that never returns (a hung network share) would hold the process, and the next start
    // with it, for as long as the share does; the windows are gone and what the program keeps is written, so it
    // ends without waiting, and without the static clean-up such a thread could still run into.
    if (peru::readingThreadsUnderWay() > 0) {
        startupReleaseInstance();
        // A process that ends with a thread held in the kernel keeps its connection to the X server open until that
        // thread lets go, and every window it has not taken down with it.
        peru::win32::closeDisplayConnection();
        // Not every stream: the one a held thread reads from stays locked by its read.
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(exitCode);
    }
    return exitCode;
}

} // namespace med
