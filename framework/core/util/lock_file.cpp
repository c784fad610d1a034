#include "framework/core/util/lock_file.h"

#include "framework/core/object/services.h"
#include "framework/core/system/system.h"

namespace peru {

CLockFile::CLockFile(const IURI& uri)
    : m_stream(openOutStream(uri, 0, 2, true)), m_uri(cloneURI(uri)), m_system(getSystem())
{}

CLockFile::~CLockFile()
{
    // Removed while the lock is still held: once it is released another process may make its own
    // lock file under the same name, which must survive.
    try {
        if (m_system)
            m_system->deleteFileByURI(*m_uri);
    } catch (...) {
    }
    m_stream.reset();
    m_uri.reset();
    m_system.reset();
}

} // namespace peru
