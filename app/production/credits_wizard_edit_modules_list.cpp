/*
 * Offers the ready-made credits pages of the skin's modules file as a list of icons. The parser
 * turns the modules of one credits type into named graphic documents, and thumbnails are rendered
 * from these. Thumbnails are kept for the run in sets found by a key: idle calls can draw a set
 * one picture at a time, and building the list draws what is still missing. Names, documents,
 * thumbnails and list items share one index, so their order must stay the same. The kept sets are
 * plain static data without a lock, for use from one thread.
 */
#include "app/production/credits_wizard_edit_modules_list.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <sys/stat.h>

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/xml/xml.h>

#include "app/production/credits_thumbnail.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/error.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/wx_util.h"
#include "framework/core/toolkit/xml_load.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_text.h"
#include "render/model/credits_wizard_result.h"

namespace med {

namespace {

wxString localized(const wxString& key, const wxString& defaultText)
{
    return peru::localizeWx(peru::fromWxString(key), peru::fromWxString(defaultText));
}

// Builds a text element from a node's attributes. Missing ones fall back to 20 points, left,
// normal weight and style, and black; an unknown align, weight or style counts as the plain one.
peru::P<graphics::CGraphicElement> makeText(const wxXmlNode* node)
{
    const int size = peru::number_rule::fontPoints(wxutil::getIntAttribute(node, wxT("size"), 20), 20);
    const wxString align = node->GetAttribute(wxT("align"), wxT("left"));
    const wxString weight = node->GetAttribute(wxT("weight"), wxT("normal"));
    const wxString style = node->GetAttribute(wxT("style"), wxT("normal"));
    const wxString colour = node->GetAttribute(wxT("color"), wxT("#000000"));
    const wxString textId = node->GetAttribute(wxT("textid"), wxEmptyString);
    const wxString text = node->GetAttribute(wxT("text"), wxEmptyString);

    // Both attributes are needed: a node with a text but no textid shows "Edit me", not its text.
    const wxString shown = textId.empty() || text.empty()
                               ? localized(wxT("med.CCreditsWizardEditModulesListParser.editme"), wxT("Edit me"))
                               : localized(textId, text);

    wxRichTextAttr attributes;
    attributes.SetTextColour(wxColour(colour));
    attributes.SetAlignment(align == wxT("center")  ? wxTEXT_ALIGNMENT_CENTRE
                            : align == wxT("right") ? wxTEXT_ALIGNMENT_RIGHT
                                                    : wxTEXT_ALIGNMENT_LEFT);
    attributes.SetFont(wxFont(
        size, wxFONTFAMILY_DEFAULT, style == wxT("italic") ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL,
        weight == wxT("bold") ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, false, wxEmptyString, wxFONTENCODING_DEFAULT));
    wxRichTextBuffer buffer;
    buffer.SetBasicStyle(attributes);
    buffer.AddParagraph(shown, &attributes);

    peru::P<graphics::CGraphicElement> element = graphics::CGraphicText::Create();
    graphics::castToGraphicText(element.get())->SetRichTextBuffer(buffer);
    return element;
}

// A fraction of the page as the modules file gives it; one that is no number, or lies pages away, is refused
// (CParseError).
double pageFraction(const wxXmlNode* bounds, const wxString& name, double defaultValue, double least)
{
    const double value = wxutil::getDoubleAttribute(bounds, name, defaultValue);
    // The limits themselves pass. A position may go down to -10, ten pages left of or above the
    // page, while a size starts at 0.
    if (value < least || value > 10.0)
        throw peru::CParseError(peru::fromWxString(wxT("The bounds' ") + name + wxT(" is out of range.")));
    return value;
}

// Bounds are fractions of the page: the page is 100 units wide and 100 / aspect high.
void placeElement(graphics::CGraphicElement& element, const wxXmlNode* node, double aspect)
{
    double x = 0, y = 0, width = 1, height = 1;
    if (const wxXmlNode* bounds = wxutil::findChildElement(node, wxT("bounds"))) {
        // Vertical values are scaled by the page's height: with an aspect of 2, a y of 0.5 gives
        // 0.5 * 100 / 2 = 25 of the page's 50 units. A refused fraction throws before the element
        // is changed.
        x = pageFraction(bounds, wxT("x"), 0, -10.0) * 100.0;
        y = pageFraction(bounds, wxT("y"), 0, -10.0) * 100.0 / aspect;
        width = pageFraction(bounds, wxT("width"), 1, 0.0) * 100.0;
        height = pageFraction(bounds, wxT("height"), 1, 0.0) * 100.0 / aspect;
    }
    element.SetSize(width, height);
    element.SetTopLeft(x, y);
}

// A grey square with a dotted border, shown in thumbnails where a module has an image element.
wxBitmap pictureplaceholder()
{
    wxBitmap bitmap(100, 100, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBrush(wxBrush(wxColour(190, 190, 190)));
    dc.SetPen(wxPen(*wxBLACK, 2, wxPENSTYLE_DOT));
    dc.DrawRectangle(0, 0, 100, 100);
    // The bitmap must be out of the DC before others draw or convert it.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// The modules' image elements are created without a picture, so the thumbnail needs the
// placeholder to show where they are. It is set on a clone, as the module itself stays in the
// parser as the page on offer.
wxBitmap moduleThumbnail(const graphics::CGraphicDocument& module, double aspect, const wxBitmap& placeholder)
{
    const peru::P<graphics::CGraphicContainer> clone = module.Clone();
    for (int i = 0; i < clone->GetCount(); ++i) {
        if (graphics::CGraphicImage* image = graphics::AsGraphicImage(clone->GetElement(i).get()))
            image->SetBitmap(placeholder);
    }
    wxImage picture = renderCreditsDocument(clone.get(), aspect);
    // Leaves a border of one pixel on each side of the frame: with an aspect of 2 the picture is
    // 126 x 62, drawn at (1, 1) in a frame of 128 x 64.
    picture.Rescale(126, static_cast<int>(128 / aspect - 2), wxIMAGE_QUALITY_HIGH);
    return composeCreditsThumbnail(picture, 128, static_cast<int>(128 / aspect), 1, 1);
}

wxFileName creditsModulesFile()
{
    wxFileName file = getMovieEditorApp()->getSkinFolder();
    file.SetFullName(wxT("creditsmodules.xml"));
    return file;
}

// What the thumbnails of a list show: the file's content, the credits type, the aspect and the texts in the language
// they are shown in.
std::string creditsThumbnailsKey(const CCreditsWizardEditModulesListParser& parser, const wxFileName& file,
                                 double aspect)
{
    // The skin's file is small; a huge one counts by its first megabytes.
    std::string key(4 * 1024 * 1024, '\0');
    std::ifstream in(peru::toNativePathWx(file.GetFullPath()), std::ios::binary);
    in.read(key.data(), static_cast<std::streamsize>(key.size()));
    // A file shorter than the buffer ends the read early and one that cannot be opened gives no
    // bytes. The count of bytes read cuts off the zeros left in the buffer, so they do not become
    // part of the key.
    key.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    key += "\n" + std::to_string(parser.getCreditsType()) + " " + std::to_string(aspect);
    for (int i = 0; i < parser.getModuleCount(); ++i) {
        key += "\n" + parser.getModuleNames()[static_cast<std::size_t>(i)].utf8_string();
        const peru::P<graphics::CGraphicDocument> module = parser.getModule(i);
        for (int e = 0; e < module->GetCount(); ++e)
            if (auto* text = dynamic_cast<graphics::CGraphicText*>(module->GetElement(e).get()))
                key += "\t" + text->GetPlainText().utf8_string();
    }
    return key;
}

} // namespace

namespace {

// The thumbnails drawn so far for one list's key. Images, not bitmaps: the kept ones outlive the toolkit at the
// program's end.
struct KeptThumbnails
{
    std::string key;
    // Entry i belongs to the parser's module i. A list shorter than the module count is a set
    // still being drawn.
    std::vector<wxImage> thumbnails;
};

// Rendering them takes longer than building the rest of the credits wizard, so each set is drawn once. A few sets at
// most: two credits types, two aspects.
KeptThumbnails& keptThumbnails(std::string key)
{
    // A list, since adding or dropping a set leaves references to the other sets valid.
    static std::list<KeptThumbnails> kept;
    for (KeptThumbnails& set : kept)
        if (set.key == key)
            return set;
    // The set created first goes, even if it was used lately. A reference to it ends here, so
    // callers look their set up again by key and do not hold it from one call to the next.
    if (kept.size() >= 8)
        kept.pop_front();
    kept.push_back({std::move(key), {}});
    return kept.back();
}

// Draws the module that follows those already in the set: with 3 thumbnails kept it is module 3,
// counted from 0. The set must have fewer thumbnails than the parser has modules.
void drawNextThumbnail(KeptThumbnails& set, const CCreditsWizardEditModulesListParser& parser, double aspect)
{
    static const wxBitmap placeholder = pictureplaceholder();
    const int next = static_cast<int>(set.thumbnails.size());
    set.thumbnails.push_back(moduleThumbnail(*parser.getModule(next), aspect, placeholder).ConvertToImage());
}

} // namespace

// Goes on from what the idle calls have drawn, since both build the same key from the same file,
// type, aspect and texts. Returns a copy, so the result stays valid when the set is dropped later.
std::vector<wxImage> creditsModuleThumbnails(const CCreditsWizardEditModulesListParser& parser, const wxFileName& file,
                                             double aspect)
{
    KeptThumbnails& set = keptThumbnails(creditsThumbnailsKey(parser, file, aspect));
    while (static_cast<int>(set.thumbnails.size()) < parser.getModuleCount())
        drawNextThumbnail(set, parser, aspect);
    return set.thumbnails;
}

// Draws at most one thumbnail and returns true while more are left, so that the caller knows to
// call again. With 3 modules the first two calls return true, the third draws the last one and
// returns false.
bool prepareCreditsModuleThumbnail(int creditsType)
{
    const double aspect = getMovieEditorApp()->getAspectRatioValue();
    const wxFileName file = creditsModulesFile();
    // Called a thumbnail at a time while the window is idle: the modules file is read once for the run, and again
    // only when it, the credits type or the aspect changes.
    struct Read
    {
        std::string stamp; // path, size, inode and modification time of the file read
        int creditsType = -1;
        double aspect = 0.0;
        std::unique_ptr<CCreditsWizardEditModulesListParser> parser;
        std::string key;
    };
    static Read read;
    try {
        const std::string path = peru::toNativePathWx(file.GetFullPath());
        struct stat status
        {
        };
        // Without a status the stamp is the path alone, so a file that appears later changes the
        // stamp and is read.
        std::string stamp = path;
        if (::stat(path.c_str(), &status) == 0)
            stamp += "\n" + std::to_string(status.st_size) + " " + std::to_string(status.st_ino) + " " +
                     std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
        if (!read.parser || read.stamp != stamp || read.creditsType != creditsType || read.aspect != aspect) {
            // Dropped first: should the new parser throw, the empty pointer makes the next call
            // read again instead of going on with modules of another type or aspect.
            read.parser.reset();
            read.parser = std::make_unique<CCreditsWizardEditModulesListParser>(file, creditsType);
            read.stamp = std::move(stamp);
            read.creditsType = creditsType;
            read.aspect = aspect;
            read.key = creditsThumbnailsKey(*read.parser, file, aspect);
        }
        const CCreditsWizardEditModulesListParser& parser = *read.parser;
        // Looked up on each call, as the set may have been dropped since the last one; it then
        // starts again empty.
        KeptThumbnails& set = keptThumbnails(read.key);
        // Also the way out when the file offers no modules of this type.
        if (static_cast<int>(set.thumbnails.size()) >= parser.getModuleCount())
            return false;
        drawNextThumbnail(set, parser, aspect);
        return static_cast<int>(set.thumbnails.size()) < parser.getModuleCount();
    } catch (const peru::CException&) {
        // A broken file tells its error when the wizard's list reads it.
        return false;
    }
}

// Reads the modules of one credits type. A missing, unreadable or differently built file leaves
// the parser with no modules, which callers see as a count of 0 and not as an error.
CCreditsWizardEditModulesListParser::CCreditsWizardEditModulesListParser(const wxFileName& file, int creditsType)
    : m_creditsType(creditsType)
{
    wxXmlDocument document;
    // A broken skin file only means there are no modules to offer.
    const wxLogNull quiet;
    // The order matters: the root is asked for only after the file was found and loaded.
    if (!file.FileExists() ||
        !peru::loadXmlFileWithinNesting(document, file.GetFullPath(), peru::kMaxDescriptionXmlBytes) ||
        !document.GetRoot())
        return;
    const wxXmlNode* modules = wxutil::findChildElement(document.GetRoot(), wxT("creditsmodules"));
    if (!modules)
        return;
    const double aspect = getMovieEditorApp()->getAspectRatioValue();
    const wxString typeName = CCreditsWizardResult::creditsTypeToString(creditsType);
    for (const wxXmlNode* module = modules->GetChildren(); module; module = module->GetNext()) {
        if (module->GetType() != wxXML_ELEMENT_NODE || module->GetName() != wxT("module"))
            continue;
        // Modules of the other credits types are passed over, so an index counts only the modules
        // of this type, not their places in the file.
        if (module->GetAttribute(wxT("type"), wxEmptyString) != typeName)
            continue;
        // A module with a damaged number is left out; the others are still offered.
        wxString reason;
        try {
            readModule(module, aspect);
        } catch (const peru::CException& e) {
            reason = wxString::FromUTF8(e.getText().str());
        } catch (const std::exception& e) {
            reason = wxString::FromUTF8(e.what());
        }
        // Only a module that threw has a reason. One that readModule passes over for lack of a
        // textid or text is not logged.
        if (!reason.empty())
            getMovieEditorApp()->logError(wxString::Format(wxT("the credits module \"%s\" of %s is left out: %s"),
                                                           module->GetAttribute(wxT("textid"), wxEmptyString),
                                                           file.GetFullPath(), reason));
    }
}

// Builds the whole document first and adds name and document at the very end, so a module that
// throws halfway leaves no trace in either list.
void CCreditsWizardEditModulesListParser::readModule(const wxXmlNode* module, double aspect)
{
    const wxString textId = module->GetAttribute(wxT("textid"), wxEmptyString);
    const wxString text = module->GetAttribute(wxT("text"), wxEmptyString);
    if (textId.empty() || text.empty())
        return;

    const peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    for (const wxXmlNode* child = module->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        // An image element starts without a picture, and child nodes other than text and image are
        // ignored.
        peru::P<graphics::CGraphicElement> element;
        if (child->GetName() == wxT("text"))
            element = makeText(child);
        else if (child->GetName() == wxT("image"))
            element = graphics::CGraphicImage::Create();
        else
            continue;
        placeElement(*element, child, aspect);
        document->AddElement(element);
    }
    // Name and document are added together, so one index serves both lists.
    m_names.Add(localized(textId, text));
    m_documents.push_back(document);
}

// Builds the complete list at once: parses the file, takes the kept thumbnails or draws the
// missing ones, and adds an item for each module. File and aspect come from the same places as in
// prepareCreditsModuleThumbnail, so a set drawn while idle is found again.
CCreditsWizardEditModulesList::CCreditsWizardEditModulesList(wxWindow* parent, wxWindowID id, int creditsType)
    : wxListView(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_ICON | wxLC_ALIGN_TOP | wxVSCROLL)
{
    SetBackgroundColour(wxNullColour);
    const double aspect = getMovieEditorApp()->getAspectRatioValue();
    const wxFileName file = creditsModulesFile();
    m_parser = peru::adoptPtr(new CCreditsWizardEditModulesListParser(file, creditsType));

    // The size must match the frames that moduleThumbnail composes, 128 x 64 for an aspect of 2.
    m_imageList = new wxImageList(128, static_cast<int>(128 / aspect), true);
    for (const wxImage& thumbnail : creditsModuleThumbnails(*m_parser, file, aspect))
        m_imageList->Add(wxBitmap(thumbnail, 32));
    // The control owns the image list from here on and deletes it; m_imageList must not be
    // deleted.
    AssignImageList(m_imageList, wxIMAGE_LIST_NORMAL);
    // The list is not a virtual one, so text and image are asked for once here and stored in the
    // items.
    for (int i = 0; i < m_parser->getModuleCount(); ++i)
        InsertItem(i, OnGetItemText(i, 0), OnGetItemImage(i));
}

CCreditsWizardEditModulesList::~CCreditsWizardEditModulesList() = default;

// The item must be a valid module index; it is not checked here.
wxString CCreditsWizardEditModulesList::OnGetItemText(long item, long) const
{
    return m_parser->getModuleNames()[static_cast<std::size_t>(item)];
}

int CCreditsWizardEditModulesList::OnGetItemImage(long item) const
{
    // Thumbnails were added in module order, so an item's image has the item's own index.
    return static_cast<int>(item);
}

} // namespace med
