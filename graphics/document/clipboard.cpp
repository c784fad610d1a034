#include "graphics/document/clipboard.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include <glib-object.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/xml_load.h"
#include "framework/platform/toolkit/clipboard_reader.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/picture_file.h"
#include "graphics/document/zip_resources.h"

// GTK's clipboard, asked without its development headers (the toolkit's own GTK is in the process).
extern "C" {
void* gdk_display_get_default();
void gdk_display_sync(void* display);
GdkAtom gdk_atom_intern(const char* name, int onlyIfExists);
void* gtk_clipboard_get(GdkAtom selection);
}

namespace graphics {

const char* const kGraphicDocumentFormatId = "tarvolen.graphics.graphic-document";

namespace {

const char* const kDocumentEntry = "graphic-document.xml";

// The formats of an owner's answer that are kept; a program offers a few dozen at most.
constexpr std::size_t kOfferedFormatsKept = 256;

} // namespace

// Data object

CDataObjectGraphicDocument::CDataObjectGraphicDocument() : wxCustomDataObject(wxDataFormat(kGraphicDocumentFormatId)) {}

CDataObjectGraphicDocument::~CDataObjectGraphicDocument() = default;

void CDataObjectGraphicDocument::SetDocument(CGraphicContainer& document)
{
    wxMemoryOutputStream memory;
    {
        // Entry names in UTF-8 so that what other processes read does not depend on our locale.
        wxZipOutputStream zip(memory, -1, wxConvUTF8);
        peru::P<CZipResources> store = CZipResources::Create(&zip);
        store->SetForcePng(true);
        wxXmlDocument xml;
        wxXmlNode* root = new wxXmlNode(wxXML_ELEMENT_NODE, "project");
        xml.SetRoot(root);
        document.SaveXml(root, store.get());
        zip.PutNextEntry(kDocumentEntry, wxDateTime::Now());
        xml.Save(zip, 1);
        zip.Close();
    }
    const size_t length = memory.GetLength();
    void* block = Alloc(length);
    std::memset(block, 0, length);
    memory.CopyTo(block, length);
    TakeData(length, block);
}

bool CDataObjectGraphicDocument::GetDocument(CGraphicContainer& target)
{
    return ReadGraphicDocumentBytes(GetData(), GetSize(), target);
}

bool ReadGraphicDocumentBytes(const void* data, std::size_t size, CGraphicContainer& target)
{
    wxMemoryInputStream memory(data, size);
    wxZipInputStream zip(memory, wxConvUTF8);
    peru::P<CZipCatalogue> catalogue = CZipCatalogue::Create(&zip);
    if (!catalogue->OpenEntry(kDocumentEntry))
        return false;
    wxXmlDocument xml;
    bool tooLarge = false;
    const bool loaded = peru::loadXmlWithinNesting(xml, zip, kMaxClipboardDocumentXmlBytes, &tooLarge);
    if (tooLarge)
        throw peru::CError(
            peru::String("its document is larger than " + std::to_string(kMaxClipboardDocumentXmlBytes >> 20) + " MB"),
            peru::String());
    if (loaded && xml.GetRoot()) {
        target.BeginUpdate();
        try {
            target.LoadXml(xml.GetRoot(), catalogue.get());
        } catch (...) {
            target.EndUpdate();
            throw;
        }
        target.EndUpdate();
    }
    return true;
}

// Clipboard service

peru::P<CClipboard> CClipboard::Create()
{
    return peru::adoptPtr(new CClipboard());
}

CClipboard* CClipboard::Get()
{
    static peru::P<CClipboard> instance;
    if (!instance)
        instance = Create();
    return instance.get();
}

wxDataObjectComposite* CClipboard::NewDataObject(CGraphicContainer& document)
{
    auto* composite = new wxDataObjectComposite();
    try {
        if (document.GetCount() == 1) {
            const peru::P<CGraphicElement> element = document.GetElement(0);
            if (element->GetType() == kTypeImage) {
                CGraphicImage* image = peru::checkedInterfaceCast<CGraphicImage>(element.get());
                if (!image->IsEmpty())
                    composite->Add(new wxBitmapDataObject(*image->GetBitmap()));
            } else if (element->GetType() == kTypeText) {
                CGraphicText* text = castToGraphicText(element.get());
                if (!text->IsEmpty())
                    composite->Add(new wxTextDataObject(text->GetRichTextBuffer()->GetText()));
            }
        }
        auto* own = new CDataObjectGraphicDocument();
        composite->Add(own);
        own->SetDocument(document);
    } catch (...) {
        delete composite;
        throw;
    }
    return composite;
}

void CClipboard::SetGraphicDocument(CGraphicContainer& document)
{
    WatchOwner();
    wxClipboardLocker locker;
    if (!locker)
        return;
    // Written before the clipboard is cleared, so that a copy that fails leaves what was there.
    wxDataObjectComposite* data = NewDataObject(document);
    std::vector<wxDataFormat> formats(data->GetFormatCount());
    data->GetAllFormats(formats.data());
    wxTheClipboard->Clear();
    if (!wxTheClipboard->SetData(data))
        return;
    // What we offer is known at once; an answer on its way was the last owner's.
    if (m_asking)
        m_asking->Stop();
    m_offered = std::move(formats);
    wxTheClipboard->Flush();
}

bool CClipboard::OffersPaste()
{
    return OffersBitmap() || OffersText() || Offers(wxDataFormat(kGraphicDocumentFormatId));
}

bool CClipboard::OffersText()
{
    // As HasText: UTF-8 first, the plain STRING of older programs too.
    return Offers(wxDataFormat(wxDF_UNICODETEXT)) || Offers(wxDataFormat(wxDF_TEXT));
}

bool CClipboard::OffersBitmap()
{
    return Offers(wxDataFormat(wxDF_BITMAP));
}

bool CClipboard::Offers(const wxDataFormat& format)
{
    WatchOwner();
    return std::find(m_offered.begin(), m_offered.end(), format) != m_offered.end();
}

void CClipboard::WatchOwner()
{
    if (m_watched)
        return;
    m_watched = true;
    if (!gdk_display_get_default())
        return;
    m_system = gtk_clipboard_get(gdk_atom_intern("CLIPBOARD", 0));
    if (!m_system)
        return;
    // This service lives until the program ends, the display's clipboard as long as the display.
    g_signal_connect(m_system, "owner-change", G_CALLBACK(&CClipboard::OwnerChanged), this);
    // The display tells of a new owner only once it has the toolkit's wish to hear of it, which waits in the
    // toolkit's queue till its next turn: another program taking the clipboard before then would go unheard, and
    // the answer to the question below be the last owner's for as long as the new one stays.
    gdk_display_sync(gdk_display_get_default());
    AskOwner();
}

void CClipboard::AskOwner()
{
    if (!m_system)
        return;
    // What the last owner offered is not the new one's: nothing is offered until it has told. A question still on
    // its way was put to the last owner, which may never answer.
    m_offered.clear();
    if (!m_asking)
        m_asking = std::make_unique<CClipboardWorker>();
    m_asking->Stop();
    const std::string display = peru::win32::toolkitDisplayName();
    m_asking->Start([this, display](const std::atomic<bool>& stop) -> std::function<void()> {
        std::vector<std::string> names;
        peru::win32::CClipboardReader reader(display, kClipboardAnswerLimit, stop);
        reader.offered(names, kOfferedFormatsKept);
        return [this, names] {
            // An owner may list anything: what no paste reads is never looked at.
            m_offered.clear();
            for (const std::string& name : names)
                m_offered.emplace_back(wxString::FromUTF8(name));
            // The paste commands show the new state at the next idle turn.
            wxWakeUpIdle();
        };
    });
}

void CClipboard::OwnerChanged(void*, void*, void* self)
{
    static_cast<CClipboard*>(self)->AskOwner();
}

} // namespace graphics
