// The disc model's element factory in the program's service table.
#include "authoring/services.h"

#include "authoring/data/graphic_elements.h"
#include "render/model/service_table.h"

namespace authed {

void registerAuthoringServices()
{
    med::registerAppServiceCreator(med::AppService::graphicElementFactory, &data::createGraphicElementFactory);
}

} // namespace authed
