#pragma once
// The path service: the one place where URIs become native paths and back. Everything else in
// the program names files by "file" URIs.
#include "framework/core/io/uri.h"

namespace peru {

struct IPathes : virtual IBase
{
    // The native path of a "file" URI or a URI without a scheme; empty for an empty URI. Other
    // schemes give their text when otherSchemesAsText is set, else the empty text.
    virtual void uriToPath(String& out, const IURI& uri, bool otherSchemesAsText) = 0;
    // The "file" URI of an absolute native path; any other text becomes a relative URI.
    virtual void pathToURI(P<IURI>& out, const String& path) = 0;
    // Whether the URI names a file that exists and can be opened.
    virtual bool probePath(const IURI& uri) = 0;
    // True when name holds none of the characters that some file system forbids; each one found
    // is appended to invalid, ", " between them (invalid is not cleared first).
    virtual bool isValidFileName(const String& name, String& invalid) = 0;
    // Every %NAME% of a defined environment variable replaced by its value.
    virtual void expandEnvironmentStrings(String& out, const String& text) = 0;
    // A path in the user's home folder written with %HOME%.
    virtual void unexpandEnvironmentStrings(String& out, const String& text) = 0;
};

// The path service's conversions (getPathes()).
void uriToPath(String& out, const IURI& uri, bool otherSchemesAsText);
void pathToURI(P<IURI>& out, const String& path);

} // namespace peru
