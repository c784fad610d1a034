#pragma once
#include "framework/core/io/pathes.h"

namespace peru::win32 {

// Native paths are POSIX paths: absolute ones keep their leading "/" and become "file://" plus
// the path; there are no drive letters, no UNC names and no long-path forms, and a backslash is
// an ordinary character of a file name.
class CPathes : public CObject, public virtual IPathes
{
public:
    void uriToPath(String& out, const IURI& uri, bool otherSchemesAsText) override;
    void pathToURI(P<IURI>& out, const String& path) override;
    // Only an existing file that is not a folder can be opened.
    bool probePath(const IURI& uri) override;
    bool isValidFileName(const String& name, String& invalid) override;
    // Unknown names stay as written, "%" signs included.
    void expandEnvironmentStrings(String& out, const String& text) override;
    void unexpandEnvironmentStrings(String& out, const String& text) override;
};

} // namespace peru::win32
