// What this library gives the libraries below it: the slide-duration dialog for the music dialog and the
// clickable picture's layout handler.
#include <wx/xrc/xmlres.h>

#include "app/production/clickable_static_bitmap.h"
#include "app/production/slide_duration_dialog.h"
#include "app/shell/movie_editor_app.h"
#include "app/shell/music/select_music_dialog.h"

namespace med {

namespace {

// Ahead of the stock static-bitmap handler, which cannot make this class as its subclass.
void addProductionXrcHandlers(wxXmlResource& resources)
{
    resources.InsertHandler(new CClickableStaticBitmapXmlHandler());
}

[[maybe_unused]] const bool g_productionServices =
    (registerSlideDurationOpener(&openSlideDurationDialog), registerXrcHandlerAdder(&addProductionXrcHandlers), true);

} // namespace

} // namespace med

// Referenced by the linker option of every program that links this library, so the registrations above are never
// dropped from the link.
extern "C" {
extern const int lumetta_app_production_services_anchor;
const int lumetta_app_production_services_anchor = 1;
}
