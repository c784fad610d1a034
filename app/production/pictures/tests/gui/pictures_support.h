/*
 * Gives the picture tests a fixed environment and tolerant checks on pixels. The suite setup fills
 * the folder, points the application at it and installs a query that answers with a fake display,
 * so frame sizes don't depend on a running engine. The teardown removes that query again. The
 * static helpers produce image files and track items, and the free functions compare colours and
 * alpha.
 */
#pragma once
// The setting of the picture tests: a program folder of their own whose skin holds a flat grey
// background template and the buttons' icons, a preview frame 640 wide at 16:9, and solid JPEGs.
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/filefn.h>

#include <wx/filename.h>
#include <wx/image.h>

#include "app/production/pictures/track_item_pictures.h"
#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "engine/include/kestrel_abi.h"
#include "render/enginelink/kestrel_handler.h"

namespace picturestest {

// Reference counted like a real engine object: it deletes itself on the last release, and the
// private destructor keeps it off the stack.
class CFakeDisplayInfo final : public kestrel::IDisplayInfo
{
public:
    explicit CFakeDisplayInfo(int32_t width = 640, int32_t height = 360, double aspect = 16.0 / 9.0)
        : m_width(width), m_height(height), m_aspect(aspect)
    {}
    void addRef() noexcept override { ++m_refs; }
    void release() noexcept override
    {
        if (--m_refs == 0)
            delete this;
    }
    int32_t outputWidth() const noexcept override { return m_width; }
    int32_t outputHeight() const noexcept override { return m_height; }
    double frameRate() const noexcept override { return 25; }
    double aspectRatio() const noexcept override { return m_aspect; }

private:
    ~CFakeDisplayInfo() = default; // only through release()
    // Starts at 1 for whoever creates it, so a new object needs no addRef before it is handed
    // over.
    int m_refs = 1;
    int32_t m_width, m_height;
    double m_aspect;
};

// Passed as a plain function pointer to setDisplayInfoQuery; each call makes a new object, so no
// state carries over between queries.
inline peru::P<med::CKestrelHandlerDisplaySystemInfo> fakeDisplayInfo()
{
    return peru::adoptPtr(new med::CKestrelHandlerDisplaySystemInfo(new CFakeDisplayInfo));
}

// A fixed path, so suites and repeated runs share the folder and overwrite each other's files of
// the same name.
inline wxString folder()
{
    return wxFileName::GetTempDir() + wxT("/pictures-program");
}

// The template's grey: tinting gives the colour times 255 / 256.
constexpr unsigned char kTemplateGrey = 255;

class PicturesTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const wxString root = folder();
        // wxPATH_MKDIR_FULL creates missing parents and accepts folders left from an earlier run.
        // The skin folder must exist before the template and icons are saved into it.
        for (const char* sub : {"skins/default", "animations", "profile", "filter", "lang", "themes", "pictures"})
            wxFileName::Mkdir(root + wxT("/") + wxString::FromUTF8(sub), 0700, wxPATH_MKDIR_FULL);
        med::getMovieEditorApp()->formFolders(wxFileName::DirName(root));
        wxImage gradient(64, 36);
        gradient.SetRGB(wxRect(0, 0, 64, 36), kTemplateGrey, kTemplateGrey, kTemplateGrey);
        ASSERT_TRUE(gradient.SaveFile(root + wxT("/skins/default/gradient.png"), wxBITMAP_TYPE_PNG));
        // These are the icon names that createNewElementButtons asks the skin manager for, so both
        // lists must stay in step.
        for (const char* icon : {"TextButton.png", "Imagebutton.png", "Shapebutton.png"})
            ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(lumetta::test::path("LUMETTA_BUILD_SKIN")) + wxT("/") + icon,
                                   root + wxT("/skins/default/") + icon));
        // The query is global to the program, which is why the teardown has to reset it for other
        // suites.
        med::setDisplayInfoQuery(&fakeDisplayInfo);
    }
    static void TearDownTestSuite() { med::setDisplayInfoQuery(nullptr); }

    // A solid JPEG of the colour.
    static wxString jpeg(const char* name, int width, int height, const wxColour& colour)
    {
        wxImage image(width, height);
        image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
        const wxString path = folder() + wxT("/pictures/") + wxString::FromUTF8(name) + wxT(".jpg");
        // An EXPECT, because GoogleTest's ASSERT macros work only in functions that return void.
        EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_JPEG));
        return path;
    }

    // Sets only the file and the times; the other fields stay as create leaves them. By default
    // the item lasts 4 seconds.
    static peru::P<med::CTrackItemPictureFields> pictureItem(const wxString& file, double start = 0, double end = 4)
    {
        auto item = med::CTrackItemPictureFields::create(med::CTrackItemPictureFields::Kind::picture);
        item->pictureFile = file;
        item->start = start;
        item->end = end;
        return item;
    }
};

// JPEG and scaling leave a little noise on solid colours.
inline bool near(int a, int b, int tolerance = 6)
{
    // The tolerance is inclusive: with 6, a value of 134 still matches 128 but 135 does not.
    return std::abs(a - b) <= tolerance;
}

// Returns an AssertionResult instead of a bool, so that a failed EXPECT_TRUE shows the position
// and the actual colour. Each channel has to be within the tolerance by itself.
inline ::testing::AssertionResult colourNear(const wxImage& image, int x, int y, int r, int g, int b, int tolerance = 6)
{
    const int ir = image.GetRed(x, y), ig = image.GetGreen(x, y), ib = image.GetBlue(x, y);
    if (near(ir, r, tolerance) && near(ig, g, tolerance) && near(ib, b, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << ir << "," << ig << "," << ib
                                         << ", expected " << r << "," << g << "," << b;
}

inline int alphaAt(const wxImage& image, int x, int y)
{
    // wxImage::GetAlpha may only be called on an image with an alpha channel; without one each
    // pixel counts as opaque.
    return image.HasAlpha() ? image.GetAlpha(x, y) : 255;
}

} // namespace picturestest
