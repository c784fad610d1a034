#pragma once
// Zip archives a test makes in memory, entry by entry.
#include <string>
#include <utility>
#include <vector>

#include <wx/mstream.h>
#include <wx/zipstrm.h>

namespace testsupport {

// An archive of the named entries, in order; compressed, or stored as they stand.
inline std::string zipBytes(const std::vector<std::pair<wxString, std::string>>& entries, bool stored = false)
{
    wxMemoryOutputStream memory;
    {
        wxZipOutputStream zip(memory, stored ? 0 : -1, wxConvUTF8);
        for (const auto& [name, bytes] : entries) {
            zip.PutNextEntry(name);
            zip.Write(bytes.data(), bytes.size());
        }
        zip.Close();
    }
    std::string bytes(memory.GetLength(), '\0');
    memory.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

} // namespace testsupport
