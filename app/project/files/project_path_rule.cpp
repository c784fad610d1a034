#include "app/project/files/project_path_rule.h"

#include <sys/stat.h>

#include "framework/core/error/error.h"
#include "framework/core/io/uri.h"
#include "framework/core/text/wx_string.h"

namespace med {

namespace {

bool projectPathRuleIsLocalHost(const peru::String& host)
{
    return host.isEmpty() || peru::toWxString(host).IsSameAs("localhost", false);
}

} // namespace

wxString projectEntryToLocalPath(const wxString& entryText)
{
    if (entryText.empty())
        return wxString();
    peru::String path;
    try {
        const peru::CURI uri(peru::fromWxString(entryText));
        if (uri.hasScheme() ? !uri.isScheme("file") : uri.hasAuthority())
            return wxString();
        if (uri.hasHost() && !projectPathRuleIsLocalHost(uri.getHost()))
            return wxString();
        path = uri.getPath();
    } catch (const peru::CException&) {
        return wxString();
    }
    const wxString native = path.isNull() ? wxString() : peru::toWxString(path);
    // Relative references would depend on the working folder; a drive-letter path is one of them here.
    if (!native.StartsWith("/"))
        return wxString();
    // An escaped NUL would make a look-up of it ask about a shorter path than the one kept.
    if (native.find(wxUniChar(0)) != wxString::npos)
        return wxString();
    return native;
}

wxString projectEntryToLocalFile(const wxString& entryText)
{
    const wxString native = projectEntryToLocalPath(entryText);
    if (native.empty())
        return native;
    struct stat info;
    // stat only reads the inode, so even a FIFO or a device is looked at without being opened.
    if (::stat(peru::toNativePathWx(native).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return wxString();
    return native;
}

} // namespace med
