#include "app/project/main_frame/file_add_rules.h"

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

} // namespace med
