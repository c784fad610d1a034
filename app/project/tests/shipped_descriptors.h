#pragma once
// The shipped descriptors for tests that write render descriptions: a plain host whose folders are the data folders,
// so that the descriptions name their sources as the program does wherever the tests run, and the catalogue of
// transitions and filters read from them, handed out as the program's host hands out its plug-in manager. The host
// before is back when it ends.
#include <wx/filename.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "render/model/plain_host.h"

namespace projecttest {

class CShippedDescriptors
{
public:
    // The application object installs itself as the host when it is made: it is made first, so that it does not
    // take the place of this host in the middle of a test.
    CShippedDescriptors() : m_previous((med::getMovieEditorApp(), med::getHost()))
    {
        const wxFileName animations = wxFileName::DirName(lumetta::test::path("LUMETTA_DATA") + "/animations");
        const wxFileName filters = wxFileName::DirName(lumetta::test::path("LUMETTA_DATA") + "/filter");
        // Installed first, as the program installs its host before it reads the descriptors.
        m_host.animationsFolder = animations;
        m_host.filterFolder = filters;
        med::setHost(&m_host);
        plugins = peru::adoptPtr(new med::CPluginManager(animations, filters));
        plugins->loadAll();
        // The catalogue the program's host hands out is its plug-in manager.
        m_host.catalogue = plugins;
    }
    ~CShippedDescriptors() { med::setHost(m_previous); }
    CShippedDescriptors(const CShippedDescriptors&) = delete;
    CShippedDescriptors& operator=(const CShippedDescriptors&) = delete;

    peru::P<med::CPluginManager> plugins;

private:
    med::IHost* m_previous;
    med::CPlainHost m_host;
};

} // namespace projecttest
