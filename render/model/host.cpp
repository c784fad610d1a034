/*
 * Keeps the process-wide host pointer in an atomic, without owning it.
 */
#include "render/model/host.h"

#include <atomic>

namespace med {

namespace {
std::atomic<IHost*> g_host{nullptr};
} // namespace

void setHost(IHost* host)
{
    g_host = host;
}

IHost* getHost()
{
    return g_host;
}

} // namespace med
