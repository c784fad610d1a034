// What this library gives the libraries below it: the slide-duration dialog for the music dialog and the
// clickable picture's layout handler.
#include "app/production/services.h"

#include <mutex>

#include <wx/xrc/xmlres.h>

#include "app/production/clickable_static_bitmap.h"
#include "app/production/music/select_music_dialog.h"
#include "app/production/slide_duration_dialog.h"
#include "app/shell/movie_editor_app.h"

namespace med {

namespace {

// Ahead of the stock static-bitmap handler, which cannot make this class as its subclass.
void addProductionXrcHandlers(wxXmlResource& resources)
{
    resources.InsertHandler(new CClickableStaticBitmapXmlHandler());
}

} // namespace

void registerProductionServices()
{
    registerSlideDurationOpener(&openSlideDurationDialog);
    // The handler list grows with each call: a second registration must not add the handler twice.
    static std::once_flag handlers;
    std::call_once(handlers, [] { registerXrcHandlerAdder(&addProductionXrcHandlers); });
}

} // namespace med
