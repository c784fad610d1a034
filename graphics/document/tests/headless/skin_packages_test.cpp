/*
 * Checks skin packages, which are zip files with a package.xml and pictures, and the buttons drawn
 * with their skins. The helpers build skins and write them to a fresh temporary folder; CPackages
 * then scans that folder in name order and CPackage reads each file. Tests with crafted files
 * cover duplicate ids, broken or very large contents and out-of-range values, and compare the
 * error text or what was kept. The button tests put skins into a document, save it as XML and load
 * it again, where a skin's number decides which buttons share it. Tests that load buttons must
 * call skinPackagesEnsureFactory first, since elements are made by registered factories.
 */
#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/filefn.h>

#include "framework/core/text/wx_string.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/skin/skin_button.h"
#include "graphics/document/skin/skin_packages.h"
#include "graphics/document/tests/headless/headless_support.h"
#include "graphics/document/wx_error.h"
#include "graphics/document/xml_helpers.h"
#include "graphics/document/zip_resources.h"
#include "tests/support/crafted_pictures.h"

using namespace graphics;
using namespace graphics::skin;
using namespace testsupport;

namespace {

// An empty folder of its own under the test's temporary folder.
wxFileName freshFolder(const wxString& name)
{
    // Files left from an earlier run would be picked up by a folder scan and change the package
    // counts, so the old folder goes with all its contents.
    const wxFileName folder = wxFileName::DirName(wxFileName::GetTempDir() + "/" + name);
    if (folder.DirExists())
        wxFileName::Rmdir(folder.GetFullPath(), wxPATH_RMDIR_RECURSIVE);
    wxFileName::Mkdir(folder.GetFullPath(), 0700, wxPATH_MKDIR_FULL);
    return folder;
}

// The shade is the red value of the picture. It tells apart two skins that have the same id.
peru::P<CSkin> buttonSkin(const wxString& id, unsigned char shade = 100)
{
    peru::P<CSkin> skin = CButtonSkin::Create(id);
    peru::P<CAnimationLayer> layer = CAnimationLayer::Create();
    layer->SetBitmap(wxBitmap(solidImage(5, 5, shade, 0, 0), 32));
    skin->GetState("normal")->AddLayer(layer);
    return skin;
}

// The order of the skins in the vector is their order in the package.
void savePackage(const wxFileName& folder, const wxString& name, const std::vector<peru::P<CSkin>>& skins)
{
    peru::P<CPackage> package = CPackage::Create();
    for (const auto& skin : skins)
        package->AddSkin(skin);
    package->Save(wxFileName(folder.GetFullPath(), name));
}

// Turns the outcome into text, so one comparison covers both what was raised and that something
// was raised. Only peru::CException is caught; another exception passes through and fails the
// test.
std::string errorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const peru::CException& error) {
        return peru::toWxString(error.getText()).utf8_string();
    }
    return "(nothing raised)";
}

void skinPackagesEnsureFactory()
{
    // The static initialiser runs once per process, so each test can call this, in any order or
    // alone, without registering the factory twice.
    static const bool registered = [] {
        RegisterElementFactory(peru::P<IGraphicElementFactory>(CGraphicElementSkinFactory::Create()));
        return true;
    }();
    (void)registered;
}

// The pointer is borrowed: it stays good only while the element or its document is held.
CGraphicSkinButton* skinButton(const peru::P<CGraphicElement>& element)
{
    return AsGraphicSkinButton(element.get());
}

} // namespace

TEST(SkinPackages, ADuplicateIdStopsTheScanAndKeepsThePackagesBefore)
{
    const wxFileName folder = freshFolder("duplicate");
    savePackage(folder, "a.grskn", {buttonSkin("blue")});
    // The clash is with the first skin of this package, so "red" behind it is not to be found
    // afterwards either. The capital B checks the scan order: the file still comes between a and
    // c, where plain byte order would put it first.
    savePackage(folder, "B.grskn", {buttonSkin("blue", 200), buttonSkin("red")});
    savePackage(folder, "c.grskn", {buttonSkin("green")});
    // If the mask let this file through, it would be read as one more package.
    writeFile(wxFileName(folder.GetFullPath(), "notes.txt"), "not matched");

    peru::P<CPackages> packages = CPackages::Create();
    EXPECT_EQ(errorText([&] { packages->LoadDirectory(folder, "*.grskn"); }),
              "Could not add package. Skin added twice? : blue");
    // The package before the error stays usable after the exception.
    ASSERT_EQ(packages->GetPackageCount(), 1);
    // A red value of 100 shows that "blue" is the one from a.grskn; the one refused from B.grskn
    // has 200.
    EXPECT_EQ(pixelOf(&dynamic_cast<CAnimationLayer*>(packages->FindSkin("blue")->GetState("normal")->GetLayer(0).get())
                           ->GetBitmap(),
                      2, 2),
              wxColour(100, 0, 0));
    EXPECT_EQ(errorText([&] { packages->FindSkin("green"); }), "Could not find skin") << "the scan stopped";
    EXPECT_EQ(errorText([&] { packages->FindSkin("red"); }), "Could not find skin");

    // Within one package: the first id stays taken.
    peru::P<CPackages> fresh = CPackages::Create();
    peru::P<CPackage> twice = CPackage::Create();
    twice->AddSkin(buttonSkin("one"));
    twice->AddSkin(buttonSkin("one"));
    EXPECT_EQ(errorText([&] { fresh->AddPackage(twice); }), "Could not add package. Skin added twice? : one");
    EXPECT_EQ(fresh->GetPackageCount(), 0);
    // The package that failed was not added, so the count is 0, yet its id is still refused when
    // it comes in another package.
    peru::P<CPackage> again = CPackage::Create();
    again->AddSkin(buttonSkin("one"));
    EXPECT_EQ(errorText([&] { fresh->AddPackage(again); }), "Could not add package. Skin added twice? : one");
}

TEST(SkinPackages, IdsAreAddedExactlyButFoundIgnoringCase)
{
    const wxFileName folder = freshFolder("cases");
    // The two ids differ only in case, which is enough to add both. The shades play no part here;
    // the id tells which one was found.
    savePackage(folder, "1.grskn", {buttonSkin("Blue", 10)});
    savePackage(folder, "2.grskn", {buttonSkin("blue", 20)});
    peru::P<CPackages> packages = CPackages::Create();
    packages->LoadDirectory(folder, "*.grskn");
    ASSERT_EQ(packages->GetPackageCount(), 2);
    // A search meets the packages in scan order and takes the first match ignoring case.
    EXPECT_EQ(packages->FindSkin("BLUE")->GetId(), "Blue");
    // Even the exact spelling "blue" gives "Blue" from the first package, so the second skin
    // cannot be reached by its id.
    EXPECT_EQ(packages->FindSkin("blue"), packages->FindSkin("Blue"));
    EXPECT_EQ(errorText([&] { packages->FindSkin("navy"); }), "Could not find skin");

    peru::P<CPackages> none = CPackages::Create();
    // A folder that does not exist raises nothing and is treated like one without packages.
    none->LoadDirectory(wxFileName::DirName(folder.GetFullPath() + "/absent"), "*.grskn");
    EXPECT_EQ(none->GetPackageCount(), 0);
}

TEST(SkinPackages, FilesThatAreNoPackagesGiveEmptyPackagesThatAreStillAdded)
{
    const wxFileName folder = freshFolder("broken");
    // Three ways to be no package: not a zip at all, a zip without package.xml, and a package.xml
    // that breaks off inside a tag.
    writeFile(wxFileName(folder.GetFullPath(), "a.grskn"), "plain text");
    writeZip(wxFileName(folder.GetFullPath(), "b.grskn"), {{"image0.png", pngBytes(solidImage(2, 2, 1, 2, 3))}});
    writeZip(wxFileName(folder.GetFullPath(), "c.grskn"), {{"package.xml", "<project><buttonskin id="}});
    peru::P<CPackages> packages = CPackages::Create();
    packages->LoadDirectory(folder, "*.grskn");
    ASSERT_EQ(packages->GetPackageCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(packages->GetPackage(i)->GetSkinCount(), 0) << i;
}

TEST(SkinPackages, HandWrittenDescriptionsAreReadWhateverTheirRootAndVersion)
{
    const wxFileName folder = freshFolder("handwritten");
    const std::string picture = pngBytes(solidImage(4, 4, 0, 0, 255));
    // The first description has another root name and version and an unknown element between two
    // skins. Both use as little as a skin needs: a tag and an id.
    const char* descriptions[] = {
        R"(<?xml version="1.0" encoding="UTF-8"?>
<skins version="2"><shapeskin id="round"/><palette/><buttonskin id="ok" unique="42"><states>
<normal name="normal"><layers><animation><attachment-bitmap name="image0.png"/></animation></layers></normal>
</states></buttonskin></skins>)",
        R"(<project version="1"><buttonskin id="other"/></project>)",
    };
    // The running number in the file names fixes the scan order, so package 0 below is the first
    // description.
    int n = 0;
    for (const char* description : descriptions)
        writeZip(wxFileName(folder.GetFullPath(), wxString::Format("p%d.grskn", n++)),
                 {{"package.xml", description}, {"image0.png", picture}});
    peru::P<CPackages> packages = CPackages::Create();
    packages->LoadDirectory(folder, "*.grskn");
    ASSERT_EQ(packages->GetPackageCount(), 2);
    const peru::P<CPackage> first = packages->GetPackage(0);
    // Two skins and not three: the palette element is passed over without stopping what follows.
    ASSERT_EQ(first->GetSkinCount(), 2);
    EXPECT_EQ(first->GetSkin(0)->GetKindName(), "shapeskin");
    const peru::P<CSkin> ok = packages->FindSkin("OK");
    EXPECT_EQ(ok->GetUnique(), 42);
    auto* layer = dynamic_cast<CAnimationLayer*>(ok->GetState("normal")->GetLayer(0).get());
    ASSERT_NE(layer, nullptr);
    // The picture is found by its entry name in the zip, and its blue shows that it was decoded
    // and not merely named.
    EXPECT_EQ(pixelOf(&layer->GetBitmap(), 1, 1), wxColour(0, 0, 255));
    EXPECT_TRUE(packages->FindSkin("other"));
}

// A skin's number is its identity in every document that holds it, beside the numbers a store gives elements from
// 10^10 on: one a package gives outside the range a skin is given is replaced, so the document reads back.
TEST(SkinPackages, ASkinNumberOutsideTheRangeOfSkinsIsReplacedAndDocumentsHoldingItReadBack)
{
    skinPackagesEnsureFactory();
    const wxFileName folder = freshFolder("numbers");
    const std::string picture = pngBytes(solidImage(4, 4, 0, 0, 255));
    const struct
    {
        const char* name;
        const char* unique;
        std::int64_t kept; // -1: any number a skin is given
    } cases[] = {
        {"a number of a skin", "42", 42},
        {"the largest number of a skin", "9999999999", 9999999999},
        {"the first number of an element", "10000000000", -1},
        {"far beyond", "922337203685477580", -1},
        {"beyond 64 bits", "99999999999999999999", -1},
        {"negative", "-5", -1},
        {"no number", "first", -1},
        {"empty", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes over the same file.
        const wxFileName file(folder.GetFullPath(), "skins.grskn");
        writeZip(file, {{"package.xml", std::string(R"(<project><buttonskin id="ok" unique=")") + c.unique +
                                            R"("><states><normal name="normal"><layers><animation>)"
                                            R"(<attachment-bitmap name="image0.png"/></animation></layers></normal>)"
                                            R"(</states></buttonskin></project>)"},
                        {"image0.png", picture}});
        const peru::P<CPackage> package = CPackage::Create();
        package->Load(file);
        ASSERT_EQ(package->GetSkinCount(), 1);
        const peru::P<CSkin> skin = package->GetSkin(0);
        // A replaced number is a new one and cannot be foretold, so for -1 only the range below is
        // checked.
        if (c.kept >= 0) {
            EXPECT_EQ(skin->GetUnique(), c.kept);
        }
        EXPECT_GE(skin->GetUnique(), 0);
        EXPECT_LE(skin->GetUnique(), kMaxSkinUnique);

        // A title of the skin's button beside another element, saved and read back as a project holds it.
        peru::P<CGraphicDocument> document = CGraphicDocument::Create();
        // Both buttons hold one skin, so the saved document has to refer to it by its number. A
        // number that clashed with an element's would show up when the document is read.
        document->AddElement(peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicSkinButton(skin))));
        document->AddElement(peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicSkinButton(skin))));
        wxXmlNode root(wxXML_ELEMENT_NODE, "document");
        // Saving and loading use two separate stores, so everything needed must be in the XML
        // itself.
        document->SaveXml(&root, CBase64Resources::Create().get());
        peru::P<CGraphicDocument> loaded = CGraphicDocument::Create();
        EXPECT_EQ(errorText([&] { loaded->LoadXml(&root, CBase64Resources::Create().get()); }), "(nothing raised)");
        ASSERT_EQ(loaded->GetCount(), 2);
        CGraphicSkinButton* first = skinButton(loaded->GetElement(0));
        ASSERT_TRUE(first && first->GetSkin());
        // The layer count shows that the first button got the skin with its content.
        EXPECT_EQ(first->GetSkin()->GetState("normal")->GetLayerCount(), 1);
        EXPECT_EQ(skinButton(loaded->GetElement(1))->GetSkin(), first->GetSkin());
    }
}

// Where a layer sits inside the skin is a share of the room left: margins' factors and alignments from none to all.
TEST(SkinPackages, ALayersSharesOfItsRoomAreReadFromNoneToAll)
{
    const wxFileName folder = freshFolder("shares");
    // Numbers past either end are pulled to the nearest limit: 1e6 reads as 1 and -200 as 0. Text
    // that is no number reads as 0, and so does 1e400, which is too large for a double; it is not
    // taken as 1.
    const struct
    {
        const char* name;
        const char* given;
        double read;
    } cases[] = {
        {"within", "0.25", 0.25},  {"all", "1", 1},         {"far past all", "1e6", 1},
        {"below none", "-200", 0}, {"no number", "far", 0}, {"infinite", "1e400", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string v = c.given;
        // The same value goes into all four factors. The fixed margins stay 2, 3, 4 and 5 and must
        // come through untouched, as they are lengths and not shares.
        const std::string margins = R"(<content-margins left="2" top="3" right="4" bottom="5" left-factor=")" + v +
                                    R"(" top-factor=")" + v + R"(" right-factor=")" + v + R"(" bottom-factor=")" + v +
                                    R"("/>)";
        const wxFileName file(folder.GetFullPath(), "shares.grskn");
        // Content margins are given to a text and an animation layer to show that both kinds read
        // them alike. The state has no name attribute here; its tag is enough.
        writeZip(file,
                 {{"package.xml", R"(<project><shapeskin id="s"><states><normal><layers><text horzalign=")" + v +
                                      R"(" vertalign=")" + v + R"(">)" + margins + R"(</text><animation>)" + margins +
                                      R"(</animation></layers></normal></states></shapeskin></project>)"}});
        const peru::P<CPackage> package = CPackage::Create();
        package->Load(file);
        ASSERT_EQ(package->GetSkinCount(), 1);
        const peru::P<CState> normal = package->GetSkin(0)->GetState("normal");
        ASSERT_EQ(normal->GetLayerCount(), 2);
        for (int i = 0; i < 2; ++i) {
            const CMargins& read = normal->GetLayer(i)->GetContentMargins();
            EXPECT_EQ(read.left, 2);
            EXPECT_EQ(read.bottom, 5);
            // Comparing doubles exactly is fine, because 0, 0.25 and 1 have exact binary forms.
            for (const double factor : {read.leftFactor, read.topFactor, read.rightFactor, read.bottomFactor})
                EXPECT_EQ(factor, c.read);
        }
        EXPECT_EQ(normal->GetLayer(0)->GetHorizontalAlignment(), c.read);
        EXPECT_EQ(normal->GetLayer(0)->GetVerticalAlignment(), c.read);
    }
}

TEST(SkinPackages, SavedPackagesLoadWithTheirSkinsStatesLayersAndPictures)
{
    const wxFileName folder = freshFolder("roundtrip");
    peru::P<CSkin> shape = CShapeSkin::Create("mask");
    peru::P<CAnimationLayer> maskLayer = CAnimationLayer::Create();
    maskLayer->SetBitmap(wxBitmap(solidImage(6, 6, 255, 255, 255), 32));
    shape->GetState("normal")->AddLayer(maskLayer);

    peru::P<CSkin> button = CButtonSkin::Create("menu");
    peru::P<CAnimationLayer> back = CAnimationLayer::Create();
    // This layer has a named picture and no main one, so the named ones must be stored on their
    // own.
    back->SetNamedBitmap("arrow", wxBitmap(solidImage(3, 3, 0, 128, 0), 32));
    back->SetPropertyName("arrow");
    button->GetState("hover")->AddLayer(back);
    peru::P<CTextLayer> label = CTextLayer::Create();
    label->SetFont(wxFont(wxFontInfo(11)));
    label->SetColor(wxColour(1, 2, 3));
    button->GetState("hover")->AddLayer(label);
    peru::P<CCustomLayer> custom = CCustomLayer::Create();
    custom->SetId("picture");
    custom->SetShape(shape);
    button->GetState("normal")->AddLayer(custom);
    // The button comes first, so its custom layer refers to the shape before the shape's own turn
    // in the package comes. Both places have to lead to a complete skin with the same number.
    savePackage(folder, "menu.grskn", {button, shape});

    peru::P<CPackage> loaded = CPackage::Create();
    loaded->Load(wxFileName(folder.GetFullPath(), "menu.grskn"));
    ASSERT_EQ(loaded->GetSkinCount(), 2);
    const peru::P<CSkin> readButton = loaded->FindSkin("menu");
    const peru::P<CSkin> readShape = loaded->FindSkin("mask");
    ASSERT_TRUE(readButton && readShape);
    // Numbers are kept through a package, which lets documents recognise the skin again.
    EXPECT_EQ(readButton->GetUnique(), button->GetUnique());
    EXPECT_EQ(readShape->GetUnique(), shape->GetUnique());
    const peru::P<CState> hover = readButton->GetState("hover");
    ASSERT_EQ(hover->GetLayerCount(), 2);
    auto* readBack = dynamic_cast<CAnimationLayer*>(hover->GetLayer(0).get());
    ASSERT_TRUE(readBack && readBack->GetNamedBitmaps().count("arrow"));
    EXPECT_EQ(pixelOf(&readBack->GetNamedBitmaps().at("arrow"), 1, 1), wxColour(0, 128, 0));
    auto* readLabel = dynamic_cast<CTextLayer*>(hover->GetLayer(1).get());
    ASSERT_NE(readLabel, nullptr);
    EXPECT_EQ(readLabel->GetColor(), wxColour(1, 2, 3));
    auto* readCustom = dynamic_cast<CCustomLayer*>(readButton->GetState("normal")->GetLayer(0).get());
    ASSERT_TRUE(readCustom && readCustom->GetShape());
    EXPECT_EQ(readCustom->GetId(), "picture");
    // Only the numbers are compared here, not whether both are one object.
    EXPECT_EQ(readCustom->GetShape()->GetUnique(), shape->GetUnique());

    // The folder does not exist, so the file cannot be opened, and saving reports that as an
    // exception instead of returning quietly.
    EXPECT_THROW(loaded->Save(wxFileName(folder.GetFullPath() + "/missing/folder", "x.grskn")), wxutil::CWXError);
}

// The entries of a package file, in order.
std::vector<std::pair<wxString, std::string>> packageEntries(const wxFileName& file)
{
    std::vector<std::pair<wxString, std::string>> entries;
    // The zip stream reads from the file stream, so the file stream is declared first and
    // destroyed last.
    wxFileInputStream in(file.GetFullPath());
    wxZipInputStream zip(in, wxConvUTF8);
    while (wxZipEntry* next = zip.GetNextEntry()) {
        // GetNextEntry hands over ownership of the entry and gives null after the last one.
        std::unique_ptr<wxZipEntry> entry(next);
        std::string bytes;
        char chunk[4096];
        // A read may bring less than a full chunk, so only LastRead bytes are appended; zero means
        // the end of this entry.
        while (zip.Read(chunk, sizeof chunk).LastRead() > 0)
            bytes.append(chunk, zip.LastRead());
        entries.emplace_back(entry->GetName(wxPATH_UNIX), bytes);
    }
    return entries;
}

// Packages that unpack large are held to the package limits from their first bytes: each loads in little time and
// memory (measured in a child process), without what is beyond the limits. The program's own packages are far
// within them.
TEST(SkinPackages, PackagesThatUnpackLargeLoadInLittleMemory)
{
    const wxFileName folder = freshFolder("large");
    // A package the program wrote itself serves as the model, so the crafted ones have a valid
    // skin element and the right picture name.
    savePackage(folder, "plain.grskn", {buttonSkin("plain")});
    const std::vector<std::pair<wxString, std::string>> plain =
        packageEntries(wxFileName(folder.GetFullPath(), "plain.grskn"));
    ASSERT_EQ(plain.size(), 2u);
    // The entries may come in either order: the one named package.xml is the description and the
    // other one the picture.
    const std::string description = plain[1].first == "package.xml" ? plain[1].second : plain[0].second;
    const wxString pictureName = plain[1].first == "package.xml" ? plain[0].first : plain[1].first;
    // The skin element, to be repeated.
    const std::size_t open = description.find("<project"), body = description.find('>', open) + 1;
    const std::size_t close = description.rfind("</project>");
    ASSERT_NE(close, std::string::npos);
    const std::string head = description.substr(0, body), skin = description.substr(body, close - body);
    // The copies share one id. A single package accepts that; only CPackages refuses an id it
    // already has.
    const auto repeated = [&](int times) {
        std::string text = head;
        for (int i = 0; i < times; ++i)
            text += skin;
        return text + "</project>";
    };

    std::vector<std::pair<wxString, std::string>> manyEntries{{"package.xml", description},
                                                              {pictureName, plain[0].second}};
    // The loop runs one past the limit, and the two real entries come on top. The fillers are
    // empty, so their number alone is what goes too far.
    for (int i = 0; i <= kMaxArchiveEntries; ++i)
        manyEntries.emplace_back(wxString::Format("filler%d", i), std::string());
    const struct
    {
        const char* name;
        std::vector<std::pair<wxString, std::string>> entries;
        // Zero means that the description is dropped as a whole: the valid skin inside it does not
        // count either. Pictures beyond the limit cost only the pictures, so those ten skins
        // remain.
        int skins;
    } cases[] = {
        // Ten skins whose picture is 6000 x 6000: each 144 MB decoded, beyond what a package may decode at all.
        {"big pictures", {{"package.xml", repeated(10)}, {pictureName, blackPng(6000, 6000, 6)}}, 10},
        // 5 MB of description, and 25,000 elements in 100 KB, from a few kilobytes of package.
        {"long description", {{"package.xml", head + std::string(5000000, ' ') + skin + "</project>"}}, 0},
        {"many elements",
         {{"package.xml", head + skin +
                              [] {
                                  std::string many = "<x>";
                                  for (int i = 0; i < 25000; ++i)
                                      many += "<a/>";
                                  return many + "</x>";
                              }() +
                              "</project>"}},
         0},
        {"entities",
         {{"package.xml", "<!DOCTYPE project [<!ENTITY s \"" + std::string(1000, 's') + "\">]>" + description},
          {pictureName, plain[0].second}},
         0},
        {"many entries", manyEntries, 0},
        {"within", {{"package.xml", repeated(3)}, {pictureName, plain[0].second}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxFileName file(folder.GetFullPath(), "crafted.grskn");
        writeZip(file, c.entries);
        // Loading happens twice: once while measured, where the result is thrown away, and once in
        // this process to look at the package.
        const auto load = [&] {
            peru::P<CPackage> package = CPackage::Create();
            package->Load(file);
            return package;
        };
        const long grown = peakMemoryGrowthKiB([&] { (void)load(); });
        EXPECT_GE(grown, 0);
        // The growth is in KiB, so the limit is 100 MiB. That is less than one of the big pictures
        // takes when decoded, so decoding even one would fail the test.
        EXPECT_LT(grown, 100 * 1024);
        const peru::P<CPackage> package = load();
        ASSERT_EQ(package->GetSkinCount(), c.skins);
        // The last case guards the other side: a package inside the limits must still have its
        // picture.
        if (c.skins > 0 && std::string(c.name) == "within") {
            auto* layer = dynamic_cast<CAnimationLayer*>(package->GetSkin(0)->GetState("normal")->GetLayer(0).get());
            ASSERT_NE(layer, nullptr);
            EXPECT_TRUE(layer->GetBitmap().IsOk());
        }
    }
}

TEST(SkinButton, TheFactoryMakesAnUnskinnedButtonAtTheTopLeft)
{
    skinPackagesEnsureFactory();
    // The name is written with capitals while the element's own type name is "skin-button", so the
    // lookup ignores case.
    const peru::P<CGraphicElement> element = NewInstance("Skin-Button");
    CGraphicSkinButton* button = skinButton(element);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), "SkinButton");
    EXPECT_DOUBLE_EQ(button->GetSize().width, 200);
    EXPECT_DOUBLE_EQ(button->GetSize().height, 40);
    EXPECT_DOUBLE_EQ(button->GetTopLeft().x, 0);
    EXPECT_DOUBLE_EQ(button->GetTopLeft().y, 0);
    EXPECT_FALSE(button->GetSkin());
    EXPECT_EQ(button->GetType(), 15);
    EXPECT_EQ(button->GetCustomTypeName(), "skin-button");
    // Without a skin there is no state to draw, whatever the mode.
    EXPECT_FALSE(button->GetStateFor(0));
    // The property name makes no difference to the text: the button answers with its label.
    EXPECT_EQ(button->GetText("anything"), "SkinButton");
    EXPECT_EQ(button->GetSourceBitmap("anything"), nullptr);
    // The factory gives null for a name that is not its own.
    EXPECT_FALSE(CGraphicElementSkinFactory::Create()->CreateElement("button"));
}

TEST(SkinButton, StatesFollowTheModeAndFlagsUnlessOneIsForced)
{
    peru::P<CGraphicSkinButton> button = peru::adoptPtr(new CGraphicSkinButton(buttonSkin("b")));
    const peru::P<CSkin> skin = button->GetSkin();
    // In mode 6 the flags decide: hot gives "hover", hot and pressed together give "down", and
    // pressed without hot stays "normal". In modes 0 and 2 the flags are ignored, so even hot and
    // pressed together give "normal".
    struct Case
    {
        int mode;
        std::uint32_t flags;
        const char* state;
    } cases[] = {{6, 0, "normal"},
                 {6, kFlagHot, "hover"},
                 {6, kFlagHot | kFlagPressed, "down"},
                 {6, kFlagPressed, "normal"},
                 {0, kFlagHot, "normal"},
                 {2, kFlagHot | kFlagPressed, "normal"}};
    for (const Case& c : cases) {
        // kFlagElement is set along with each case because SetFlags is given the complete set of
        // flags.
        button->SetFlags(kFlagElement | c.flags);
        EXPECT_EQ(button->GetStateFor(c.mode), skin->GetState(c.state)) << c.mode << " " << c.flags;
    }
    // A state set by name wins over mode and flags in all the cases above.
    button->SetStateName("hover_low");
    for (const Case& c : cases) {
        button->SetFlags(kFlagElement | c.flags);
        EXPECT_EQ(button->GetStateFor(c.mode), skin->GetState("hover_low"));
    }
    // A forced name the skin does not have gives null; there is no falling back to "normal".
    button->SetStateName("missing");
    EXPECT_FALSE(button->GetStateFor(6));
    // An empty name lifts the force, and the flags count again.
    button->SetStateName("");
    button->SetFlags(kFlagElement | kFlagHot);
    EXPECT_EQ(button->GetStateFor(6), skin->GetState("hover"));
}

TEST(SkinButton, SharedSkinsAreStoredOnceAndSharedAgainAfterLoading)
{
    skinPackagesEnsureFactory();
    const peru::P<CSkin> skin = buttonSkin("shared");
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    for (int i = 0; i < 2; ++i) {
        peru::P<CGraphicElement> button(peru::adoptPtr(new CGraphicSkinButton(skin)));
        document->AddElement(button);
    }
    // Only the first button gets a picture, to show that it belongs to the button and not to the
    // shared skin.
    skinButton(document->GetElement(0))->SetAttachmentBitmap(wxBitmap(solidImage(3, 2, 9, 9, 9), 32));
    peru::P<CGraphicElement> plain(peru::adoptPtr(new CGraphicSkinButton()));
    document->AddElement(plain);

    wxXmlNode root(wxXML_ELEMENT_NODE, "document");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    document->SaveXml(&root, store.get());
    // Each button with a skin writes a skin child, but only one of these children may carry the
    // states. The other refers to the skin by type and number.
    int skinsWithStates = 0, skinChildren = 0;
    for (wxXmlNode* element = root.GetChildren(); element; element = element->GetNext())
        if (wxXmlNode* child = FindXmlChild(element, "skin")) {
            ++skinChildren;
            EXPECT_EQ(child->GetAttribute("type"), "buttonskin");
            skinsWithStates += FindXmlChild(child, "states") ? 1 : 0;
        }
    EXPECT_EQ(skinChildren, 2) << "a button without skin writes no skin child";
    EXPECT_EQ(skinsWithStates, 1);

    peru::P<CGraphicDocument> loaded = CGraphicDocument::Create();
    loaded->LoadXml(&root, store.get());
    ASSERT_EQ(loaded->GetCount(), 3);
    CGraphicSkinButton* first = skinButton(loaded->GetElement(0));
    CGraphicSkinButton* second = skinButton(loaded->GetElement(1));
    ASSERT_TRUE(first && second && first->GetSkin());
    // The same object, not an equal copy: the second button's element has no states and must find
    // the skin loaded for the first.
    EXPECT_EQ(first->GetSkin(), second->GetSkin());
    EXPECT_EQ(first->GetSkin()->GetUnique(), skin->GetUnique());
    EXPECT_EQ(first->GetAttachmentBitmap().GetWidth(), 3);
    EXPECT_FALSE(second->GetAttachmentBitmap().IsOk());
    EXPECT_FALSE(skinButton(loaded->GetElement(2))->GetSkin());

    // A shape skin is no button skin: the button is left without one.
    for (wxXmlNode* element = root.GetChildren(); element; element = element->GetNext())
        if (wxXmlNode* child = FindXmlChild(element, "skin")) {
            // AddAttribute appends without looking for an attribute of that name, so the old one
            // has to be deleted first.
            child->DeleteAttribute("type");
            child->AddAttribute("type", "shapeskin");
        }
    // The first store has already dealt with this skin as a button skin. A new one starts without
    // it, so the changed type takes effect.
    peru::P<CBase64Resources> reader = CBase64Resources::Create();
    peru::P<CGraphicDocument> shaped = CGraphicDocument::Create();
    shaped->LoadXml(&root, reader.get());
    // Both kinds of reference are covered: the child with the states and the one that only points
    // to it.
    EXPECT_FALSE(skinButton(shaped->GetElement(0))->GetSkin());
    EXPECT_FALSE(skinButton(shaped->GetElement(1))->GetSkin());
}

TEST(SkinButton, ClonesShareTheSkinAndCopyThePicture)
{
    peru::P<CGraphicSkinButton> button = peru::adoptPtr(new CGraphicSkinButton(buttonSkin("c")));
    button->SetAttachmentBitmap(wxBitmap(solidImage(4, 3, 7, 8, 9), 32));
    // The forced state belongs to this one button; the clone below starts with an empty name,
    // while skin, label and picture come along.
    button->SetStateName("down");
    button->SetLabel("Play");
    const peru::P<CGraphicElement> copy = button->Clone();
    CGraphicSkinButton* clone = skinButton(copy);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetSkin(), button->GetSkin());
    EXPECT_EQ(clone->GetStateName(), "");
    EXPECT_EQ(clone->GetLabel(), "Play");
    ASSERT_TRUE(clone->GetAttachmentBitmap().IsOk());
    EXPECT_EQ(pixelOf(&clone->GetAttachmentBitmap(), 1, 1), wxColour(7, 8, 9));
    // Taking the picture away from the original must leave the clone's picture alone.
    button->SetAttachmentBitmap(wxBitmap());
    EXPECT_TRUE(clone->GetAttachmentBitmap().IsOk());
    // Each button has a painter of its own, even where the skin is shared.
    EXPECT_NE(clone->GetPainter(), button->GetPainter());
}
