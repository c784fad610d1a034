// Copy and paste through the real clipboard of the virtual X server: the process copies, then
// pastes through the toolkit or as a second X client would.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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
#include "framework/core/error/error.h"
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
#include "tests/support/crafted_pictures.h"
#include "tests/support/own_process.h"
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

// What a paste of the kinds takes from the clipboard, read as the program reads it: off the window's thread, which
// goes on with its events (and answers for a copy of ours) meanwhile.
CClipboardContent pasted(unsigned kinds)
{
    CClipboardWorker read;
    std::optional<CClipboardContent> found;
    EXPECT_TRUE(read.StartRead(kinds, [&](CClipboardContent content) { found = std::move(content); }));
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return found.has_value(); }, 1000)) << "the read came to no end";
    return found.value_or(CClipboardContent());
}

// The document a paste takes; null when the clipboard offers none or it cannot be read.
peru::P<CGraphicDocument> pastedDocument()
{
    const CClipboardContent content = pasted(kClipboardDocument);
    return content.HasDocument() ? ClipboardDocument(content.document) : peru::P<CGraphicDocument>();
}

// Whether the clipboard comes to offer the format, or not, once its owner has told.
bool offersBecome(const wxDataFormat& format, bool offered)
{
    return testsupport::yieldAndPumpUntil([&] { return CClipboard::Get()->Offers(format) == offered; }, 500);
}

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
    EXPECT_TRUE(clipboard->OffersBitmap());
    EXPECT_TRUE(clipboard->Offers(wxDataFormat(kGraphicDocumentFormatId)));
    EXPECT_FALSE(clipboard->OffersText());
    const CClipboardContent plain = pasted(kClipboardPicture | kClipboardText);
    expectTwoColours(plain.picture);
    EXPECT_EQ(plain.text, "");
    EXPECT_EQ(plain.pictureBytes.type, wxBITMAP_TYPE_PNG);

    peru::P<CGraphicDocument> document2 = pastedDocument();
    ASSERT_TRUE(document2);
    ASSERT_EQ(document2->GetCount(), 1);
    CGraphicImage* image = AsGraphicImage(document2->GetElement(0).get());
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
    EXPECT_TRUE(clipboard->OffersText());
    EXPECT_FALSE(clipboard->OffersBitmap());
    EXPECT_TRUE(clipboard->Offers(wxDataFormat(kGraphicDocumentFormatId)));
    const CClipboardContent plain = pasted(kClipboardPicture | kClipboardText);
    EXPECT_EQ(plain.text, "Hello clipboard");
    EXPECT_FALSE(plain.picture.IsOk());
    peru::P<CGraphicDocument> pastedBack = pastedDocument();
    ASSERT_TRUE(pastedBack);
    ASSERT_EQ(pastedBack->GetCount(), 1);
    ASSERT_EQ(pastedBack->GetElement(0)->GetType(), kTypeText);
    EXPECT_EQ(castToGraphicText(pastedBack->GetElement(0).get())->GetPlainText(), "Hello clipboard");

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

// The watch starts just as another program takes the clipboard, before the toolkit has had a turn to pass on its wish
// to hear of new owners: the display tells of that owner all the same. Once in a process, as the watch lasts as long.
TEST(Clipboard, AnOwnerTakingTheClipboardAsTheWatchStartsIsHeard)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    ASSERT_TRUE(owner.offer({{"image/png", "-"}}));
    const long asked = owner.answeredRequests();
    CClipboard* clipboard = CClipboard::Get();
    EXPECT_FALSE(clipboard->OffersText());
    // The watch's question is answered off the window's thread; the toolkit is given no turn meanwhile.
    for (int round = 0; round < 1000 && owner.answeredRequests() == asked; ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(owner.answeredRequests(), asked) << "the watch asked the owner";
    ASSERT_TRUE(owner.offerText("taken as the watch started"));
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return clipboard->OffersText(); }, 500));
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
    EXPECT_EQ(pasted(kClipboardText).text, "kept");
    peru::P<CGraphicDocument> kept = pastedDocument();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetCount(), 1);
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
        EXPECT_TRUE(clipboard->Offers(wxDataFormat(kGraphicDocumentFormatId)));
        EXPECT_FALSE(clipboard->OffersBitmap());
        EXPECT_FALSE(clipboard->OffersText());
        EXPECT_TRUE(pasted(kClipboardPicture | kClipboardText).IsEmpty());
        peru::P<CGraphicDocument> back = pastedDocument();
        ASSERT_TRUE(back);
        ASSERT_EQ(back->GetCount(), c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(back->GetElement(i)->GetType(), c.document->GetElement(i)->GetType());
    }

    // An emptied clipboard offers nothing.
    {
        wxClipboardLocker locker;
        ASSERT_TRUE(!!locker);
        wxTheClipboard->Clear();
    }
    EXPECT_TRUE(offersBecome(wxDataFormat(kGraphicDocumentFormatId), false));
    EXPECT_FALSE(pastedDocument());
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

// Private data may come from any process: what cannot be read pastes nothing, and nothing half-read is kept.
TEST(Clipboard, UnreadablePrivateDataPastesNothing)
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
        // No document at all, rather than an empty one.
        bool unreadable;
    };
    const Case cases[] = {
        {"not an archive", "this is no zip archive at all", false, true},
        {"cut archive", valid.substr(0, valid.size() / 2), false, true},
        {"no document entry", zipOf({{"other.xml", "<project/>"}}), false, true},
        {"XML that does not parse", xmlOnly("<project><rectangle"), false, false},
        {"unknown kind", xmlOnly("<project><rectangle/><rectangle type-name=\"no-such-kind\"/></project>"), true, true},
        {"unknown shape", xmlOnly("<project><rectangle/><shape shape=\"square\"/></project>"), true, true},
        {"type clash", xmlOnly("<project><rectangle unique=\"5\"/><circle unique=\"5\"/></project>"), true, true},
        {"document beyond its bound",
         xmlOnly("<project><rectangle/>" + std::string(kMaxClipboardDocumentXmlBytes, ' ') + "</project>"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.loadThrows) {
            CDataObjectGraphicDocument data;
            data.SetData(c.bytes.size(), c.bytes.data());
            peru::P<CGraphicDocument> target = CGraphicDocument::Create();
            EXPECT_ANY_THROW(data.GetDocument(*target));
        }
        putPrivateData(c.bytes);
        ASSERT_TRUE(offersBecome(wxDataFormat(kGraphicDocumentFormatId), true));
        const CClipboardContent content = pasted(kClipboardDocument);
        ASSERT_TRUE(content.HasDocument());
        // Nothing of it is pasted: a document that cannot be read is none, one whose XML does not parse is empty.
        peru::P<CGraphicDocument> back = ClipboardDocument(content.document);
        EXPECT_EQ(back ? back->GetCount() : 0, 0);
        EXPECT_EQ(!back, c.unreadable);
    }

    // The same archive whole pastes in full.
    putPrivateData(valid);
    peru::P<CGraphicDocument> whole = pastedDocument();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->GetCount(), 2);
}

// A few hundred kilobytes of another process's data that inflate to a document of 256 MB are read no further than
// the document's bound: the paste ends in its error within a few megabytes.
TEST(Clipboard, ADocumentInflatingFarBeyondItsBoundIsReadNoFurther)
{
    wxMemoryOutputStream memory;
    {
        wxZipOutputStream zip(memory, 9, wxConvUTF8);
        zip.PutNextEntry("graphic-document.xml");
        zip.Write("<project><rectangle/>", 21);
        const std::string spaces(1u << 20, ' ');
        for (int i = 0; i < 256; ++i)
            zip.Write(spaces.data(), spaces.size());
        zip.Write("</project>", 10);
        zip.Close();
    }
    std::string bomb(memory.GetLength(), '\0');
    memory.CopyTo(bomb.data(), bomb.size());
    ASSERT_LT(bomb.size(), std::size_t(1) << 20);
    const auto paste = [&] {
        CDataObjectGraphicDocument data;
        data.SetData(bomb.size(), bomb.data());
        peru::P<CGraphicDocument> target = CGraphicDocument::Create();
        data.GetDocument(*target);
        return target->GetCount();
    };
    const long growth = testsupport::peakMemoryGrowthKiB([&] { paste(); });
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 3 * long(kMaxClipboardDocumentXmlBytes >> 10));
    EXPECT_THROW(paste(), peru::CError);
}
