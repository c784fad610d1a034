#include <gtest/gtest.h>

#include <wx/anidecod.h>
#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/mstream.h>
#include <wx/palette.h>

#include "graphics/document/animation/animation.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/animation/gif_frames.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/tests/headless/headless_support.h"
#include "graphics/document/xml_helpers.h"
#include "graphics/document/zip_resources.h"
#include "tests/support/crafted_pictures.h"

using namespace graphics;
using namespace graphics::animation;
using namespace testsupport;

namespace {

// Red, green, blue, in this order: frame colours that tell frames apart.
const wxColour kFrameColours[] = {wxColour(255, 0, 0), wxColour(0, 255, 0), wxColour(0, 0, 255)};

peru::P<CAnimation> threeFrames(std::int32_t delay = -1)
{
    peru::P<CAnimation> animation = CAnimation::Create(delay);
    for (const wxColour& c : kFrameColours)
        animation->AddFrame(wxBitmap(solidImage(6, 4, c.Red(), c.Green(), c.Blue()), 32));
    return animation;
}

void ensureFactory()
{
    static const bool registered = [] {
        RegisterElementFactory(peru::P<IGraphicElementFactory>(CGraphicElementAnimationFactory::Create()));
        return true;
    }();
    (void)registered;
}

// A two-frame GIF written by the toolkit: frame 0 all red, frame 1 blue with a transparent top-left
// quarter. Frame 0 is removed to the background (palette entry 0) before frame 1 shows.
std::string twoFrameGif(int delay)
{
    unsigned char r[4] = {10, 255, 0, 0}, g[4] = {20, 0, 0, 255}, b[4] = {30, 0, 255, 0};
    const wxPalette palette(4, r, g, b);
    wxImage first = solidImage(4, 4, 255, 0, 0);
    wxImage second = solidImage(4, 4, 0, 0, 255);
    second.SetRGB(wxRect(0, 0, 2, 2), 0, 255, 0);
    second.SetMaskColour(0, 255, 0);
    first.SetPalette(palette);
    second.SetPalette(palette);
    wxImageArray images;
    images.Add(first);
    images.Add(second);
    wxMemoryOutputStream out;
    wxGIFHandler handler;
    EXPECT_TRUE(handler.SaveAnimation(images, &out, false, delay));
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    // The writer leaves the disposal unspecified: the first graphic control block gets "to background".
    const std::size_t control = bytes.find("\x21\xF9\x04");
    EXPECT_NE(control, std::string::npos);
    bytes[control + 3] = static_cast<char>((bytes[control + 3] & ~0x1C) | (2 << 2));
    return bytes;
}

} // namespace

TEST(AnimationZip, FramesFollowTheNumbersInTheEntryNamesAndOtherEntriesAreSkipped)
{
    const wxFileName archive = tempFile("order.zip");
    writeZip(archive, {{"a10.png", pngBytes(solidImage(3, 3, 0, 0, 255))},
                       {"readme.txt", "frames of a test"},
                       {"a2.png", pngBytes(solidImage(3, 3, 0, 255, 0))},
                       {"a1.png", pngBytes(solidImage(3, 3, 255, 0, 0))}});
    peru::P<CAnimation> animation = CAnimation::Create();
    ASSERT_TRUE(animation->LoadFromZip(archive));
    ASSERT_EQ(animation->GetFrameCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pixelOf(animation->GetCurrentFrame(), 1, 1), kFrameColours[i]) << "frame " << i;
        animation->NextFrame();
    }
    EXPECT_EQ(animation->GetWidth(), 3);

    // Fitted into a size; a second load replaces the frames.
    ASSERT_TRUE(animation->LoadFromZip(archive, wxSize(12, 6)));
    EXPECT_EQ(animation->GetFrameCount(), 3);
    EXPECT_EQ(animation->GetWidth(), 6);
    EXPECT_EQ(animation->GetHeight(), 6);
}

TEST(AnimationZip, AnArchiveWithoutPicturesOrNoArchiveAnswersFalse)
{
    const wxFileName text = tempFile("nopictures.zip");
    writeZip(text, {{"readme.txt", "nothing"}, {"broken7.png", "not a png"}});
    peru::P<CAnimation> animation = CAnimation::Create();
    EXPECT_FALSE(animation->LoadFromZip(text));
    EXPECT_TRUE(animation->IsEmpty());

    const wxFileName notZip = tempFile("plain.zip");
    writeFile(notZip, "this is not an archive");
    EXPECT_FALSE(animation->LoadFromZip(notZip));
    EXPECT_FALSE(animation->LoadFromZip(tempFile("missing.zip")));
}

// Archives made to cost memory or time are refused from their entries' headers, before a frame is decoded; a usual
// one loads. Each load runs apart so that its memory is measured alone.
TEST(AnimationZip, ArchivesBeyondTheLimitsAreRefusedFromTheirHeadersInLittleMemory)
{
    const std::string frame = pngBytes(solidImage(8, 6, 200, 40, 40));
    std::vector<std::pair<wxString, std::string>> claiming, crowded;
    // 6000 x 6000 each, within the budget alone; 200 of them claim 7.2 billion pixels in a few kilobytes.
    for (int i = 0; i < 200; ++i)
        claiming.emplace_back(wxString::Format("frame%d.png", i), headerOnlyPng(6000, 6000));
    for (int i = 0; i <= kMaxZipAnimationFrames; ++i)
        crowded.emplace_back(wxString::Format("%d.bmp", i), std::string());
    std::string tinyBmp;
    {
        wxMemoryOutputStream out;
        solidImage(1, 1, 0, 0, 0).SaveFile(out, wxBITMAP_TYPE_BMP);
        tinyBmp.resize(out.GetLength());
        out.CopyTo(tinyBmp.data(), tinyBmp.size());
    }
    for (auto& entry : crowded)
        entry.second = tinyBmp;
    // A small picture followed by more bytes than one frame may take: the entry is never read whole.
    std::string huge = frame;
    huge.resize(kMaxZipAnimationEntryBytes + (std::uint64_t{4} << 20), '\0');
    // Real frames: the first five already hold more pixels than the budget.
    const std::string big = blackPng(4000, 4000, 0);

    const struct
    {
        const char* name;
        std::vector<std::pair<wxString, std::string>> entries;
        int frames;     // 0: refused
        int level = -1; // the huge entry is stored: packing it takes the test no time
    } cases[] = {
        {"claiming.zip", claiming, 0},
        {"big.zip", {{"1.png", big}, {"2.png", big}, {"3.png", big}, {"4.png", big}, {"5.png", big}}, 0},
        {"crowded.zip", crowded, 0},
        {"nopictures.zip", {{"readme.txt", "nothing"}, {"broken7.png", "not a png"}, {"8.jpg", ""}}, 0},
        {"good.zip",
         {{"3.png", frame}, {"notes.txt", "x"}, {"1.png", frame}, {"2.jpg", jpegBytes(solidImage(8, 6, 0, 0, 0))}},
         3},
        // An entry too large to read is left out like a damaged picture, and only the others load.
        {"partly.zip", {{"1.png", frame}, {"2.png", huge}, {"3.png", frame}}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxFileName archive = tempFile(c.name);
        writeZip(archive, c.entries, c.level);
        peru::P<CAnimation> animation = CAnimation::Create();
        animation->AddFrame(wxBitmap(solidImage(2, 2, 0, 0, 0), 32));
        EXPECT_EQ(animation->LoadFromZip(archive), c.frames > 0);
        EXPECT_EQ(animation->GetFrameCount(), c.frames);
        const long grown = peakMemoryGrowthKiB([&] {
            peru::P<CAnimation> apart = CAnimation::Create();
            (void)apart->LoadFromZip(archive);
        });
        EXPECT_GE(grown, 0);
        EXPECT_LT(grown, 100 * 1024);
        wxRemoveFile(archive.GetFullPath());
    }
}

TEST(Animation, DelaysFramesAndFreshInstances)
{
    peru::P<CAnimation> four = CAnimation::Create(0);
    for (int i = 0; i < 4; ++i)
        four->AddFrame(wxBitmap(solidImage(2, 2, 0, 0, 0), 32));
    EXPECT_EQ(four->GetDelay(), 250);
    EXPECT_EQ(four->GetStoredDelay(), -1);
    EXPECT_EQ(CAnimation::Create(80)->GetDelay(), 80);
    EXPECT_EQ(CAnimation::Create()->GetDelay(), 1000) << "an empty animation divides by no zero";

    peru::P<CAnimation> animation = threeFrames(80);
    EXPECT_TRUE(animation->NextFrame());
    EXPECT_TRUE(animation->NextFrame());
    EXPECT_FALSE(animation->NextFrame());
    EXPECT_EQ(animation->GetCurrentIndex(), 2);
    animation->Rewind();
    EXPECT_EQ(animation->GetCurrentIndex(), 0);

    animation->SetLoop(true);
    animation->Play();
    const peru::P<IAnimation> fresh = animation->NewInstance();
    EXPECT_TRUE(fresh->IsEmpty());
    EXPECT_FALSE(fresh->IsLooping());
    EXPECT_FALSE(fresh->IsPlaying());
    EXPECT_EQ(dynamic_cast<CAnimation*>(fresh.get())->GetStoredDelay(), -1);
    EXPECT_EQ(fresh->GetWidth(), -1);
    EXPECT_EQ(fresh->GetTypeName(), "animation");
}

TEST(AnimationGif, FramesAreComposedAfterTheDisposalOfTheEarlierOnes)
{
    const wxFileName file = tempFile("two.gif");
    writeFile(file, twoFrameGif(120));
    peru::P<CGIFAnimation> gif = CGIFAnimation::Create();
    ASSERT_TRUE(gif->DecodeFrames(file));
    ASSERT_EQ(gif->GetFrameCount(), 2);
    EXPECT_EQ(gif->GetWidth(), 4);
    EXPECT_EQ(gif->GetHeight(), 4);
    EXPECT_EQ(gif->GetDelay(), 120);

    const wxImage first = gif->GetFirstFrame()->ConvertToImage();
    gif->NextFrame();
    const wxImage second = gif->GetCurrentFrame()->ConvertToImage();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(wxColour(first.GetRed(x, y), first.GetGreen(x, y), first.GetBlue(x, y)), wxColour(255, 0, 0));
            // Where frame 1 is transparent the background shows, not frame 0.
            const wxColour expected = x < 2 && y < 2 ? wxColour(10, 20, 30) : wxColour(0, 0, 255);
            EXPECT_EQ(wxColour(second.GetRed(x, y), second.GetGreen(x, y), second.GetBlue(x, y)), expected)
                << x << "," << y;
            EXPECT_EQ(second.GetAlpha(x, y), 255);
        }
}

TEST(AnimationGif, FilesThatAreNoGifOrTooLargeLeaveTheAnimationAsItWas)
{
    const wxFileName good = tempFile("good.gif");
    writeFile(good, twoFrameGif(50));
    peru::P<CGIFAnimation> gif = CGIFAnimation::Create();
    ASSERT_TRUE(gif->DecodeFrames(good));

    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text.gif", "GIF89a but nothing after it"},
        {"truncated.gif", twoFrameGif(50).substr(0, 40)},
        {"canvas.gif", testsupport::tinyFramesGif(65535, 65535, 1)},
        {"frames.gif", testsupport::tinyFramesGif(16384, 16384, 5)},
        {"eight.gif", testsupport::tinyFramesGif(4096, 4096, 8)},
        // Bytes between blocks are passed over by the toolkit's reader, which then took the image's missing code
        // size from the end of the file.
        {"stray.gif", std::string("GIF9F89a\4\0\4\0\x80\0\0\xff\0\0\0\0\xff,\0\0\0\0`\xea\2\0\5", 31)},
        {"codesize.gif", std::string("GIF89a\4\0\4\0\0\0\0,\0\0\0\0\4\0\4\0\0\x0c\1\0\0;", 28)},
        // A frame with no width: the toolkit's decoder asserts on the empty picture it cannot make.
        {"empty-frame.gif", std::string("GIF89a\4\0\4\0\0\0\0,\0\0\0\0\0\0\4\0\0\2\1\0\0;", 28)},
        // Image data that ends with the file, after a whole sub-block: the toolkit's decoder took the end of the file
        // for the length of one more block and wrote that many bytes over its buffer.
        {"data-to-the-end.gif", std::string("GIF89a\4\0\4\0\0\0\0,\0\0\0\0\4\0\4\0\0\2\1\4", 24)},
        // The decoder stops after the 1x1 image's first sub-block; the next sub-block's bytes make a second image,
        // whose data then runs to the end of the file.
        {"hidden-image.gif",
         std::string("GIF89a\4\0\4\0\0\0\0,\0\0\0\0\1\0\1\0\0\2\2\x44\1\x0c,\0\0\0\0\4\0\4\0\0\2\1\0", 41)},
    };
    for (const Case& c : cases) {
        const wxFileName file = tempFile(c.name);
        writeFile(file, c.bytes);
        EXPECT_FALSE(gif->DecodeFrames(file)) << c.name;
        EXPECT_EQ(gif->GetFrameCount(), 2) << c.name;
        EXPECT_EQ(gif->GetWidth(), 4) << c.name;
    }
    EXPECT_FALSE(gif->DecodeFrames(tempFile("absent.gif")));

    // A few hundred bytes that would compose to 134 million pixels are refused from their blocks, in little memory.
    const long grown = testsupport::peakMemoryGrowthKiB([] {
        peru::P<CGIFAnimation> eight = CGIFAnimation::Create();
        (void)eight->DecodeFrames(tempFile("eight.gif"));
    });
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, 100 * 1024);

    const std::string bytes = testsupport::tinyFramesGif(64, 32, 3);
    wxMemoryInputStream small(bytes.data(), bytes.size());
    CGifFrames composed;
    ASSERT_TRUE(ComposeGifFrames(small, composed));
    EXPECT_EQ(composed.frames.size(), 3u);
    EXPECT_EQ(composed.size, wxSize(64, 32));
}

// Documents with animation images, written and read through both kinds of store.
class AnimationDocumentTest : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { ensureFactory(); }

    // Saves the document and loads it back through the store kind of the parameter.
    peru::P<CGraphicDocument> roundTrip(CGraphicDocument& document)
    {
        wxXmlNode root(wxXML_ELEMENT_NODE, "document");
        peru::P<CGraphicDocument> loaded = CGraphicDocument::Create();
        if (std::string(GetParam()) == "base64") {
            peru::P<CBase64Resources> store = CBase64Resources::Create();
            document.SaveXml(&root, store.get());
            loaded->LoadXml(&root, store.get());
            return loaded;
        }
        wxMemoryOutputStream memory;
        {
            wxZipOutputStream zip(memory, -1, wxConvUTF8);
            peru::P<CZipResources> store = CZipResources::Create(&zip);
            store->SetForcePng(true);
            document.SaveXml(&root, store.get());
            zip.Close();
        }
        std::vector<char> bytes(memory.GetLength());
        memory.CopyTo(bytes.data(), bytes.size());
        wxMemoryInputStream in(bytes.data(), bytes.size());
        wxZipInputStream zip(in, wxConvUTF8);
        peru::P<CZipCatalogue> catalogue = CZipCatalogue::Create(&zip);
        loaded->LoadXml(&root, catalogue.get());
        return loaded;
    }

    static CGraphicAnimationImage* imageAt(CGraphicDocument& document, int index)
    {
        return peru::interfaceCast<CGraphicAnimationImage>(document.GetElement(index).get());
    }
};

TEST_P(AnimationDocumentTest, BothKindsComeBackWithTheirFramesAndSettings)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CGraphicElement> list = CGraphicAnimationImage::Create();
    list->SetSize(40, 20);
    peru::P<CAnimation> frames = threeFrames(80);
    frames->SetLoop(true);
    peru::interfaceCast<CGraphicAnimationImage>(list.get())->SetAnimation(frames);
    document->AddElement(list);

    const wxFileName file = tempFile("doc.gif");
    writeFile(file, twoFrameGif(70));
    peru::P<CGIFAnimation> gif = CGIFAnimation::Create();
    ASSERT_TRUE(gif->DecodeFrames(file));
    peru::P<CGraphicElement> gifImage = CGraphicAnimationImage::Create();
    peru::interfaceCast<CGraphicAnimationImage>(gifImage.get())->SetAnimation(gif);
    document->AddElement(gifImage);

    peru::P<CGraphicDocument> loaded = roundTrip(*document);
    ASSERT_EQ(loaded->GetCount(), 2);
    CGraphicAnimationImage* first = imageAt(*loaded, 0);
    ASSERT_TRUE(first && first->HasAnimation());
    auto* readFrames = dynamic_cast<CAnimation*>(first->GetAnimation().get());
    ASSERT_NE(readFrames, nullptr);
    EXPECT_EQ(readFrames->GetFrameCount(), 3);
    EXPECT_EQ(readFrames->GetDelay(), 80);
    EXPECT_TRUE(readFrames->IsLooping());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pixelOf(readFrames->GetCurrentFrame(), 2, 2), kFrameColours[i]);
        readFrames->NextFrame();
    }
    EXPECT_DOUBLE_EQ(first->GetSize().width, 40);

    CGraphicAnimationImage* second = imageAt(*loaded, 1);
    ASSERT_TRUE(second && second->HasAnimation());
    auto* readGif = dynamic_cast<CGIFAnimation*>(second->GetAnimation().get());
    ASSERT_NE(readGif, nullptr);
    EXPECT_EQ(readGif->GetFrameCount(), 2);
    EXPECT_EQ(readGif->GetWidth(), 4);
    EXPECT_EQ(readGif->GetDelay(), 70);
    readGif->NextFrame();
    EXPECT_EQ(pixelOf(readGif->GetCurrentFrame(), 0, 0), wxColour(10, 20, 30));
    EXPECT_EQ(pixelOf(readGif->GetCurrentFrame(), 3, 3), wxColour(0, 0, 255));
}

TEST(AnimationDocument, AnUnregisteredKindLeavesNoAnimation)
{
    ensureFactory();
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CGraphicElement> element = CGraphicAnimationImage::Create();
    peru::interfaceCast<CGraphicAnimationImage>(element.get())->SetAnimation(threeFrames());
    document->AddElement(element);
    wxXmlNode root(wxXML_ELEMENT_NODE, "document");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    document->SaveXml(&root, store.get());
    wxXmlNode* child = FindXmlChild(FindXmlChild(&root, "animation"), "animation");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetAttribute("type"), "animation");

    for (const char* type : {"Animation", "movie"}) {
        child->DeleteAttribute("type");
        child->AddAttribute("type", type);
        peru::P<CGraphicDocument> loaded = CGraphicDocument::Create();
        loaded->LoadXml(&root, store.get());
        ASSERT_EQ(loaded->GetCount(), 1);
        auto* image = peru::interfaceCast<CGraphicAnimationImage>(loaded->GetElement(0).get());
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->HasAnimation()) << type;
        EXPECT_TRUE(image->IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, AnimationDocumentTest, testing::Values("base64", "zip"));

TEST(AnimationXml, ForgedCountsAndMissingFramesStayBounded)
{
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    wxXmlNode node(wxXML_ELEMENT_NODE, "animation");
    threeFrames(40)->Write(&node, store.get());
    // A count far beyond the children, and one frame the store cannot supply.
    node.DeleteAttribute("count");
    node.AddAttribute("count", "2000000000");
    wxXmlNode* frame1 = FindXmlChild(&node, "frame1");
    ASSERT_NE(frame1, nullptr);
    frame1->SetName("lost");
    peru::P<CAnimation> read = CAnimation::Create();
    read->Read(&node, store.get());
    EXPECT_EQ(read->GetFrameCount(), 3);
    read->NextFrame();
    EXPECT_EQ(read->GetCurrentFrame(), nullptr) << "the missing frame stays as a null entry";
    read->NextFrame();
    ASSERT_NE(read->GetCurrentFrame(), nullptr);
    EXPECT_EQ(pixelOf(read->GetCurrentFrame(), 0, 0), kFrameColours[2]);

    wxXmlNode gifNode(wxXML_ELEMENT_NODE, "animation");
    gifNode.AddAttribute("count", "2147483647");
    NewXmlChild(&gifNode, "size");
    peru::P<CGIFAnimation> gif = CGIFAnimation::Create();
    gif->Read(&gifNode, store.get());
    EXPECT_TRUE(gif->IsEmpty());
}
