#include "graphics/document/clipboard.h"

#include <algorithm>
#include <cstring>
#include <exception>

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
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/picture_file.h"
#include "graphics/document/zip_resources.h"

// GTK's clipboard, asked without its development headers (the toolkit's own GTK is in the process).
extern "C" {
void* gdk_display_get_default();
GdkAtom gdk_atom_intern(const char* name, int onlyIfExists);
void* gtk_clipboard_get(GdkAtom selection);
void gtk_clipboard_request_targets(void* clipboard, void (*received)(void*, GdkAtom*, int, void*), void* data);
}

namespace graphics {

const char* const kGraphicDocumentFormatId = "tarvolen.graphics.graphic-document";

namespace {

const char* const kDocumentEntry = "graphic-document.xml";

// The formats of an owner's answer that are kept; a program offers a few dozen at most.
constexpr int kOfferedFormatsKept = 256;

wxString describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const peru::CException*>(&error))
        return peru::toWxString(own->getText());
    return wxString(error.what());
}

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
    wxMemoryInputStream memory(GetData(), GetSize());
    wxZipInputStream zip(memory, wxConvUTF8);
    peru::P<CZipCatalogue> catalogue = CZipCatalogue::Create(&zip);
    if (!catalogue->OpenEntry(kDocumentEntry))
        return false;
    wxXmlDocument xml;
    if (peru::loadXmlWithinNesting(xml, zip) && xml.GetRoot()) {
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
    // What we offer is known at once; an answer on its way may be older.
    m_offered = std::move(formats);
    if (m_asking)
        m_askAgain = true;
    wxTheClipboard->Flush();
}

peru::P<CGraphicDocument> CClipboard::GetGraphicDocument()
{
    wxClipboardLocker locker;
    if (!locker)
        return {};
    CDataObjectGraphicDocument data;
    if (!wxTheClipboard->IsSupported(data.GetFormat()) || !wxTheClipboard->GetData(data))
        return {};
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    try {
        data.GetDocument(*document);
    } catch (const std::exception& error) {
        // Another process may have put anything there; a paste must not end the program.
        wxLogWarning("The graphic document on the clipboard cannot be read: %s", describe(error));
        document = CGraphicDocument::Create();
    }
    return document;
}

bool CClipboard::HasGraphicDocument()
{
    wxClipboardLocker locker;
    if (!locker)
        return false;
    return wxTheClipboard->IsSupported(wxDataFormat(kGraphicDocumentFormatId));
}

wxString CClipboard::GetText()
{
    wxClipboardLocker locker;
    if (!locker)
        return wxString();
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data))
        return wxString();
    return data.GetText();
}

wxBitmap CClipboard::GetBitmap(CPictureBytes* read)
{
    wxClipboardLocker locker;
    if (!locker)
        return wxNullBitmap;
    // The picture's bytes as they came, decoded within the pixel budget: another program may have put anything
    // there, and the toolkit's own picture object decodes whatever size the bytes claim.
    wxCustomDataObject data{wxDataFormat(wxDF_BITMAP)};
    if (!wxTheClipboard->GetData(data) || data.GetSize() == 0)
        return wxNullBitmap;
    wxImage image;
    {
        wxLogNull quiet;
        CPictureBytes bytes;
        if (!LoadPictureBytesAsRead(data.GetData(), data.GetSize(), image, bytes))
            return wxNullBitmap;
        if (read)
            *read = std::move(bytes);
    }
    return wxBitmap(image);
}

bool CClipboard::HasText()
{
    wxClipboardLocker locker;
    if (!locker)
        return false;
    // Texts travel as UTF-8 on X, which the toolkit names the Unicode format.
    return wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
}

bool CClipboard::HasBitmap()
{
    wxClipboardLocker locker;
    if (!locker)
        return false;
    return wxTheClipboard->IsSupported(wxDF_BITMAP);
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
    AskOwner();
}

void CClipboard::AskOwner()
{
    if (!m_system)
        return;
    if (m_asking) {
        m_askAgain = true;
        return;
    }
    m_asking = true;
    // GTK gives up on an owner that does not answer and then tells nothing offered.
    gtk_clipboard_request_targets(m_system, &CClipboard::OfferReceived, this);
}

void CClipboard::OwnerChanged(void*, void*, void* self)
{
    static_cast<CClipboard*>(self)->AskOwner();
}

void CClipboard::OfferReceived(void*, GdkAtom* formats, int count, void* self)
{
    auto* clipboard = static_cast<CClipboard*>(self);
    clipboard->m_asking = false;
    if (clipboard->m_askAgain) {
        clipboard->m_askAgain = false;
        clipboard->AskOwner();
        return;
    }
    // An owner may list anything: what no paste reads is never looked at.
    clipboard->m_offered.clear();
    for (int i = 0; formats && i < std::min(count, kOfferedFormatsKept); ++i)
        clipboard->m_offered.emplace_back(formats[i]);
    // The paste commands show the new state at the next idle turn.
    wxWakeUpIdle();
}

} // namespace graphics
