#pragma once
// The host of a test program whose libraries stand below the application object: one plain host, installed on first
// use and kept for the whole process, as the program keeps its application object. Header only: the host comes with
// the test program's render model library.
#include "render/model/plain_host.h"

namespace testsupport {

inline med::CPlainHost& installedPlainHost()
{
    static med::CPlainHost* const host = [] {
        auto* made = new med::CPlainHost;
        med::setHost(made);
        return made;
    }();
    return *host;
}

} // namespace testsupport
