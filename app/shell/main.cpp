// The program's entry. Until the application shell's start-up exists it brings up the framework's
// services and the application object, and exits normally.
#include <cstdio>
#include <exception>

#include "app/shell/movie_editor_app.h"
#include "framework/core/object/services.h"
#include "framework/core/thread/thread.h"
#include "framework/platform/platform.h"

int main()
{
    try {
        peru::win32::registerPlatformServices();
        peru::getThreadManager();
        peru::getStringLocalizer();
        peru::getPathes();
        peru::getStreamManager();
        peru::getTimeManager();
        peru::getSystem();
        med::getMovieEditorApp();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
