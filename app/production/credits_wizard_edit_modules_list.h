#pragma once
// Ready-made building blocks of credits pages: small arrangements of texts and picture
// placeholders read from the skin's "creditsmodules.xml", one graphic document each, shown as
// thumbnails with their names. Each list offers the modules of one credits type.
#include <vector>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/listctrl.h>

#include "framework/core/object/object.h"
#include "graphics/document/graphic_container.h"

class wxImageList;
class wxXmlNode;

namespace med {

class CCreditsWizardEditModulesListParser : public peru::CObject
{
public:
    // Reads the whole file now. A missing or unreadable file gives no modules; a "bounds" number
    // that does not parse throws peru::CParseError.
    CCreditsWizardEditModulesListParser(const wxFileName& file, int creditsType);

    int getCreditsType() const { return m_creditsType; }
    int getModuleCount() const { return static_cast<int>(m_documents.size()); }
    const wxArrayString& getModuleNames() const { return m_names; }
    // Shared with the parser: callers clone it before changing it.
    peru::P<graphics::CGraphicDocument> getModule(int i) const { return m_documents[static_cast<std::size_t>(i)]; }

private:
    void readModule(const wxXmlNode* module, double aspect);

    int m_creditsType;
    wxArrayString m_names;
    std::vector<peru::P<graphics::CGraphicDocument>> m_documents;
};

class CCreditsWizardEditModulesList : public wxListView
{
public:
    // The modules of the skin folder's "creditsmodules.xml" for the credits type.
    CCreditsWizardEditModulesList(wxWindow* parent, wxWindowID id, int creditsType);
    ~CCreditsWizardEditModulesList() override;

    int getModuleCount() const { return m_parser->getModuleCount(); }
    // Shared with the list: clone it before inserting it into a page.
    peru::P<graphics::CGraphicDocument> getModule(int i) const { return m_parser->getModule(i); }

    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;

private:
    peru::P<CCreditsWizardEditModulesListParser> m_parser;
    wxImageList* m_imageList = nullptr;
};

// The thumbnails of the parser's modules (read from `file`) at the aspect, in module order, drawn once for a file's
// content, credits type, aspect and language and then kept (the images share the kept ones' pixels). GUI thread
// only.
std::vector<wxImage> creditsModuleThumbnails(const CCreditsWizardEditModulesListParser& parser, const wxFileName& file,
                                             double aspect);
// Draws the next thumbnail of a credits type's list of the skin's modules ahead of the wizard, at the production's
// aspect; for idle time. False once the list's thumbnails are all drawn.
bool prepareCreditsModuleThumbnail(int creditsType);

} // namespace med
