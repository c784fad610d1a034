#include "app/project/main_frame/file_add_rules.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/core/io/regular_file.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/wx_util.h"

namespace med {

wxString buildMediaWildcard(bool videos, bool pictures, const wxArrayString& videoExtensions,
                            const wxArrayString& pictureExtensions, const CMediaWildcardTexts& texts)
{
    wxString filters;
    wxString patterns;
    if (videos) {
        const wxString pattern = wxutil::buildWildcardList(videoExtensions);
        filters += wxString::Format("%s|%s", texts.video, pattern);
        patterns += pattern;
    }
    if (pictures) {
        if (videos) {
            filters += "|";
            patterns += ";";
        }
        const wxString pattern = wxutil::buildWildcardList(pictureExtensions);
        filters += wxString::Format("%s |%s", texts.picture, pattern);
        patterns += pattern;
    }
    return wxString::Format("%s |%s|%s|", texts.all, patterns, filters) + texts.allFiles + " (*.*)|*.*";
}

CMediaWildcardTexts localizedMediaWildcardTexts()
{
    return {peru::localizeWx("med.filetypes.all", "All supported files"),
            peru::localizeWx("med.filetypes.video", "Video files"),
            peru::localizeWx("med.filetypes.picture", "Image files"),
            peru::localizeWx("med.filetypes.allFiles", "All files")};
}

wxString buildProjectFileWildcard(const wxString& description, const wxString& extension, const wxString& allFiles)
{
    return wxString::Format("%s (*%s)|*%s|%s (*.*)|*.*", description, extension, extension, allFiles);
}

double fileAddPosition(double start, std::size_t index)
{
    // Counting up from -1 would reach 0 at the 1001st file and put it at the start of the show.
    if (start < 0)
        return -1;
    return start + static_cast<double>(index) * 0.001;
}

wxArrayString lowerCasedExtensions(const wxArrayString& extensions)
{
    wxArrayString lower;
    lower.reserve(extensions.size());
    for (const wxString& extension : extensions)
        lower.Add(extension.Lower());
    return lower;
}

wxString formatFileAddFailures(const wxString& intro, const wxArrayString& names)
{
    wxString text = intro + "\n\n";
    for (const wxString& name : names)
        text += name + "\n";
    return text;
}

bool isJpegCutShort(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    std::size_t at = 2;
    while (true) {
        // A marker: 0xFF, any fill bytes 0xFF, then its code.
        if (at >= size)
            return true;
        if (data[at] != 0xFF)
            return false;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            return true;
        const std::uint8_t code = data[at++];
        if (code == 0xD9)
            return false;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7))
            continue;
        if (code == 0x00 || code == 0xD8)
            return false;
        if (size - at < 2)
            return true;
        const std::size_t length = (static_cast<std::size_t>(data[at]) << 8) | data[at + 1];
        if (length < 2)
            return false;
        if (size - at < length)
            return true;
        at += length;
        if (code != 0xDA)
            continue;
        // Coded data: 0xFF is followed by 0x00 (a coded 0xFF) or a restart code within it; any other code is
        // the next marker.
        while (true) {
            if (at >= size)
                return true;
            if (data[at] != 0xFF) {
                // The next 0xFF, found a machine word at a time: a photo is megabytes of coded data.
                const void* next = std::memchr(data + at, 0xFF, size - at);
                if (!next)
                    return true;
                at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - data);
                continue;
            }
            std::size_t next = at + 1;
            while (next < size && data[next] == 0xFF)
                ++next;
            if (next >= size)
                return true;
            if (data[next] == 0x00 || (data[next] >= 0xD0 && data[next] <= 0xD7)) {
                at = next + 1;
                continue;
            }
            at = next - 1;
            break;
        }
    }
}

bool isJpegFileCutShort(const wxString& path)
{
    const int descriptor = peru::openRegularFile(std::string(path.fn_str()));
    if (descriptor < 0)
        return false;
    struct stat status;
    const auto length = ::fstat(descriptor, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    // Pictures beyond 1 GiB are left to the decoder's own limits.
    if (length < 2 || length > (std::uint64_t{1} << 30)) {
        ::close(descriptor);
        return false;
    }
    // One buffer for the thread's whole run of files: fresh memory for every photo costs more than reading it.
    thread_local std::vector<std::uint8_t> bytes;
    if (bytes.size() < length)
        bytes.resize(length);
    std::uint64_t read = 0;
    while (read < length) {
        const ssize_t got = ::read(descriptor, bytes.data() + read, length - read);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        read += static_cast<std::uint64_t>(got);
    }
    ::close(descriptor);
    // A file that shrank while it was read is judged on what it has.
    return isJpegCutShort(bytes.data(), read);
}

} // namespace med
