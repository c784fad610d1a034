/*
 * Forwards both path conversions to the path service, which is fetched through getPathes() on each
 * call.
 */
#include "framework/core/io/pathes.h"

#include "framework/core/object/services.h"

namespace peru {

void uriToPath(String& out, const IURI& uri, bool otherSchemesAsText)
{
    getPathes()->uriToPath(out, uri, otherSchemesAsText);
}

void pathToURI(P<IURI>& out, const String& path)
{
    getPathes()->pathToURI(out, path);
}

} // namespace peru
