// The disc model's element factory in the application object's service table.
#include "app/shell/movie_editor_app.h"
#include "authoring/data/graphic_elements.h"

namespace {

[[maybe_unused]] const bool g_registered = (med::registerAppServiceCreator(med::AppService::graphicElementFactory,
                                                                            &authed::data::createGraphicElementFactory),
                                            true);

} // namespace

// Referenced by the linker option of every program that links this library, so the registration above is never
// dropped from the link.
extern "C" {
extern const int lumetta_authoring_services_anchor;
const int lumetta_authoring_services_anchor = 1;
}
