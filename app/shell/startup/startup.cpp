/*
 * Brings the application object up step by step, picks the reference rectangle for its aspect
 * ratio, and stops the grabber cleanup thread at the end. A false start comes from onInit alone.
 */
#include "app/shell/startup/startup.h"

#include "app/shell/language/app_log.h"
#include "app/shell/language/toolkit_language.h"
#include "app/shell/movie_editor_app.h"
#include "graphics/document/geometry.h"
#include "render/engine/kestrel_handler.h"
#include "render/engine/nvx_video.h"

namespace med {

bool startApplication(const wxFileName& programFolder, const wxString& version)
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    // The engine's work folder must be known before the engine handler loads the engine.
    app->construct(programFolder, &setKestrelWorkFolder);
    if (const peru::P<CNVXVideoManager> grabbers = app->getNVXVideoManager())
        grabbers->startCleanupThread();
    wxFileName logFile = app->getTempFolder();
    // Replaces just the name part of this copy, so the log lands in the temp folder.
    logFile.SetFullName("med.log");
    peru::P<wxutil::CLogManager> log;
    peru::createInto<wxutil::CLogManager>(log, logFile.GetFullPath(), version);
    // Installed before the profiles load and onInit runs, so errors there find a log to go to.
    app->setLogManager(peru::P<wxutil::ILogManager>(log.get()));
    wxutil::registerToolkitLanguageManager();
    app->loadEncodingProfiles();
    return app->onInit();
}

graphics::CDoubleRect CMovieEditorApp::getReferenceRect()
{
    const peru::P<CKestrelHandler> engine = getKestrelHandler();
    // Without an engine the application's own aspect ratio value decides.
    return referenceRectFor(engine ? engine->queryDisplayInfo()->getAspectRatio() : getAspectRatioValue());
}

void endApplication()
{
    // Both pointers are tested, so ending without an application or grabber manager does nothing.
    if (const peru::P<CMovieEditorApp>& app = getMovieEditorApp())
        if (const peru::P<CNVXVideoManager> grabbers = app->getNVXVideoManager())
            grabbers->stopCleanupThread();
}

} // namespace med
