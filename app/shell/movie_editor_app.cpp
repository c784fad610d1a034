#include "app/shell/movie_editor_app.h"

#include "framework/core/object/singleton.h"

namespace med {

namespace {
void createMovieEditorApp(peru::P<CMovieEditorApp>& out)
{
    peru::createInto<CMovieEditorApp>(out);
}

void createSkinManager(peru::P<CSkinManager>& out)
{
    peru::createInto<CSkinManager>(out);
}
} // namespace

peru::P<CMovieEditorApp>& getMovieEditorApp()
{
    return peru::singletonInstance<CMovieEditorApp, &createMovieEditorApp>();
}

peru::P<CSkinManager>& getSkinManager()
{
    return peru::singletonInstance<CSkinManager, &createSkinManager>();
}

} // namespace med
