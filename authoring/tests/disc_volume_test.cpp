/*
 * Checks a volume tree of folders and files through its XML form and through its tree operations.
 * A test builds items, prints them as text under a "volume" element, parses that text and reads it
 * into a new tree; printing the result again must give the same text. The remaining tests cover
 * how add, remove, clear and assign treat the children and their parent pointers. The tree holds
 * its children by reference, while a child points back to its parent with a plain pointer, so both
 * sides are checked after a change.
 */
#include <gtest/gtest.h>

#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "authoring/data/disc_volume.h"
#include "framework/core/error/error.h"

using namespace authed::data;

namespace {

wxString volumeTestPrint(const CVolumeItem& item)
{
    wxXmlDocument document;
    document.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "volume"));
    item.write(document.GetRoot());
    wxStringOutputStream out;
    document.Save(out, wxXML_NO_INDENTATION);
    const wxString text = out.GetString();
    // Save puts the XML declaration before the root element. Cutting at "<volume" drops it, so
    // expected texts can start with the element itself; the line break after the element stays.
    return text.Mid(text.Find("<volume"));
}

wxXmlDocument volumeTestParse(const wxString& text)
{
    wxStringInputStream in(text);
    wxXmlDocument document;
    // A failed parse is recorded with the text that caused it but does not stop the test, because
    // EXPECT is not fatal and this function has to return a document.
    EXPECT_TRUE(document.Load(in)) << text;
    return document;
}

peru::P<CVolumeFile> volumeTestFile(const wxString& name, std::int64_t size, const wxString& origin = wxString())
{
    peru::P<CVolumeFile> file = CVolumeFile::create();
    file->setName(name);
    file->setSize(size);
    if (!origin.empty())
        file->setOrigin(wxFileName(origin));
    return file;
}

TEST(DiscVolume, EmptyRootWritesOnlyItsName)
{
    EXPECT_EQ(volumeTestPrint(*CVolume::create()), "<volume name=\"Root\"/>\n");
}

TEST(DiscVolume, TreeRoundTripsWithLargeSizes)
{
    peru::P<CVolume> root = CVolume::create();
    peru::P<CVolumeFolder> videos = CVolumeFolder::create("VIDEO", wxFileName::DirName("/home/me/videos"));
    // 5000000000 lies above the 32-bit limit of 4294967295, so a size that passed through a 32-bit
    // integer on its way to the text or back would show here.
    videos->add(volumeTestFile("big.vob", 5000000000LL, "/home/me/videos/big.vob"));
    peru::P<CVolumeFolder> inner = CVolumeFolder::create("extra", wxFileName());
    inner->add(volumeTestFile("notes.txt", 12));
    videos->add(inner);
    root->add(videos);

    const wxString text = volumeTestPrint(*root);
    EXPECT_NE(text.Find("size=\"5000000000\""), wxNOT_FOUND) << text;
    // Empty origins are not written.
    EXPECT_EQ(text.Find("<folder name=\"extra\" origin"), wxNOT_FOUND) << text;
    EXPECT_EQ(text.Find("<file name=\"notes.txt\" origin"), wxNOT_FOUND) << text;

    wxXmlDocument document = volumeTestParse(text);
    peru::P<CVolume> back = CVolume::create();
    back->read(document.GetRoot());
    EXPECT_EQ(volumeTestPrint(*back), text);

    ASSERT_EQ(back->getChildren().size(), 1u);
    auto* folder = peru::interfaceCast<CVolumeFolder>(back->getChildren()[0].get());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->getParent(), back.get());
    EXPECT_EQ(folder->getOrigin().GetPath(), "/home/me/videos");
    // The origin has to come back as a directory name. Read as a file name, "videos" would move
    // from the path to the full name.
    EXPECT_TRUE(folder->getOrigin().GetFullName().empty());
    ASSERT_EQ(folder->getChildren().size(), 2u);
    auto* big = peru::interfaceCast<CVolumeFile>(folder->getChildren()[0].get());
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->getSize(), 5000000000LL);
    EXPECT_EQ(big->getOrigin().GetFullPath(), "/home/me/videos/big.vob");
    EXPECT_EQ(big->getParent(), folder);
}

TEST(DiscVolume, ReadsFolderAndFileChildrenInAnyCaseAndSkipsOthers)
{
    wxXmlDocument document = volumeTestParse(
        "<volume name=\"disc\"><FOLDER name=\"a\"/><dir name=\"x\"/><File name=\"b\" size=\"7\"/></volume>");
    // The folder starts with one child, so the count of three below shows that read appends "a"
    // and "b" after it and drops the "dir" node.
    peru::P<CVolumeFolder> folder = CVolumeFolder::create();
    folder->add(volumeTestFile("already", 1));
    folder->read(document.GetRoot());

    EXPECT_EQ(folder->getName(), "disc");
    ASSERT_EQ(folder->getChildren().size(), 3u);
    EXPECT_EQ(folder->getChildren()[0]->getName(), "already");
    EXPECT_TRUE(folder->getChildren()[1]->isFolder());
    EXPECT_EQ(folder->getChildren()[1]->getName(), "a");
    EXPECT_FALSE(folder->getChildren()[2]->isFolder());
    EXPECT_EQ(peru::interfaceCast<CVolumeFile>(folder->getChildren()[2].get())->getSize(), 7);
}

TEST(DiscVolume, AddAndRemoveSetTheParent)
{
    peru::P<CVolumeFolder> folder = CVolumeFolder::create();
    peru::P<CVolumeFile> file = volumeTestFile("f", 1);
    peru::P<CVolumeFile> stranger = volumeTestFile("g", 1);
    folder->add(file);
    EXPECT_EQ(file->getParent(), folder.get());
    // Removing an item that is not a child must leave the list as it is.
    folder->remove(stranger.get());
    EXPECT_EQ(folder->getChildren().size(), 1u);
    folder->remove(file.get());
    EXPECT_EQ(file->getParent(), nullptr);
    EXPECT_TRUE(folder->getChildren().empty());

    folder->add(file);
    folder->clear();
    EXPECT_EQ(file->getParent(), nullptr);
    EXPECT_TRUE(folder->getChildren().empty());
}

TEST(DiscVolume, AssignCopiesDeeplyAndAppends)
{
    peru::P<CVolumeFolder> source = CVolumeFolder::create("src", wxFileName::DirName("/data"));
    peru::P<CVolumeFolder> sub = CVolumeFolder::create("sub", wxFileName());
    sub->add(volumeTestFile("deep", 3000000000LL));
    source->add(sub);
    source->add(volumeTestFile("top", 1));

    peru::P<CVolumeFolder> copy = CVolumeFolder::create();
    copy->assign(*source);
    // The second assign appends again: two children per call give four, so index 2 is the "sub"
    // made by the second call.
    copy->assign(*source);
    EXPECT_EQ(copy->getName(), "src");
    EXPECT_EQ(copy->getOrigin().GetPath(), "/data");
    ASSERT_EQ(copy->getChildren().size(), 4u);
    auto* copiedSub = peru::interfaceCast<CVolumeFolder>(copy->getChildren()[2].get());
    ASSERT_NE(copiedSub, nullptr);
    EXPECT_NE(copiedSub, sub.get());
    EXPECT_EQ(copiedSub->getParent(), copy.get());
    ASSERT_EQ(copiedSub->getChildren().size(), 1u);
    EXPECT_NE(copiedSub->getChildren()[0].get(), sub->getChildren()[0].get());
    EXPECT_EQ(peru::interfaceCast<CVolumeFile>(copiedSub->getChildren()[0].get())->getSize(), 3000000000LL);
    // The source must keep its own children; moving them instead of copying would have changed
    // this parent.
    EXPECT_EQ(sub->getChildren()[0]->getParent(), sub.get());
}

TEST(DiscVolume, AssignAcrossKindsRaisesTheCastError)
{
    peru::P<CVolumeFolder> folder = CVolumeFolder::create();
    peru::P<CVolumeFile> file = volumeTestFile("f", 1);
    EXPECT_THROW(folder->assign(*file), peru::CCastError);
    EXPECT_THROW(file->assign(*folder), peru::CCastError);
}

} // namespace
