/*
 * Makes the starting inputs of the fuzz targets, each as a pair of file name and bytes. makeSeeds
 * compares the target's name with the ones it knows; the helpers above it build the inputs that
 * need the program's own classes, while the plain text and byte formats are spelled out in place.
 * One sample picture feeds one sample document, and these two feed the credits, the project, the
 * clipboard copy and the picture files, so a change to either changes the seeds of several
 * targets. The results are returned in memory; only the project target uses the folder, where it
 * puts a picture.
 */
#include "tests/fuzz/program_fuzz_seeds.h"

#include <fstream>
#include <functional>
#include <iterator>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/richtext/richtextxml.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "app/core/catalogues/plugin_manager.h"
#include "graphics/document/animation/animation.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/clipboard.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/graphic_text.h"
#include "render/model/credits_wizard_result.h"
#include "render/writers/xml_writer.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/zip_bytes.h"

namespace programfuzz {

namespace {

// Takes ownership of root: the document on the stack deletes the tree when it goes out of scope,
// so callers pass a node from new and must neither delete it nor use it afterwards.
std::string seedsXml(wxXmlNode* root)
{
    wxXmlDocument xml;
    xml.SetRoot(root);
    wxStringOutputStream out;
    // Without indentation the printer adds no white space between elements, so the seed stays
    // small and holds only what the tree holds.
    xml.Save(out, wxXML_NO_INDENTATION);
    return out.GetString().utf8_string();
}

// The result is a wxBitmap, not just a wxImage, so the toolkit has to be started before this or a
// helper that uses it is called.
wxBitmap seedsPicture()
{
    wxImage image(8, 6);
    image.SetRGB(wxRect(0, 0, 8, 6), 200, 60, 20);
    // Painted second, over the first fill: the top left quarter (4 by 3 of 8 by 6) gets the other
    // colour. In the opposite order the full fill would hide it.
    image.SetRGB(wxRect(0, 0, 4, 3), 20, 60, 200);
    return wxBitmap(image);
}

// One document with text, a picture, six drawn elements and an animation, so that saving it goes
// through the code of each of these. Every call builds new elements, and callers that need two
// documents share nothing between them.
peru::P<graphics::CGraphicDocument> seedsDocument()
{
    const peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    const peru::P<graphics::CGraphicElement> text = graphics::CGraphicText::Create();
    text->SetTopLeft(5, 5);
    text->SetSize(60, 12);
    // The pointer is of the base class, which the setters for position and size are called on; the
    // text is set through the derived class. Were the cast to fail, the element would still be
    // added, but without its text. The image and the animation below follow the same pattern.
    if (auto* t = dynamic_cast<graphics::CGraphicText*>(text.get()))
        t->SetText("Summer 2013", true);
    document->AddElement(text);
    const peru::P<graphics::CGraphicElement> image = graphics::CGraphicImage::Create();
    image->SetTopLeft(10, 20);
    image->SetSize(30, 20);
    image->SetRotation(15);
    if (auto* i = dynamic_cast<graphics::CGraphicImage*>(image.get()))
        i->SetBitmap(seedsPicture());
    document->AddElement(image);
    // All six get the same box, from (50, 30) with size 20 by 15, so they lie on top of each
    // other; only their kind tells them apart.
    for (const peru::P<graphics::CGraphicElement>& shape :
         {graphics::CGraphicShape::Create(), graphics::CGraphicRectangle::Create(), graphics::CGraphicCircle::Create(),
          graphics::CGraphicLine::Create(), graphics::CGraphicArrow::Create(), graphics::CGraphicTable::Create()}) {
        shape->SetTopLeft(50, 30);
        shape->SetSize(20, 15);
        document->AddElement(shape);
    }
    const peru::P<graphics::CGraphicElement> moving = graphics::animation::CGraphicAnimationImage::Create();
    moving->SetTopLeft(70, 50);
    moving->SetSize(16, 12);
    // The frames are two separate bitmaps with equal pixels, since each call of seedsPicture
    // paints a new one.
    const peru::P<graphics::animation::CAnimation> frames = graphics::animation::CAnimation::Create(100);
    frames->AddFrame(seedsPicture());
    frames->AddFrame(seedsPicture());
    if (auto* a = dynamic_cast<graphics::animation::CGraphicAnimationImage*>(moving.get()))
        a->SetAnimation(frames);
    document->AddElement(moving);
    return document;
}

// The node is handed to seedsXml, which frees it. The resource store is made anew for each call,
// so nothing from an earlier document gets into this one's text, and it lives until the text is
// made.
std::string seedsDocumentXml(const peru::P<graphics::CGraphicDocument>& document)
{
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "documentdata");
    const peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    document->SaveXml(root, store.get());
    return seedsXml(root);
}

// Two pages, each with a document of its own. The duration of 12 is also the one seedsProject
// passes to writeCredits; change both together to keep them equal.
peru::P<med::CCreditsWizardResult> seedsCredits(std::int32_t type)
{
    const peru::P<med::CCreditsWizardResult> credits = med::CCreditsWizardResult::create();
    credits->setType(type);
    credits->setDuration(12);
    credits->setBackgroundColour(wxColour(10, 20, 30));
    credits->addPage(seedsDocument());
    credits->addPage(seedsDocument());
    return credits;
}

// The credits write their content into a root made here; seedsXml then takes the root over and
// frees it.
std::string seedsCreditsXml(std::int32_t type)
{
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "credits");
    seedsCredits(type)->writeXml(root);
    return seedsXml(root);
}

// Encodes the sample picture in memory. The toolkit's image handler for the type must be
// registered beforehand; without one nothing is written and the result is an empty string.
std::string seedsPictureBytes(wxBitmapType type)
{
    wxMemoryOutputStream out;
    seedsPicture().ConvertToImage().SaveFile(out, type);
    // The string gets its full length first because CopyTo fills existing memory and does not grow
    // it.
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Needs a folder that exists and can be written to, named in UTF-8. The one PNG saved there also
// serves as the video and the music, so the project's entries name a file that exists but is not
// of the kind the entry says.
std::string seedsProject(const std::string& folder)
{
    const wxFileName picture(wxString::FromUTF8(folder + "/seed.png"));
    seedsPicture().ConvertToImage().SaveFile(picture.GetFullPath(), wxBITMAP_TYPE_PNG);
    const peru::P<med::CXmlWriter> writer = med::CXmlWriter::create(true, 2);
    writer->setTitle("Trip");
    writer->setAspectKind(1);
    writer->setVideoNorm(1);
    writer->writeSetting("pictureduration", "5.5");
    writer->writeSetting("transitionduration", "1.5");
    writer->writeSetting("globalfade", "true");
    // The two pictures have opposite values for the Ken Burns, shadow and resize flags, so both
    // values of each reach the project. On the time line they follow each other: the first runs
    // from 0 to 5, the second from 5 to 12.
    writer->writePicture(picture, 5, 0, 5, 90, *wxBLACK, true, false, true, nullptr);
    writer->writePicture(picture, 5, 5, 7, 0, *wxWHITE, false, true, false, nullptr);
    // Continues where the pictures end: the video runs from 12 to 15 and the credits from 15 to
    // 27. A changed duration above means moving these starts too, or the entries overlap or leave
    // a gap.
    writer->writeVideo(picture, {{0.5, 1.0}}, 12, 0, 3, 0.5, true, nullptr);
    writer->writeCredits(seedsCredits(med::CCreditsWizardResult::ct_scrolling), 15, 12);
    writer->writeMusic(picture, 30);
    writer->writeSubtitle(0, seedsDocument(), 1, 4, 0.5, 0);
    // The last argument is the title's order, 0 and then 1, so the two titles stay distinct. This
    // one also has a negative fade duration, beside the ordinary 0.5 of the first.
    writer->writeSubtitle(3, seedsDocument(), 6, 2, -1, 1);
    // Has to come last: getXml appends the title and display system once, so what is set after it
    // would be absent from the text.
    return writer->getXml().utf8_string();
}

} // namespace

// Compares the name exactly, and the first match returns. Each name here has to agree with the one
// the caller uses for its target, as a mismatch is not reported but gives an empty list.
std::vector<std::pair<std::string, std::string>> makeSeeds(const std::string& target, const std::string& folder)
{
    if (target == "document")
        return {{"document.xml", seedsDocumentXml(seedsDocument())},
                {"empty.xml", seedsDocumentXml(graphics::CGraphicDocument::Create())}};
    if (target == "clipboard_document") {
        // The program's own copy of the document, and the same copy with its document entry alone.
        graphics::CDataObjectGraphicDocument object;
        object.SetDocument(*seedsDocument());
        // Copied with its size, because a zip holds zero bytes and a string made from the pointer
        // alone would end at the first.
        const std::string copy(static_cast<const char*>(object.GetData()), object.GetSize());
        return {{"copy.zip", copy},
                {"document-only.zip",
                 testsupport::zipBytes({{"graphic-document.xml", seedsDocumentXml(seedsDocument())}}, false)}};
    }
    if (target == "credits")
        return {{"scrolling.xml", seedsCreditsXml(med::CCreditsWizardResult::ct_scrolling)},
                {"fading.xml", seedsCreditsXml(med::CCreditsWizardResult::ct_fading)}};
    if (target == "project_file")
        return {{"slideshow.xml", seedsProject(folder)}};
    // Uses the program's own template file, found through the path in LUMETTA_DATA. If it cannot
    // be opened, the seed is still returned, with no content.
    if (target == "ken_burns_templates") {
        std::ifstream in(LUMETTA_DATA "/skins/default/kenburns_effects.xml", std::ios::binary);
        return {{"kenburns_effects.xml",
                 std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}}};
    }
    // The first byte 8 gives radix 10 and 14 gives 16. The decimal number is one below the
    // smallest 32-bit integer, the hex one is the largest; 1.5e308 still fits a double and 1e400
    // does not. In nested.xml the elements go three deep against a limit of 2, with tags inside an
    // attribute and a comment that are not elements. The leading byte has a literal of its own
    // since a hex escape takes all hex digits after it: "\x081" would be the single byte 0x81.
    if (target == "numbers_and_nesting")
        // The first byte picks the radix (2 + byte % 35) and the nesting limit (the byte).
        return {{"decimal.txt", std::string("\x08") + " -2147483649 "},
                {"hex.txt", std::string("\x0e") + "+7fffffff"},
                {"double.txt", std::string("\x08") + "1.5e308"},
                {"overflow.txt", std::string("\x08") + "1e400"},
                {"nested.xml", std::string("\x02") + "<?xml version=\"1.0\"?><a x=\"<b>\"><!-- <c> --><b><c/></b></a>"},
                {"doctype.xml", std::string("\x03") + "<!DOCTYPE a [<!ENTITY e \"<b><c/></b>\">]><a>&e;</a>"}};
    // In edges.txt the first value line is 5 + 65530 characters, which with its '\r' makes 65536.
    // The key line has 65537 letters between its brackets, and the comment and the last line pass
    // 66000. Keep the prefix in the count when changing these lengths. The settings seed repeats
    // its section and a key in other letter case with another value.
    if (target == "settings_file")
        // Keys and values of each type the store writes, awkward names, a line too long and lines it leaves out.
        return {{"settings.txt", "[Software\\Tarvolen\\Tarvolen Lumetta 2013]\nmed.language=sz:de-DE\n"
                                 "med.lastwindowsize.x=dword:00000400\nmed.big=qword:0102030405060708\n"
                                 "med.ratio=binary:000000000000f83f\nodd%3Dname=hex(7):6100\n"
                                 "text=sz:line one%0Aline two 100%25\n[software\\TARVOLEN\\tarvolen lumetta 2013]\n"
                                 "MED.LANGUAGE=sz:fr-FR\nbad=dword:xyz\nnoequals\n; comment\n"},
                {"long.txt", "[K]\nv=sz:" + std::string(70000, 'a') + "\nw=dword:1\r\n"},
                // A line just within the limit with its '\r', a long key, a long comment and a long last line
                // without an end.
                {"edges.txt", "[K]\nv=sz:" + std::string(65530, 'b') + "\r\n[" + std::string(65537, 'k') +
                                  "]\r\nx=dword:1\n[K]\n#" + std::string(66000, 'd') +
                                  "\nw=sz:" + std::string(66000, 'c')}};
    // The 49 is the exact length of the last literal: 15 + 18 bytes, the zero, and 15 more.
    // Without it the string would stop at the zero after 33 bytes and lose the address behind it,
    // so the count must follow any edit of the text.
    if (target == "file_drop_list")
        // As file managers send them: "\r\n" after each, "\n" alone, a zero that ends the list, a comment, another
        // host, escapes of spaces, of UTF-8 and of bytes that are no UTF-8, and an address that is no file.
        return {{"crlf.txt", "file:///home/user/one.jpg\r\nfile:///home/user/two%20words.png\r\n"},
                {"lf.txt", "# dragged\nfile:///tmp/caf%C3%A9.jpg\nfile://localhost/tmp/%E9t%E9.png\n"
                           "https://example.org/x.jpg\nfile://otherhost/tmp/x.jpg"},
                {"zero.txt", std::string("file:///a.jpg\r\nfile:///b%0A.jpg\r\n\0file:///c.jpg\r\n", 49)}};
    if (target == "rich_text") {
        // Paragraphs in a few styles, as the text editor offers them, and one longer than a paste takes.
        const auto written = [](const std::function<void(wxRichTextBuffer&)>& fill) {
            wxRichTextBuffer buffer;
            fill(buffer);
            wxRichTextXMLHandler handler("XML", "xml", wxRICHTEXT_TYPE_XML);
            wxMemoryOutputStream out;
            handler.SaveFile(&buffer, out);
            std::string bytes(static_cast<std::size_t>(out.GetLength()), '\0');
            out.CopyTo(bytes.data(), bytes.size());
            return bytes;
        };
        return {{"styled.xml", written([](wxRichTextBuffer& buffer) {
                     buffer.AddParagraph("plain");
                     wxRichTextAttr bold;
                     bold.SetFontWeight(wxFONTWEIGHT_BOLD);
                     bold.SetFontSize(24);
                     bold.SetTextColour(*wxRED);
                     // The bytes are UTF-8 and go through FromUTF8, as a plain literal would be
                     // converted by the current locale.
                     buffer.AddParagraph(wxString::FromUTF8("bold \xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1"), &bold);
                     wxRichTextAttr centred;
                     centred.SetAlignment(wxTEXT_ALIGNMENT_CENTRE);
                     centred.SetFontUnderlined(true);
                     buffer.AddParagraph("centred\tand tabbed", &centred);
                 })},
                {"long.xml", written([](wxRichTextBuffer& buffer) {
                     // 40 paragraphs of 400 equal letters, 16000 in all. The letter starts again
                     // at 'a' after 26, so the last paragraph is made of 'n'.
                     for (int i = 0; i < 40; ++i)
                         buffer.AddParagraph(wxString(char('a' + i % 26), 400));
                 })}};
    }
    // Octal escapes end after three digits, so "\013caf" is one byte and then "caf"; a hex escape
    // would swallow those letters. The four-byte sequence before "end" is a valid character above
    // U+FFFF.
    if (target == "clipboard_text")
        // UTF-8 with every line break, a control character, a lone surrogate and a non-character; Latin-1 with a
        // few letters taken.
        return {{"utf8.txt", "\377line\r\nnext\rlast\n\ttab\v\001 \355\240\200 \357\277\276 \360\235\204\236 end"},
                {"latin1.txt", "\013caf\351\037\205\240 and more"}};
    // The lengths fit the bodies: "<ok>1</ok>" and its newline are 11 bytes, and the chunks of 5
    // and 7 join to "Hello, world". The second chunk has an extension and a trailer follows the
    // last one. The error reply has no length, so its body ends where the data does.
    if (target == "http_response")
        return {{"length.txt", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 11\r\n\r\n<ok>1</ok>\n"},
                {"chunked.txt", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nServer: x\r\n\r\n"
                                "5\r\nHello\r\n7;ext=1\r\n, world\r\n0\r\nTrailer: t\r\n\r\n"},
                {"error.txt", "HTTP/1.0 404 Not Found\r\nConnection: close\r\n\r\nnothing here"}};
    // The entries are not in the order of their names, and the third frame lies in a folder. Both
    // archives are made from the same list and differ only in the flag.
    if (target == "zip_animation") {
        // Three frames, one of each kind the reader takes, beside an entry it leaves out.
        const std::vector<std::pair<wxString, std::string>> frames = {
            {"frame2.jpg", seedsPictureBytes(wxBITMAP_TYPE_JPEG)},
            {"frame1.png", seedsPictureBytes(wxBITMAP_TYPE_PNG)},
            {"notes.txt", "three frames"},
            {"frames/frame3.bmp", seedsPictureBytes(wxBITMAP_TYPE_BMP)}};
        return {{"compressed.zip", testsupport::zipBytes(frames, false)},
                {"stored.zip", testsupport::zipBytes(frames, true)}};
    }
    if (target == "picture") {
        // One of each kind the loaders read, and a GIF of three frames of which the first is the picture.
        std::vector<std::pair<std::string, std::string>> seeds = {
            {"picture.png", seedsPictureBytes(wxBITMAP_TYPE_PNG)},
            {"picture.jpg", seedsPictureBytes(wxBITMAP_TYPE_JPEG)},
            {"picture.bmp", seedsPictureBytes(wxBITMAP_TYPE_BMP)},
            {"picture.tif", seedsPictureBytes(wxBITMAP_TYPE_TIFF)},
            {"picture.ico", seedsPictureBytes(wxBITMAP_TYPE_ICO)},
            {"picture.gif", seedsPictureBytes(wxBITMAP_TYPE_GIF)},
            {"picture.pcx", seedsPictureBytes(wxBITMAP_TYPE_PCX)},
            {"picture.ppm", seedsPictureBytes(wxBITMAP_TYPE_PNM)},
            {"picture.tga", seedsPictureBytes(wxBITMAP_TYPE_TGA)},
            {"picture.psd", testsupport::photoshopBytes(false)},
            {"packed.psd", testsupport::photoshopBytes(true)},
            {"frames.gif", testsupport::solidFramesGif(12, 8, 3)}};
        return seeds;
    }
    // The length of 38 is given because the data has zero bytes; without it the string would end
    // after four. The cut at 27 falls inside the first scan, right before the restart marker 0xFF
    // 0xD3, so neither the second scan nor the end marker is left.
    if (target == "jpeg_end") {
        // Two scans with a coded 0xFF and a restart marker, whole and cut short.
        const std::string whole("\xFF\xD8\xFF\xE0\x00\x06JFIF\xFF\xC4\x00\x04\x01\x02\xFF\xDA\x00\x04\x01\x00"
                                "\x12\x34\xFF\x00\x56\xFF\xD3\x78\xFF\xDA\x00\x03\x02\x9A\xFF\xD9",
                                38);
        return {{"whole.jpg", whole}, {"cut.jpg", whole.substr(0, 27)}};
    }
    // A target with no seeds here gets an empty list, not an error.
    return {};
}

} // namespace programfuzz
