#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/xml/xml.h>

#include "framework/core/toolkit/file_input.h"
#include "framework/core/toolkit/xml_load.h"

namespace {

// A regular file is read; a FIFO or a device under an XML file's name is refused at once, where an ordinary open of
// the FIFO would wait for a writer for ever (the alarm ends the test program instead).
TEST(FileInput, OnlyRegularFilesAreRead)
{
    const std::string folder =
        (wxFileName::GetTempDir() + wxString::Format("/file_input_%d", int(::getpid()))).utf8_string();
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string xml = folder + "/templates.xml", fifo = folder + "/fifo.xml", zero = folder + "/zero.xml";
    std::FILE* file = std::fopen(xml.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("<root><child/></root>", file);
    std::fclose(file);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);

    ::alarm(30);
    wxXmlDocument document;
    ASSERT_TRUE(peru::loadXmlFileWithinNesting(document, wxString::FromUTF8(xml), 1024));
    EXPECT_EQ(document.GetRoot()->GetName(), "root");
    const std::unique_ptr<wxInputStream> stream = peru::openRegularFileInput(wxString::FromUTF8(xml));
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->IsSeekable());
    EXPECT_EQ(stream->GetLength(), 21);
    for (const std::string& path : {fifo, zero, folder, folder + "/missing.xml"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(peru::openRegularFileInput(wxString::FromUTF8(path)));
        wxXmlDocument refused;
        EXPECT_FALSE(peru::loadXmlFileWithinNesting(refused, wxString::FromUTF8(path), 1024));
    }
    ::alarm(0);
    for (const std::string& path : {xml, fifo, zero})
        ::unlink(path.c_str());
    ::rmdir(folder.c_str());
}

} // namespace
