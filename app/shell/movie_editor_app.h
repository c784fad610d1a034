#pragma once
// The application object and the main program's skin manager: one each per process, created on
// first use by their accessors and released at exit (the application object last). Their
// contents arrive with the application shell; until then they are empty.
#include "framework/core/object/object.h"

namespace med {

class CMovieEditorApp : public peru::CObject
{
public:
    CMovieEditorApp() = default;
};

class CSkinManager : public peru::CObject
{
public:
    CSkinManager() = default;
};

peru::P<CMovieEditorApp>& getMovieEditorApp();
peru::P<CSkinManager>& getSkinManager();

} // namespace med
