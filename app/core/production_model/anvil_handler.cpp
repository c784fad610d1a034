/*
 * Creates the null disc writer, whose private constructor keeps callers to this factory.
 */
#include "app/core/production_model/anvil_handler.h"

namespace med {

peru::P<IAnvilHandler> CAnvilDummyHandler::create()
{
    return peru::adoptPtr<IAnvilHandler>(new CAnvilDummyHandler());
}

} // namespace med
