/*
 * Creates the done signal with the object, so that both threads can use it from the start.
 */
#include "app/project/state_result_signal.h"

namespace med {

CStateResultSignal::CStateResultSignal()
{
    peru::createSignal(m_done);
}

peru::P<CStateResultSignal> CStateResultSignal::create()
{
    return peru::adoptPtr(new CStateResultSignal);
}

void CStateResultSignal::setError(const CError& error)
{
    m_error = error;
    m_hasError = true;
}

} // namespace med
