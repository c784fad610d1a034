// Files named by a user or a document that are no regular files: a FIFO under a picture's or a package's name would
// block an ordinary open until something writes to it (for ever, and the window with it), and a device may feed
// without end. Every reader of the document library refuses them at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "graphics/document/animation/animation.h"
#include "graphics/document/free_image_reader.h"
#include "graphics/document/picture_file.h"
#include "graphics/document/skin/skin_packages.h"

namespace {

TEST(FifoAndDeviceFiles, EveryReaderRefusesAFifoOrADeviceAtOnce)
{
    const wxString folder = wxFileName::GetTempDir() + wxString::Format("/fifo_and_device_files_%d", int(::getpid()));
    ASSERT_TRUE(wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL));
    const std::string fifo = (folder + "/fifo").utf8_string(), zero = (folder + "/zero").utf8_string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);

    const struct
    {
        const char* reader;
        std::function<bool(const wxString&)> reads;
    } readers[] = {
        {"picture file",
         [](const wxString& path) {
             wxImage image;
             return graphics::LoadPictureFile(path, image);
         }},
        {"picture preview",
         [](const wxString& path) {
             wxImage image;
             return graphics::LoadPicturePreview(path, 128, image);
         }},
        {"thumbnail reader",
         [](const wxString& path) {
             freeimage::IFreeImageReader* reader = freeimage::CreateFreeImageReader(peru::String(path.utf8_string()));
             bool loaded = true;
             try {
                 reader->Load();
             } catch (const freeimage::CError&) {
                 loaded = false;
             }
             reader->Release();
             return loaded;
         }},
        {"zip animation",
         [](const wxString& path) { return graphics::animation::CAnimation::Create()->LoadFromZip(wxFileName(path)); }},
        {"GIF animation",
         [](const wxString& path) {
             return graphics::animation::CGIFAnimation::Create()->DecodeFrames(wxFileName(path));
         }},
        {"skin package",
         [](const wxString& path) {
             const peru::P<graphics::skin::CPackage> package = graphics::skin::CPackage::Create();
             package->Load(wxFileName(path));
             return package->GetSkinCount() > 0;
         }},
    };
    // An open that waits ends the test program here instead of hanging it.
    ::alarm(60);
    for (const auto& r : readers)
        for (const std::string& path : {fifo, zero}) {
            SCOPED_TRACE(std::string(r.reader) + " of " + path);
            EXPECT_FALSE(r.reads(wxString::FromUTF8(path)));
        }
    ::alarm(0);
    ::unlink(fifo.c_str());
    ::unlink(zero.c_str());
    wxFileName::Rmdir(folder);
}

} // namespace
