#pragma once
// The production wizard of the slideshow editor: the texts of its pages and the target it proposes.
#include "app/production/encode_wizard.h"

namespace med {

class CSlideshowEncodeWizard : public CEncodeWizard
{
public:
    CSlideshowEncodeWizard(wxWindow* parent, double duration, int mode);

protected:
    // "My slideshow" (localised) in the last save folder, with the selected profile's extension.
    wxString getDefaultFileName() override;
    std::map<wxString, wxString> getPageTexts() override;
};

} // namespace med
