#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "framework/core/thread/reading_threads.h"
#include "graphics/document/picture_file.h"
#include "graphics/document/picture_preview.h"
#include "graphics/document/toolkit_helpers.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_share_guard.h"
#include "tests/support/window_checks.h"

// The GTK calls the test reads the chooser's preview with (no GTK development headers are installed).
extern "C" {
int gtk_file_chooser_select_filename(void* chooser, const char* name);
char* gtk_file_chooser_get_preview_filename(void* chooser);
void* gtk_file_chooser_get_preview_widget(void* chooser);
int gtk_file_chooser_get_preview_widget_active(void* chooser);
GdkPixbuf* gtk_image_get_pixbuf(void* image);
int gdk_pixbuf_get_width(const GdkPixbuf* pixbuf);
int gdk_pixbuf_get_height(const GdkPixbuf* pixbuf);
int gdk_pixbuf_get_n_channels(const GdkPixbuf* pixbuf);
unsigned char* gdk_pixbuf_get_pixels(const GdkPixbuf* pixbuf);
void g_free(void* memory);
}

namespace {

wxString previewPath(const std::string& name)
{
    return wxFileName::GetTempDir() + "/picture_preview_" + wxString::FromUTF8(name);
}

TEST(PicturePreview, PicturesFitTheSideAndAreDecodedWithinTheBudget)
{
    const struct
    {
        const char* name;
        int width, height;
        int previewWidth, previewHeight;
        long mostKiB; // peak memory growth of the load
    } cases[] = {
        // Decoded at an eighth: the whole picture would take 36 MB.
        {"photo.jpg", 4000, 3000, 128, 96, 16 * 1024},
        {"small.png", 300, 200, 128, 85, 16 * 1024},
        {"tiny.bmp", 40, 30, 40, 30, 16 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString path = previewPath(c.name);
        if (wxFileName(path).GetExt() == "jpg")
            testsupport::writeFlatJpeg(path.utf8_string(), c.width, c.height);
        else
            ASSERT_TRUE(wxImage(c.width, c.height).SaveFile(path));
        wxImage image;
        ASSERT_TRUE(graphics::LoadPicturePreview(path, graphics::kPicturePreviewSide, image));
        EXPECT_EQ(image.GetWidth(), c.previewWidth);
        EXPECT_EQ(image.GetHeight(), c.previewHeight);
        const long grown = testsupport::peakMemoryGrowthKiB([&] {
            wxImage inChild;
            if (!graphics::LoadPicturePreview(path, graphics::kPicturePreviewSide, inChild))
                std::abort();
        });
        EXPECT_GE(grown, 0);
        EXPECT_LT(grown, c.mostKiB);
        wxRemoveFile(path);
    }
    for (const testsupport::CraftedPicture& crafted : testsupport::picturesBeyondThePixelBudget()) {
        SCOPED_TRACE(crafted.name);
        const wxString path = previewPath(crafted.name);
        testsupport::writeBytes(path.utf8_string(), crafted.bytes);
        const long grown = testsupport::peakMemoryGrowthKiB([&] {
            wxImage inChild;
            if (graphics::LoadPicturePreview(path, graphics::kPicturePreviewSide, inChild))
                std::abort();
        });
        EXPECT_GE(grown, 0) << "loaded, or crashed";
        EXPECT_LT(grown, 100 * 1024);
        wxRemoveFile(path);
    }
}

// Selects the file in the shown chooser and waits until the chooser has asked for its preview.
bool previewSelect(void* chooser, const wxString& path)
{
    if (!gtk_file_chooser_select_filename(chooser, path.utf8_str()))
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        graphics::DispatchPendingEvents();
        wxMilliSleep(5);
        char* previewed = gtk_file_chooser_get_preview_filename(chooser);
        const bool there = previewed && wxString::FromUTF8(previewed) == path;
        g_free(previewed);
        if (there) {
            for (int i = 0; i < 20; ++i)
                graphics::DispatchPendingEvents();
            return true;
        }
    }
    return false;
}

// Waits until the reads of the highlighted files have ended and what they found is shown.
bool previewSettled()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peru::readingThreadsUnderWay() > 0 && std::chrono::steady_clock::now() < end) {
        graphics::DispatchPendingEvents();
        wxMilliSleep(5);
    }
    for (int i = 0; i < 20; ++i)
        graphics::DispatchPendingEvents();
    return peru::readingThreadsUnderWay() == 0;
}

// The red of the shown preview's first pixel, or -1 when none shows.
int previewRed(void* chooser)
{
    const GdkPixbuf* shown = gtk_image_get_pixbuf(gtk_file_chooser_get_preview_widget(chooser));
    if (!shown || !gtk_file_chooser_get_preview_widget_active(chooser))
        return -1;
    return gdk_pixbuf_get_pixels(shown)[0];
}

// Through the toolkit's file chooser: a picture shows reduced beside the list; one of 30000 x 30000 pixels in 2.6 MB
// shows nothing and costs no more than a little memory, where the system's loader would decode 2.7 GB; so does a
// GIF of 200 frames of a million pixels; and a FIFO named like a picture shows nothing at once, where an ordinary
// open would wait for ever for something to write to it (the alarm ends the test program instead).
TEST(PicturePreview, TheChooserShowsAPictureAndNothingForOneBeyondTheBudget)
{
    const wxString picture = previewPath("red.png"), vast = previewPath("vast.png");
    const wxString frames = previewPath("frames.png"), fifo = previewPath("fifo.png");
    wxImage red(200, 100);
    red.SetRGB(wxRect(0, 0, 200, 100), 220, 10, 10);
    ASSERT_TRUE(red.SaveFile(picture));
    testsupport::writeBytes(vast.utf8_string(), testsupport::blackPng(30000, 30000, 2));
    testsupport::writeBytes(frames.utf8_string(), testsupport::solidFramesGif(1000, 1000, 200));
    ::unlink(fifo.utf8_str());
    ASSERT_EQ(::mkfifo(fifo.utf8_str(), 0600), 0);

    wxFileDialog dialog(nullptr, "Open", wxFileName::GetTempDir(), wxString(), "*.png", wxFD_OPEN);
    graphics::AddPicturePreview(dialog);
    void* chooser = dialog.GetHandle();
    dialog.Show();
    void* preview = gtk_file_chooser_get_preview_widget(chooser);
    ASSERT_NE(preview, nullptr);

    ASSERT_TRUE(previewSelect(chooser, picture));
    ASSERT_TRUE(previewSettled());
    EXPECT_TRUE(gtk_file_chooser_get_preview_widget_active(chooser));
    const GdkPixbuf* shown = gtk_image_get_pixbuf(preview);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(shown), 128);
    EXPECT_EQ(gdk_pixbuf_get_height(shown), 64);
    ASSERT_GE(gdk_pixbuf_get_n_channels(shown), 3);
    const unsigned char* pixel = gdk_pixbuf_get_pixels(shown);
    EXPECT_EQ(wxColour(pixel[0], pixel[1], pixel[2]), wxColour(220, 10, 10));

    ::alarm(120);
    for (const wxString& refused : {vast, frames, fifo}) {
        SCOPED_TRACE(refused.utf8_string());
        ASSERT_TRUE(previewSelect(chooser, picture));
        ASSERT_TRUE(previewSettled());
        const long before = testsupport::residentPeakKiB(true);
        ASSERT_TRUE(previewSelect(chooser, refused));
        ASSERT_TRUE(previewSettled());
        const long peak = testsupport::residentPeakKiB(false);
        EXPECT_FALSE(gtk_file_chooser_get_preview_widget_active(chooser));
        EXPECT_EQ(gtk_image_get_pixbuf(preview), nullptr);
        ASSERT_GT(before, 0);
        EXPECT_LT(peak - before, 100 * 1024);
    }
    ::alarm(0);

    dialog.Hide();
    for (const wxString& path : {picture, vast, frames, fifo})
        wxRemoveFile(path);
}

// A picture on a share whose reads never return, as a hung network share's: highlighting it leaves the chooser
// answering with nothing shown, the next file highlighted shows, and the held read let go later is dropped; once let
// go, the held picture shows when highlighted again.
TEST(PicturePreview, AHeldReadHoldsNeitherTheChooserNorTheNextPreview)
{
    std::string reason;
    std::unique_ptr<testsupport::CHeldFileSystem> share =
        testsupport::CHeldFileSystem::mount(wxFileName::GetTempDir().utf8_string(), reason);
    if (!share)
        GTEST_SKIP() << reason;
    const auto pngOf = [](unsigned char red) {
        wxImage image(60, 30);
        image.SetRGB(wxRect(0, 0, 60, 30), red, 10, 10);
        wxMemoryOutputStream out;
        EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
        std::string bytes(out.GetLength(), '\0');
        out.CopyTo(bytes.data(), bytes.size());
        return bytes;
    };
    share->addFile("held.png", pngOf(200), true);
    share->addFile("open.png", pngOf(100), false);
    const wxString held = wxString::FromUTF8(share->pathOf("held.png"));
    const wxString open = wxString::FromUTF8(share->pathOf("open.png"));

    wxFileDialog dialog(nullptr, "Open", wxString::FromUTF8(share->folder()), wxString(), "*.png", wxFD_OPEN);
    graphics::AddPicturePreview(dialog);
    void* chooser = dialog.GetHandle();
    dialog.Show();
    {
        // A chooser held by the read fails here instead of hanging: the share lets go by itself.
        const testsupport::CHeldShareGuard guard(*share, std::chrono::seconds(8));
        ASSERT_TRUE(previewSelect(chooser, held));
        EXPECT_TRUE(share->waitForWaitingReads(1, std::chrono::seconds(5)));
        EXPECT_EQ(previewRed(chooser), -1) << "something shows while the read is held";
        ASSERT_TRUE(previewSelect(chooser, open));
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return previewRed(chooser) == 100; }))
            << "the next file highlighted did not show";
        EXPECT_FALSE(guard.released()) << "the chooser waited for the held read";
    }
    share->release();
    ASSERT_TRUE(previewSettled());
    EXPECT_EQ(previewRed(chooser), 100) << "the late read replaced the preview";
    ASSERT_TRUE(previewSelect(chooser, held));
    ASSERT_TRUE(previewSettled());
    EXPECT_EQ(previewRed(chooser), 200);
    dialog.Hide();
}

} // namespace
