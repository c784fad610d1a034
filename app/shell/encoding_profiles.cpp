// The encoding profiles live below the shell, so their getter is the shell's own.
#include "app/shell/movie_editor_app.h"
#include "render/profiles/media_formats.h"

namespace med {

peru::P<profile::IMediaFormats> CMovieEditorApp::getEncodingProfiles() const
{
    return peru::P<profile::IMediaFormats>(
        dynamic_cast<profile::IMediaFormats*>(getService(AppService::encodingProfiles).get()));
}

} // namespace med
