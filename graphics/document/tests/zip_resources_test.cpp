/*
 * Round-trip tests for picture, text and memory entries in a zip archive. Each test fills an
 * archive in memory, through the CZipResources store or as raw entries, and reads the bytes back
 * through a CZipCatalogue. Where the store writes, an XML node links the halves: it receives a
 * child naming the entry, and the catalogue later looks up that same child. The same node must
 * therefore serve both sides, and the archive must be closed before it is read. The later tests
 * cover broken references, size limits and damaged bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>

#include "graphics/document/rich_text.h"
#include "graphics/document/xml_helpers.h"
#include "graphics/document/zip_resources.h"

using namespace graphics;

namespace {

// InitAlpha() gives the image an alpha channel with every pixel fully opaque, so alpha changes the
// bitmap's depth to 32 but not how it looks. The format tests need only the channel's presence.
wxBitmap solid(int w, int h, unsigned char r, unsigned char g, unsigned char b, bool alpha = false)
{
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), r, g, b);
    if (alpha)
        image.InitAlpha();
    return wxBitmap(image, alpha ? 32 : 24);
}

// An archive written at test time: the caller fills it through the store.
template <class Fill> std::vector<char> makeArchive(Fill fill)
{
    wxMemoryOutputStream memory;
    {
        // The inner scope ends the store first and the zip stream second, while the memory stream
        // they write to still lives.
        wxZipOutputStream zip(memory, -1, wxConvUTF8);
        peru::P<CZipResources> store = CZipResources::Create(&zip);
        fill(*store, zip);
        // Close() writes the zip's central directory; bytes copied before it would lack the index
        // of entries.
        zip.Close();
    }
    std::vector<char> bytes(memory.GetLength());
    memory.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// An archive of raw entries.
std::vector<char> rawArchive(const std::vector<std::pair<wxString, std::string>>& entries)
{
    // The store is ignored here, so entry names and contents need not be ones it would produce.
    // PutNextEntry() also finishes the entry before it.
    return makeArchive([&](CZipResources&, wxZipOutputStream& zip) {
        for (const auto& entry : entries) {
            zip.PutNextEntry(entry.first);
            zip.Write(entry.second.data(), entry.second.size());
        }
    });
}

// Opens an archive for reading. The members are built in declaration order and each one uses the
// one before it, so they must not be reordered. The memory stream reads the caller's bytes without
// copying them, so the vector has to outlive the Reader.
struct Reader
{
    explicit Reader(const std::vector<char>& bytes)
        : memory(bytes.data(), bytes.size()), zip(memory, wxConvUTF8), catalogue(CZipCatalogue::Create(&zip))
    {}
    wxMemoryInputStream memory;
    wxZipInputStream zip;
    peru::P<CZipCatalogue> catalogue;
};

// Builds by hand the kind of child the store writes, so a test can name entries that do not exist
// or claim a wrong size. An empty size leaves the attribute out.
wxXmlNode* reference(wxXmlNode* parent, const wxString& item, const wxString& entry, const wxString& size = "")
{
    wxXmlNode* child = NewXmlChild(parent, item);
    child->AddAttribute("name", entry);
    if (!size.empty())
        child->AddAttribute("size", size);
    return child;
}

} // namespace

// One counter runs through all kinds of entry: picture 0, text 1, picture 2, memory 3. The two
// pictures also show the default format choice, JPEG without an alpha channel and PNG with one.
TEST(ZipResources, ItemsShareOneNumberSequenceAndReadBack)
{
    wxXmlNode root(wxXML_ELEMENT_NODE, "document");
    std::unique_ptr<wxRichTextBuffer> text(CopyRichTextBuffer(nullptr));
    text->AddParagraph("Hello zip");
    wxMemoryBuffer block;
    block.AppendData("abcdef", 6);
    const wxBitmap opaque = solid(8, 4, 200, 0, 0);
    const wxBitmap translucent = solid(6, 6, 0, 0, 255, true);
    const std::vector<char> archive = makeArchive([&](CZipResources& store, wxZipOutputStream&) {
        store.AddBitmap(&root, "first", &opaque, nullptr);
        store.AddRichText(&root, "text", text.get());
        store.AddBitmap(&root, "second", &translucent, nullptr);
        store.AddMemory(&root, "block", &block);
    });
    EXPECT_EQ(FindXmlChild(&root, "first")->GetAttribute("name"), "image0.jpg");
    EXPECT_EQ(FindXmlChild(&root, "text")->GetAttribute("name"), "text1.xml");
    EXPECT_EQ(FindXmlChild(&root, "second")->GetAttribute("name"), "image2.png");
    EXPECT_EQ(FindXmlChild(&root, "block")->GetAttribute("name"), "memory3");
    EXPECT_EQ(FindXmlChild(&root, "block")->GetAttribute("size"), "6");

    Reader reader(archive);
    CZipCatalogue& catalogue = *reader.catalogue;
    // Stops the test here on a wrong count, since the entries are fetched by index next.
    ASSERT_EQ(catalogue.GetEntryCount(), 4);
    EXPECT_EQ(catalogue.GetEntry(0)->GetName(), "image0.jpg");
    EXPECT_EQ(catalogue.GetEntry(3)->GetName(), "memory3");
    EXPECT_FALSE(catalogue.IsDamaged());
    // Read out of order: the index lets entries open in any order.
    std::unique_ptr<wxMemoryBuffer> readBlock(catalogue.GetMemory(&root, "block"));
    ASSERT_TRUE(readBlock);
    EXPECT_EQ(std::string(static_cast<const char*>(readBlock->GetData()), readBlock->GetDataLen()), "abcdef");
    // The file name starts out valid so that the check after the call can show that GetBitmap()
    // cleared it.
    wxFileName file("/somewhere/picture.png");
    std::unique_ptr<wxBitmap> second(catalogue.GetBitmap(&root, "second", &file));
    ASSERT_TRUE(second);
    EXPECT_FALSE(file.IsOk());
    const wxImage secondImage = second->ConvertToImage();
    // PNG is lossless, so the blue channel must come back as exactly 255.
    EXPECT_EQ(secondImage.GetBlue(3, 3), 255);
    std::unique_ptr<wxBitmap> first(catalogue.GetBitmap(&root, "first", nullptr));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 8);
    // JPEG is lossy: the red of 200 may shift a little, so only a lower bound of 180 is checked.
    EXPECT_GT(first->ConvertToImage().GetRed(4, 2), 180);
    std::unique_ptr<wxRichTextBuffer> readText(catalogue.GetRichText(&root, "text"));
    ASSERT_TRUE(readText);
    EXPECT_NE(readText->GetText().Find("Hello zip"), wxNOT_FOUND);
}

TEST(ZipResources, PictureFormatFollowsIconNameThenForcePng)
{
    const struct
    {
        bool forcePng;
        const char* fileName;
        bool alpha;
        const char* entry;
    } cases[] = {
        {false, "", false, "image0.jpg"},        {true, "", false, "image0.png"},
        {true, "icon.ICO", false, "image0.ico"}, {false, "pic.ico", true, "image0.ico"},
        {false, "pic.png", true, "image0.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // A new node and a new archive for each case keep the number at 0, so the expected names
        // differ only in their extension.
        wxXmlNode root(wxXML_ELEMENT_NODE, "document");
        const wxBitmap bitmap = solid(16, 16, 0, 128, 0, c.alpha);
        const wxFileName file(c.fileName);
        const std::vector<char> archive = makeArchive([&](CZipResources& store, wxZipOutputStream&) {
            store.SetForcePng(c.forcePng);
            EXPECT_EQ(store.IsForcePng(), c.forcePng);
            store.AddBitmap(&root, "picture", &bitmap, &file);
        });
        EXPECT_EQ(FindXmlChild(&root, "picture")->GetAttribute("name"), c.entry);
        Reader reader(archive);
        std::unique_ptr<wxBitmap> read(reader.catalogue->GetBitmap(&root, "picture", nullptr));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetWidth(), 16);
    }
}

// The archive holds ten bytes under memory0 and a GIF signature with no picture behind it. The
// references then fail in different ways: no such entry, a size of zero, a size far beyond the
// entry, and data that does not decode.
TEST(ZipResources, MissingAndBadReferencesGiveNull)
{
    const std::vector<char> archive = rawArchive({{"memory0", "0123456789"}, {"image1.gif", "GIF89a"}});
    Reader reader(archive);
    CZipCatalogue& catalogue = *reader.catalogue;
    wxXmlNode root(wxXML_ELEMENT_NODE, "document");
    reference(&root, "missing", "image7.png");
    reference(&root, "empty", "memory0", "0");
    reference(&root, "claims", "memory0", "1000000000");
    reference(&root, "gif", "image1.gif");

    wxFileName file("/somewhere/picture.png");
    EXPECT_EQ(catalogue.GetBitmap(&root, "missing", &file), nullptr);
    EXPECT_FALSE(file.IsOk()); // cleared even though the entry is missing
    // Here the node has no child of that name at all, unlike "missing", whose child names an
    // absent entry.
    EXPECT_EQ(catalogue.GetBitmap(&root, "nothing", nullptr), nullptr);
    EXPECT_EQ(catalogue.GetBitmap(&root, "gif", nullptr), nullptr);
    EXPECT_EQ(catalogue.GetRichText(&root, "missing"), nullptr);
    EXPECT_EQ(catalogue.GetMemory(&root, "empty"), nullptr);
    // The index answers after the miss.
    EXPECT_EQ(catalogue.GetEntryCount(), 2);
    EXPECT_TRUE(catalogue.OpenEntry("memory0"));
    // A size claim larger than the entry gets the bytes the entry holds.
    std::unique_ptr<wxMemoryBuffer> claimed(catalogue.GetMemory(&root, "claims"));
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->GetDataLen(), 10u);
}

// The picture shrinks by the tighter of the two ratios, and -1 leaves an axis unlimited. For
// 400x200 in a 1000x100 box the height decides: 100/200 is 0.5, which gives 200x100. In 60x-1 the
// width decides: 60/400 is 0.15, which gives 60x30.
TEST(ZipResources, EntryBitmapsFitIntoTheMaximumSize)
{
    const std::vector<char> archive = makeArchive([&](CZipResources& store, wxZipOutputStream&) {
        wxXmlNode root(wxXML_ELEMENT_NODE, "document");
        store.SetForcePng(true);
        const wxBitmap wide = solid(400, 200, 10, 20, 30);
        store.AddBitmap(&root, "picture", &wide, nullptr);
    });
    const struct
    {
        wxSize box;
        wxSize expected;
    } cases[] = {{{-1, -1}, {400, 200}},
                 {{100, 100}, {100, 50}},
                 {{1000, 100}, {200, 100}},
                 {{-1, 50}, {100, 50}},
                 {{60, -1}, {60, 30}}};
    for (const auto& c : cases) {
        Reader reader(archive);
        // The entry is opened by name first; LoadEntryBitmap() is then given the same name
        // together with the box.
        ASSERT_TRUE(reader.catalogue->OpenEntry("image0.png"));
        std::unique_ptr<wxBitmap> bitmap(reader.catalogue->LoadEntryBitmap("image0.png", c.box));
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->GetSize(), c.expected) << c.box.x << "x" << c.box.y;
    }
}

TEST(ZipResources, DamagedArchivesAreReportedNotTrusted)
{
    wxXmlNode root(wxXML_ELEMENT_NODE, "document");
    const wxBitmap picture = solid(32, 32, 1, 2, 3);
    std::vector<char> archive = makeArchive([&](CZipResources& store, wxZipOutputStream&) {
        store.SetForcePng(true);
        store.AddBitmap(&root, "picture", &picture, nullptr);
    });
    // Silences the toolkit's log messages until the end of the test, because the damaged archives
    // are expected to cause some.
    wxLogNull quiet;
    {
        // Garbage where the archive should be.
        const std::vector<char> junk(200, 'x');
        Reader reader(junk);
        EXPECT_EQ(reader.catalogue->GetEntryCount(), 0);
        EXPECT_EQ(reader.catalogue->GetBitmap(&root, "picture", nullptr), nullptr);
    }
    {
        // The entry's compressed bytes damaged: the checksum refuses them.
        std::vector<char> broken = archive;
        // The zip format's fixed 30-byte local header and the 10-character name end at byte 40, so
        // byte 60 lies beyond both. XOR with a nonzero value changes every byte it touches.
        for (std::size_t i = 60; i < 90 && i < broken.size(); ++i)
            broken[i] = static_cast<char>(broken[i] ^ 0x5A);
        Reader reader(broken);
        EXPECT_EQ(reader.catalogue->GetBitmap(&root, "picture", nullptr), nullptr);
    }
    {
        // Cut short inside the entry: neither its data nor the directory is there.
        std::vector<char> cut(archive.begin(), archive.begin() + 50);
        Reader reader(cut);
        std::unique_ptr<wxBitmap> bitmap(reader.catalogue->GetBitmap(&root, "picture", nullptr));
        EXPECT_EQ(bitmap, nullptr);
    }
}
