#include "framework/core/toolkit/file_input.h"

#include <string>

#include <wx/wfstream.h>

#include "framework/core/io/regular_file.h"

namespace peru {

std::unique_ptr<wxInputStream> openRegularFileInput(const wxString& path)
{
    const int fd = openRegularFile(std::string(path.fn_str()));
    if (fd < 0)
        return nullptr;
    // The stream's file takes the descriptor and closes it.
    auto stream = std::make_unique<wxFileInputStream>(fd);
    return stream->IsOk() ? std::move(stream) : nullptr;
}

} // namespace peru
