#include "graphics/document/clipboard.h"

#include <cstring>
#include <exception>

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

namespace graphics {

const char* const kGraphicDocumentFormatId = "tarvolen.graphics.graphic-document";

namespace {

const char* const kDocumentEntry = "graphic-document.xml";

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
    m_offersKnown = false;
    wxClipboardLocker locker;
    if (!locker)
        return;
    // Written before the clipboard is cleared, so that a copy that fails leaves what was there.
    wxDataObjectComposite* data = NewDataObject(document);
    wxTheClipboard->Clear();
    wxTheClipboard->SetData(data);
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
    const auto now = std::chrono::steady_clock::now();
    if (!m_offersKnown || now - m_offersAskedAt >= std::chrono::milliseconds(500)) {
        m_offers = HasBitmap() || HasText() || HasGraphicDocument();
        m_offersKnown = true;
        m_offersAskedAt = now;
    }
    return m_offers;
}

} // namespace graphics
