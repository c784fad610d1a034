// Copy and paste through the real clipboard of the virtual X server: the process copies, then
// pastes through the toolkit or as a second X client would.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "cmake/test_main/test_paths.h"
#include "graphics/document/clipboard.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/wx_error.h"
#include "graphics/document/zip_resources.h"
#include "tests/support/clipboard_owner.h"
#include "tests/support/window_checks.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace graphics;

namespace {

// Left half red, right half blue, opaque: a picture the zip store would otherwise keep as JPEG.
wxBitmap twoColours(int w = 40, int h = 30)
{
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w / 2, h), 255, 0, 0);
    image.SetRGB(wxRect(w / 2, 0, w - w / 2, h), 0, 0, 255);
    return wxBitmap(image, 24);
}

void expectTwoColours(const wxImage& image)
{
    ASSERT_TRUE(image.IsOk());
    ASSERT_EQ(image.GetWidth(), 40);
    ASSERT_EQ(image.GetHeight(), 30);
    EXPECT_EQ(image.GetRed(5, 15), 255);
    EXPECT_EQ(image.GetBlue(5, 15), 0);
    EXPECT_EQ(image.GetBlue(35, 15), 255);
    EXPECT_EQ(image.GetRed(35, 15), 0);
}

peru::P<CGraphicElement> picture(const wxBitmap& bitmap)
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicImage(bitmap, CDoubleRect(10, 10, 40, 30))));
}

peru::P<CGraphicElement> text(const wxString& content)
{
    peru::P<CGraphicElement> element = CGraphicText::Create();
    castToGraphicText(element.get())->SetText(content, false);
    element->SetSize(80, 20);
    return element;
}

peru::P<CGraphicDocument> documentOf(std::initializer_list<peru::P<CGraphicElement>> elements)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    for (const auto& element : elements)
        document->AddElement(element);
    return document;
}

std::vector<wxDataFormat> formatsOf(const wxDataObject& data)
{
    std::vector<wxDataFormat> formats(data.GetFormatCount());
    data.GetAllFormats(formats.data());
    return formats;
}

// Puts raw bytes of the private format on the clipboard, as another process could.
void putPrivateData(const std::string& bytes)
{
    wxClipboardLocker locker;
    ASSERT_TRUE(!!locker);
    auto* data = new CDataObjectGraphicDocument();
    data->SetData(bytes.size(), bytes.data());
    wxTheClipboard->SetData(data);
}

std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    wxMemoryOutputStream memory;
    {
        wxZipOutputStream zip(memory, -1, wxConvUTF8);
        for (const auto& entry : entries) {
            zip.PutNextEntry(entry.first);
            zip.Write(entry.second.data(), entry.second.size());
        }
        zip.Close();
    }
    std::string bytes(memory.GetLength(), '\0');
    memory.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// A second X client that pastes, as another program would: its requests reach this process only
// through the X server, which this process answers while the peer waits.
class PeerClient
{
public:
    PeerClient() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    }
    ~PeerClient()
    {
        if (m_display) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    bool IsOk() const { return m_display != nullptr; }

    // The clipboard's data in the target, or nothing when the owner refuses it.
    std::optional<std::string> Read(const char* target)
    {
        Atom type = 0;
        int format = 0;
        std::string bytes;
        if (!convert(target, type, format, bytes))
            return std::nullopt;
        return bytes;
    }

    std::vector<std::string> Targets()
    {
        Atom type = 0;
        int format = 0;
        std::string bytes;
        std::vector<std::string> names;
        if (!convert("TARGETS", type, format, bytes) || format != 32)
            return names;
        // Items of format 32 arrive as longs of the client's own width.
        const auto* atoms = reinterpret_cast<const long*>(bytes.data());
        for (size_t i = 0; i < bytes.size() / sizeof(long); ++i) {
            char* name = XGetAtomName(m_display, static_cast<Atom>(atoms[i]));
            names.emplace_back(name ? name : "");
            XFree(name);
        }
        return names;
    }

private:
    bool convert(const char* target, Atom& type, int& format, std::string& bytes)
    {
        const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        const Atom property = XInternAtom(m_display, "LUMETTA_PEER_PASTE", False);
        XConvertSelection(m_display, clipboard, XInternAtom(m_display, target, False), property, m_window, CurrentTime);
        XFlush(m_display);
        XEvent event;
        bool answered = false;
        for (int round = 0; round < 2000 && !answered; ++round) {
            wxTheApp->Yield(true);
            answered = XCheckTypedWindowEvent(m_display, m_window, SelectionNotify, &event);
            if (!answered) {
                pollfd wait{ConnectionNumber(m_display), POLLIN, 0};
                poll(&wait, 1, 5);
            }
        }
        EXPECT_TRUE(answered) << "no answer for " << target;
        if (!answered || event.xselection.property == None)
            return false;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, m_window, property, 0, 1 << 22, True, AnyPropertyType, &type, &format, &count,
                               &after, &data) != Success)
            return false;
        EXPECT_NE(type, XInternAtom(m_display, "INCR", False)) << "keep the test data small";
        const size_t itemBytes = format == 32 ? sizeof(long) : size_t(format / 8);
        bytes.assign(reinterpret_cast<const char*>(data), count * itemBytes);
        XFree(data);
        return true;
    }

    Display* m_display;
    Window m_window = 0;
};

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    for (const auto& n : names)
        if (n == name)
            return true;
    return false;
}

} // namespace

TEST(Clipboard, OnePictureOffersTheBitmapFirstAndPastesEverywhere)
{
    peru::P<CGraphicDocument> document = documentOf({picture(twoColours())});
    std::unique_ptr<wxDataObjectComposite> offered(CClipboard::NewDataObject(*document));
    const std::vector<wxDataFormat> formats = formatsOf(*offered);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(offered->GetPreferredFormat(), wxDataFormat(wxDF_BITMAP));
    EXPECT_EQ(formats[0], wxDataFormat(wxDF_BITMAP));
    EXPECT_EQ(formats[1], wxDataFormat(kGraphicDocumentFormatId));

    CClipboard* clipboard = CClipboard::Get();
    ASSERT_EQ(clipboard, CClipboard::Get());
    document->CopyToClipboard();
    EXPECT_TRUE(clipboard->HasBitmap());
    EXPECT_TRUE(clipboard->HasGraphicDocument());
    EXPECT_FALSE(clipboard->HasText());
    expectTwoColours(clipboard->GetBitmap().ConvertToImage());

    peru::P<CGraphicDocument> pasted = clipboard->GetGraphicDocument();
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->GetCount(), 1);
    CGraphicImage* image = AsGraphicImage(pasted->GetElement(0).get());
    ASSERT_TRUE(image && image->GetBitmap());
    expectTwoColours(image->GetBitmap()->ConvertToImage());
    EXPECT_NEAR(image->GetCenter().x, 30, 1e-9);

    // Another program pastes the picture as PNG.
    PeerClient peer;
    ASSERT_TRUE(peer.IsOk());
    const std::vector<std::string> targets = peer.Targets();
    EXPECT_TRUE(contains(targets, "image/png"));
    EXPECT_TRUE(contains(targets, kGraphicDocumentFormatId));
    const std::optional<std::string> png = peer.Read("image/png");
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 8u);
    EXPECT_EQ(png->substr(1, 3), "PNG");
    wxMemoryInputStream stream(png->data(), png->size());
    expectTwoColours(wxImage(stream, wxBITMAP_TYPE_PNG));
}

TEST(Clipboard, OneTextOffersItsPlainText)
{
    peru::P<CGraphicDocument> document = documentOf({text("Hello clipboard")});
    std::unique_ptr<wxDataObjectComposite> offered(CClipboard::NewDataObject(*document));
    EXPECT_EQ(offered->GetPreferredFormat(), wxTextDataObject().GetPreferredFormat());
    EXPECT_EQ(formatsOf(*offered).back(), wxDataFormat(kGraphicDocumentFormatId));

    CClipboard* clipboard = CClipboard::Get();
    clipboard->SetGraphicDocument(*document);
    EXPECT_TRUE(clipboard->HasText());
    EXPECT_FALSE(clipboard->HasBitmap());
    EXPECT_TRUE(clipboard->HasGraphicDocument());
    EXPECT_EQ(clipboard->GetText(), "Hello clipboard");
    peru::P<CGraphicDocument> pasted = clipboard->GetGraphicDocument();
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->GetCount(), 1);
    ASSERT_EQ(pasted->GetElement(0)->GetType(), kTypeText);
    EXPECT_EQ(castToGraphicText(pasted->GetElement(0).get())->GetPlainText(), "Hello clipboard");

    PeerClient peer;
    ASSERT_TRUE(peer.IsOk());
    EXPECT_EQ(peer.Read("UTF8_STRING").value_or(""), "Hello clipboard");
    EXPECT_FALSE(contains(peer.Targets(), "image/png"));
}

// What there is to paste, for the paste commands' state asked on every idle turn: what the clipboard's owner told
// when it last changed, asked in the background and never again while it stays. Another program's text is offered
// once the display has told of it, a clipboard left without owner offers nothing, a copy of ours is known at once.
TEST(Clipboard, WhatThereIsToPasteFollowsTheOwnerAndAsksItNothingMeanwhile)
{
    CClipboard* clipboard = CClipboard::Get();
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    const auto settles = [](const std::function<bool()>& condition) {
        return testsupport::yieldAndPumpUntil(condition, 500);
    };

    ASSERT_TRUE(owner.release());
    EXPECT_TRUE(settles([&] { return !clipboard->OffersPaste(); })) << "a clipboard without owner";

    ASSERT_TRUE(owner.offerText("another program's text"));
    EXPECT_TRUE(settles([&] { return clipboard->OffersText(); })) << "another program's text";
    EXPECT_TRUE(clipboard->OffersPaste());
    EXPECT_FALSE(clipboard->OffersBitmap());
    EXPECT_FALSE(clipboard->Offers(wxDataFormat(kGraphicDocumentFormatId)));
    const long asked = owner.answeredRequests();
    for (int turn = 0; turn < 1000; ++turn)
        EXPECT_TRUE(clipboard->OffersPaste());
    testsupport::flushEvents();
    EXPECT_EQ(owner.answeredRequests(), asked) << "asked while the owner stayed";

    clipboard->SetGraphicDocument(*documentOf({picture(twoColours())}));
    EXPECT_TRUE(clipboard->OffersBitmap()) << "a copy of ours, at once";
    EXPECT_TRUE(clipboard->Offers(wxDataFormat(kGraphicDocumentFormatId)));
    EXPECT_FALSE(clipboard->OffersText());
}

// A document that cannot save itself reports it, and the clipboard keeps what it had.
TEST(Clipboard, FailedCopyLeavesTheClipboardAsItWas)
{
    CClipboard* clipboard = CClipboard::Get();
    clipboard->SetGraphicDocument(*documentOf({text("kept")}));
    peru::P<CGraphicElement> broken = CGraphicShape::Create();
    AsGraphicShape(broken.get())->SetShapeType(7);
    EXPECT_THROW(clipboard->SetGraphicDocument(*documentOf({broken})), wxutil::CWXError);
    EXPECT_FALSE(wxTheClipboard->IsOpened());
    EXPECT_EQ(clipboard->GetText(), "kept");
    peru::P<CGraphicDocument> pasted = clipboard->GetGraphicDocument();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->GetCount(), 1);
}

// Only a lone, non-empty picture or text is offered in a plain format as well.
TEST(Clipboard, OtherDocumentsTravelOnlyInThePrivateFormat)
{
    struct Case
    {
        const char* name;
        peru::P<CGraphicDocument> document;
        int count;
    };
    const Case cases[] = {
        {"empty picture", documentOf({CGraphicImage::Create()}), 1},
        {"empty text", documentOf({CGraphicText::Create()}), 1},
        {"picture and text", documentOf({picture(twoColours()), text("two")}), 2},
        {"one rectangle", documentOf({CGraphicRectangle::Create()}), 1},
        {"nothing", documentOf({}), 0},
    };
    CClipboard* clipboard = CClipboard::Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<wxDataObjectComposite> offered(CClipboard::NewDataObject(*c.document));
        EXPECT_EQ(offered->GetFormatCount(), 1u);
        EXPECT_EQ(offered->GetPreferredFormat(), wxDataFormat(kGraphicDocumentFormatId));

        clipboard->SetGraphicDocument(*c.document);
        EXPECT_TRUE(clipboard->HasGraphicDocument());
        EXPECT_FALSE(clipboard->HasBitmap());
        EXPECT_FALSE(clipboard->HasText());
        EXPECT_FALSE(clipboard->GetBitmap().IsOk());
        EXPECT_EQ(clipboard->GetText(), "");
        peru::P<CGraphicDocument> pasted = clipboard->GetGraphicDocument();
        ASSERT_TRUE(pasted);
        ASSERT_EQ(pasted->GetCount(), c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(pasted->GetElement(i)->GetType(), c.document->GetElement(i)->GetType());
    }

    // An emptied clipboard offers nothing.
    {
        wxClipboardLocker locker;
        ASSERT_TRUE(!!locker);
        wxTheClipboard->Clear();
    }
    EXPECT_FALSE(clipboard->HasGraphicDocument());
    EXPECT_FALSE(clipboard->GetGraphicDocument());
}

TEST(Clipboard, PrivateDataIsAZipWithPngPicturesAndTheDocumentLast)
{
    peru::P<CGraphicDocument> document = documentOf({picture(twoColours()), text("between"), picture(twoColours())});
    CDataObjectGraphicDocument data;
    EXPECT_EQ(data.GetFormat(), wxDataFormat(kGraphicDocumentFormatId));
    data.SetDocument(*document);
    ASSERT_GT(data.GetSize(), 0u);

    wxMemoryInputStream memory(data.GetData(), data.GetSize());
    wxZipInputStream zip(memory, wxConvUTF8);
    peru::P<CZipCatalogue> catalogue = CZipCatalogue::Create(&zip);
    ASSERT_EQ(catalogue->GetEntryCount(), 4);
    EXPECT_EQ(catalogue->GetEntry(0)->GetName(), "image0.png");
    EXPECT_EQ(catalogue->GetEntry(1)->GetName(), "text1.xml");
    EXPECT_EQ(catalogue->GetEntry(2)->GetName(), "image2.png");
    EXPECT_EQ(catalogue->GetEntry(3)->GetName(), "graphic-document.xml");
    ASSERT_TRUE(catalogue->OpenEntry("graphic-document.xml"));
    wxXmlDocument xml;
    ASSERT_TRUE(xml.Load(zip, "UTF-8"));
    EXPECT_EQ(xml.GetRoot()->GetName(), "project");

    peru::P<CGraphicDocument> read = CGraphicDocument::Create();
    ASSERT_TRUE(data.GetDocument(*read));
    ASSERT_EQ(read->GetCount(), 3);
    EXPECT_EQ(read->GetElement(1)->GetType(), kTypeText);
    CGraphicImage* last = AsGraphicImage(read->GetElement(2).get());
    ASSERT_TRUE(last && last->GetBitmap());
    expectTwoColours(last->GetBitmap()->ConvertToImage());
}

// Private data may come from any process: what cannot be read pastes as an empty document, and
// nothing half-read is kept.
TEST(Clipboard, UnreadablePrivateDataPastesEmpty)
{
    const std::string valid = [] {
        CDataObjectGraphicDocument data;
        data.SetDocument(*documentOf({CGraphicRectangle::Create(), picture(twoColours())}));
        return std::string(static_cast<const char*>(data.GetData()), data.GetSize());
    }();
    auto xmlOnly = [](const std::string& xml) { return zipOf({{"graphic-document.xml", xml}}); };
    struct Case
    {
        const char* name;
        std::string bytes;
        bool loadThrows;
    };
    const Case cases[] = {
        {"not an archive", "this is no zip archive at all", false},
        {"cut archive", valid.substr(0, valid.size() / 2), false},
        {"no document entry", zipOf({{"other.xml", "<project/>"}}), false},
        {"XML that does not parse", xmlOnly("<project><rectangle"), false},
        {"unknown kind", xmlOnly("<project><rectangle/><rectangle type-name=\"no-such-kind\"/></project>"), true},
        {"unknown shape", xmlOnly("<project><rectangle/><shape shape=\"square\"/></project>"), true},
        {"type clash", xmlOnly("<project><rectangle unique=\"5\"/><circle unique=\"5\"/></project>"), true},
    };
    CClipboard* clipboard = CClipboard::Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.loadThrows) {
            CDataObjectGraphicDocument data;
            data.SetData(c.bytes.size(), c.bytes.data());
            peru::P<CGraphicDocument> target = CGraphicDocument::Create();
            EXPECT_ANY_THROW(data.GetDocument(*target));
        }
        putPrivateData(c.bytes);
        ASSERT_TRUE(clipboard->HasGraphicDocument());
        peru::P<CGraphicDocument> pasted = clipboard->GetGraphicDocument();
        ASSERT_TRUE(pasted);
        EXPECT_EQ(pasted->GetCount(), 0);
        // The clipboard was closed again.
        EXPECT_FALSE(wxTheClipboard->IsOpened());
    }

    // The same archive whole pastes in full.
    putPrivateData(valid);
    peru::P<CGraphicDocument> pasted = clipboard->GetGraphicDocument();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->GetCount(), 2);
}
