#pragma once
// Shown after a successful production: large picture buttons for what to do next. The dialog only
// answers with the chosen action; the caller carries it out.
#include <cstdint>

#include <wx/dialog.h>

namespace med {

class CFinishedEncodingDialog : public wxDialog
{
public:
    // Action codes run answers with.
    static constexpr std::int32_t kActionNone = 0;
    static constexpr std::int32_t kActionNewProject = 1;
    static constexpr std::int32_t kActionOpenProject = 2;
    static constexpr std::int32_t kActionOpenFolder = 3;
    static constexpr std::int32_t kActionPlayFile = 4;
    static constexpr std::int32_t kActionOpenAddress = 5;

    static constexpr int kPlayButtonId = 6246;
    static constexpr int kNewProjectButtonId = 6247;
    static constexpr int kOpenFolderButtonId = 6248;
    static constexpr int kOpenProjectButtonId = 6249;
    static constexpr int kOpenAddressButtonId = 6250;

    // uploadedAddress: the uploaded video's web address, empty when nothing was uploaded.
    CFinishedEncodingDialog(wxWindow* parent, const wxString& uploadedAddress);

    // Shows the dialog modally: the chosen action, or kActionNone when it was closed otherwise.
    std::int32_t run();

private:
    void addButton(int id, std::int32_t action, const wxString& label, const wxString& picture);

    std::int32_t m_action = kActionNone;
};

} // namespace med
