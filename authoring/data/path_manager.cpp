/*
 * Makes the single CPathManager through the framework's singleton helper, which is given
 * createPathManager as the function that fills its holder.
 */
#include "authoring/data/path_manager.h"

#include "framework/core/object/singleton.h"

namespace authed::data {

void createPathManager(peru::P<CPathManager>& out)
{
    out.reset();
    out.adopt(new CPathManager());
}

CPathManager& CPathManager::getInstance()
{
    return *peru::singletonInstance<CPathManager, &createPathManager>();
}

} // namespace authed::data
