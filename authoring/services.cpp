// The disc model's element factory in the program's service table.
#include "authoring/data/graphic_elements.h"
#include "render/model/service_table.h"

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
