/*
 * Forwards path and URI conversions to the system service, answering a null URI itself.
 */
#include "framework/core/system/system.h"

#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"

namespace peru {

void uriToPathViaSystem(String& out, const P<IURI>& uri, bool allowOtherSchemes)
{
    if (!uri) {
        out = String::null();
        return;
    }
    out = getSystem()->uriToPath(*uri, allowOtherSchemes);
    // An empty text for a "file" or scheme-less URI stays empty rather than null.
    if (!allowOtherSchemes && out.isEmpty() && uri->hasScheme() && !uri->isScheme("file"))
        out = String::null();
}

P<IURI> pathToURIViaSystem(const String& path)
{
    return getSystem()->pathToURI(path);
}

} // namespace peru
