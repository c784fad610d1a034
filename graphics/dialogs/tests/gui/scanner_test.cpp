// Scanning: the size limit and the conversion of frames without a device, then SANE's test backend through the
// scanner the acquire dialog uses, and a scanner library that is missing.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sane/sane.h>

#include <climits>
#include <cstring>
#include <functional>

#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include "cmake/test_main/test_paths.h"
#include "framework/core/object/services.h"
#include "graphics/dialogs/acquire/sane_frames.h"
#include "graphics/dialogs/acquire/sane_scanner.h"
#include "sane_test_backend.h"

using namespace graphics::components;

namespace {

// Describes one frame as a backend would announce it. The arguments go format, depth, bytes per
// line, pixels per line, lines; a line may be longer than its samples need, and -1 lines means the
// height is not known. A frame counts as the last one unless the caller says otherwise, as the
// passes of a three-pass scan do.
CSaneFrameParameters frameParameters(int format, int depth, int bytesPerLine, int pixelsPerLine, int lines,
                                     bool last = true)
{
    CSaneFrameParameters p;
    p.format = format;
    p.depth = depth;
    p.bytesPerLine = bytesPerLine;
    p.pixelsPerLine = pixelsPerLine;
    p.lines = lines;
    p.lastFrame = last;
    return p;
}

// Writes a picture as text, so that a failed comparison prints its pixels: a blank between the
// pixels of a line, a bar between lines. Two lines of one grey pixel each give "7,7,7 | 9,9,9".
std::string pixels(const wxImage& image)
{
    std::string out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x)
            out += (x   ? " "
                    : y ? " | "
                        : "") +
                   std::to_string(image.GetRed(x, y)) + "," + std::to_string(image.GetGreen(x, y)) + "," +
                   std::to_string(image.GetBlue(x, y));
    }
    return out;
}

// Lays the samples out in the byte order of the machine, which is how SANE delivers 16-bit data.
// On a little-endian machine 0x12ff becomes the bytes ff 12, so the cases that use this hold on
// either kind of machine.
std::vector<std::uint8_t> sixteenBit(std::initializer_list<std::uint16_t> samples)
{
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), std::data(samples), bytes.size());
    return bytes;
}

} // namespace

// Two sizes count against the limit, the bytes the device sends and the bytes of the RGB picture
// made of them, and either is enough to refuse a scan.
TEST(ScannerLimit, AnnouncedBytesAgainstTheLimit)
{
    // The cases close in on 50 MiB, 52,428,800 bytes, from both sides: 8192 pixels * 3 * 2133
    // lines are 52,420,608 and pass, 4096 * 3 * 4267 are 52,432,896 and do not. For 16-bit colour
    // the data decides: 24576 * 2134 are 52,445,184 bytes sent, for a picture of half that. The
    // INT_MAX case multiplies to about 1.4e19, more than a signed 64-bit number holds, and must
    // not wrap round to something small.
    struct Case
    {
        const char* name;
        CSaneFrameParameters parameters;
        bool exceeds;
    } cases[] = {
        // The picture a grey or line-art scan makes has three bytes a pixel: it reaches the limit first.
        {"grey 8 at", frameParameters(SANE_FRAME_GRAY, 8, 8192, 8192, 2133), false},
        {"grey 8 above", frameParameters(SANE_FRAME_GRAY, 8, 8192, 8192, 2134), true},
        {"grey 8, its data at", frameParameters(SANE_FRAME_GRAY, 8, 8192, 8192, 6400), true},
        {"line art at", frameParameters(SANE_FRAME_GRAY, 1, 1024, 8192, 2133), false},
        {"line art above", frameParameters(SANE_FRAME_GRAY, 1, 1024, 8192, 2134), true},
        // 50 MiB sent make a picture of 1.26 GB.
        {"line art, its data at", frameParameters(SANE_FRAME_GRAY, 1, 1024, 8192, 51200), true},
        {"colour 16 at", frameParameters(SANE_FRAME_RGB, 16, 24576, 4096, 2133), false},
        {"colour 16 above", frameParameters(SANE_FRAME_RGB, 16, 24576, 4096, 2134), true},
        {"three-pass at", frameParameters(SANE_FRAME_GREEN, 8, 4096, 4096, 4266, false), false},
        {"three-pass above", frameParameters(SANE_FRAME_RED, 8, 4096, 4096, 4267, false), true},
        {"height unknown", frameParameters(SANE_FRAME_GRAY, 8, 100000, 100000, -1), false},
        {"no overflow", frameParameters(SANE_FRAME_BLUE, 8, INT_MAX, INT_MAX, INT_MAX), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaneExceedsLimit(c.parameters), c.exceeds) << c.name;
    // One pass announces only its own colour, so its 10 * 7 bytes count three times. An unknown
    // height announces 0 bytes, which is why such a scan passes the check before it starts and
    // needs a line limit while it is read.
    EXPECT_EQ(SaneAnnouncedBytes(frameParameters(SANE_FRAME_RED, 8, 10, 10, 7)), 210u);
    EXPECT_EQ(SaneAnnouncedBytes(frameParameters(SANE_FRAME_GRAY, 8, 10, 10, -1)), 0u);
    // Line art sends 2 * 7 = 14 bytes here, yet its picture takes 10 * 7 * 3 = 210.
    EXPECT_EQ(SanePictureBytes(frameParameters(SANE_FRAME_GRAY, 1, 2, 10, 7)), 210u);
    // A hand scanner's reading stops at the lines whose picture fits.
    EXPECT_EQ(SaneMostLines(frameParameters(SANE_FRAME_GRAY, 1, 1024, 8192, -1)), 2133u);
    // Without pixels a line takes no room, and a plain division of the limit by the line's size
    // would divide by zero; the answer is 0 lines.
    EXPECT_EQ(SaneMostLines(frameParameters(SANE_FRAME_GRAY, 1, 1024, 0, -1)), 0u);
}

// The expected texts fix the conversion rules. 16-bit samples keep their high byte, so 0x12ff
// becomes 18 and 0x8000 becomes 128. In one-bit grey a set bit is black, but in one-bit colour it
// is the full channel: the bits 100 010 001 make red, green and blue. Passes are placed by their
// format and not by their order of arrival, as blue comes first here.
TEST(ScannerFrames, EachFormatBecomesRgb)
{
    struct Case
    {
        const char* name;
        std::vector<CSaneFrame> frames;
        const char* expected;
    } cases[] = {
        {"grey 8", {{frameParameters(SANE_FRAME_GRAY, 8, 2, 2, 1), {0, 200}}}, "0,0,0 200,200,200"},
        // Line art: a set bit is black.
        {"grey 1",
         {{frameParameters(SANE_FRAME_GRAY, 1, 1, 3, 2), {0b10100000, 0b01000000}}},
         "0,0,0 255,255,255 0,0,0 | 255,255,255 0,0,0 255,255,255"},
        {"grey 16",
         {{frameParameters(SANE_FRAME_GRAY, 16, 4, 2, 1), sixteenBit({0x12ff, 0xff00})}},
         "18,18,18 255,255,255"},
        // Lines padded beyond their samples.
        {"padded", {{frameParameters(SANE_FRAME_GRAY, 8, 3, 1, 2), {7, 99, 99, 9, 99, 99}}}, "7,7,7 | 9,9,9"},
        {"colour 8", {{frameParameters(SANE_FRAME_RGB, 8, 6, 2, 1), {10, 20, 30, 40, 50, 60}}}, "10,20,30 40,50,60"},
        // Colour bits r g b r g b r g b: red, green, blue.
        {"colour 1",
         {{frameParameters(SANE_FRAME_RGB, 1, 2, 3, 1), {0b10001000, 0b10000000}}},
         "255,0,0 0,255,0 0,0,255"},
        {"colour 16",
         {{frameParameters(SANE_FRAME_RGB, 16, 6, 1, 1), sixteenBit({0x0100, 0x8000, 0xffff})}},
         "1,128,255"},
        {"three-pass",
         {{frameParameters(SANE_FRAME_BLUE, 8, 2, 2, 1, false), {3, 6}},
          {frameParameters(SANE_FRAME_RED, 8, 2, 2, 1, false), {1, 4}},
          {frameParameters(SANE_FRAME_GREEN, 8, 2, 2, 1), {2, 5}}},
         "1,2,3 4,5,6"},
    };
    for (const Case& c : cases) {
        const wxImage image = SaneFramesToImage(c.frames);
        // Stops the case here, because reading pixels from an invalid image is not allowed.
        ASSERT_TRUE(image.IsOk()) << c.name;
        EXPECT_EQ(pixels(image), c.expected) << c.name;
    }
}

// Every case must give an invalid image and not a partly filled one. The byte counts matter most:
// 4 bytes against 4 * 2 announced, or a line of 5 bytes for two RGB pixels that need 6, would
// otherwise have the conversion read past the data or into the next line.
TEST(ScannerFrames, FramesThatMakeNoPictureAreRefused)
{
    // Red, green and blue here would make a valid picture together. The cases below break the set
    // one way at a time: blue left out, green in its place, or a blue three pixels wide beside
    // passes of two.
    const CSaneFrame red{frameParameters(SANE_FRAME_RED, 8, 2, 2, 1, false), {1, 2}};
    const CSaneFrame green{frameParameters(SANE_FRAME_GREEN, 8, 2, 2, 1, false), {1, 2}};
    const CSaneFrame blue{frameParameters(SANE_FRAME_BLUE, 8, 2, 2, 1), {1, 2}};
    const CSaneFrame wideBlue{frameParameters(SANE_FRAME_BLUE, 8, 3, 3, 1), {1, 2, 3}};
    struct Case
    {
        const char* name;
        std::vector<CSaneFrame> frames;
    } cases[] = {
        {"none", {}},
        {"depth 4", {{frameParameters(SANE_FRAME_GRAY, 4, 1, 2, 1), {0}}}},
        {"fewer bytes than announced", {{frameParameters(SANE_FRAME_GRAY, 8, 4, 4, 2), {1, 2, 3, 4}}}},
        {"line shorter than its samples", {{frameParameters(SANE_FRAME_RGB, 8, 5, 2, 1), {1, 2, 3, 4, 5}}}},
        {"no width", {{frameParameters(SANE_FRAME_GRAY, 8, 1, 0, 1), {0}}}},
        {"JPEG frame", {{frameParameters(0x0B, 8, 1, 1, 1), {0}}}},
        {"two passes", {red, green}},
        {"a pass twice", {red, green, green}},
        {"passes of different sizes", {red, green, wideBlue}},
        {"grey and a pass", {{frameParameters(SANE_FRAME_GRAY, 8, 2, 2, 1, false), {1, 2}}, blue}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(SaneFramesToImage(c.frames).IsOk()) << c.name;
}

namespace {

// Counts the pictures delivered and keeps the latest one. A scan of three passes must still count
// once, and a cancelled or refused scan not at all.
class CScanRecorder : public IImageScanner::IListener
{
public:
    void OnImageScanned(wxBitmap* bitmap) override
    {
        ++calls;
        // Takes the pixels during the call, so the recorder never needs the bitmap after it has
        // returned.
        picture = bitmap->ConvertToImage();
    }
    int calls = 0;
    wxImage picture;
};

// Answers the device choice: checks the list, then picks an entry (or cancels with -1).
class CChooseSource : public wxModalDialogHook
{
public:
    // Listens from construction to destruction, so its scope decides which dialogs it answers. The
    // toolkit asks the hook registered last first.
    explicit CChooseSource(int pick) : m_pick(pick) { Register(); }
    ~CChooseSource() override { Unregister(); }
    int shown = 0;
    wxArrayString entries;

protected:
    // Called before a dialog is shown. wxID_NONE lets the dialog, or the next hook, go on as
    // usual; any other value becomes the result of ShowModal() and the dialog never appears.
    int Enter(wxDialog* dialog) override
    {
        auto* choice = dynamic_cast<wxSingleChoiceDialog*>(dialog);
        if (!choice)
            return wxID_NONE;
        // Counted before the answer is chosen, so a cancelled choice counts as shown too.
        ++shown;
        for (wxWindow* child : choice->GetChildren())
            if (auto* list = dynamic_cast<wxListBox*>(child))
                entries = list->GetStrings();
        if (m_pick < 0)
            return wxID_CANCEL;
        // No click on OK ever stores a selection here, so it has to be set on the dialog before OK
        // is answered.
        choice->SetSelection(m_pick);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    int m_pick;
};

// A message box nobody expects fails the case instead of waiting for a click.
class CRefuseMessageBoxes : public wxModalDialogHook
{
public:
    CRefuseMessageBoxes() { Register(); }
    ~CRefuseMessageBoxes() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box)
            return wxID_NONE;
        // The failure is recorded and the box answered with OK, so the scan runs on to its end and
        // the case reports instead of hanging.
        ADD_FAILURE() << "message box: " << box->GetMessage().utf8_string();
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// The default source is static and outlives a scanner, so it is reset on both sides of a case;
// otherwise the device chosen in one case would be scanned in the next. The backend is a member
// because members are built before SetUp(): the configuration folder is in place before a case
// makes its first scanner.
class SaneScanner : public testing::Test
{
protected:
    void SetUp() override { CSaneScanner::SetDefaultSource(""); }
    void TearDown() override { CSaneScanner::SetDefaultSource(""); }

    peru::P<CSaneScanner> makeScanner()
    {
        return peru::adoptPtr(new CSaneScanner(nullptr, CSaneScanner::kSystemLibrary));
    }

    // Writes a default test.conf on construction, so a case that writes none scans 4 x 3 mm in
    // colour.
    sanetest::CSaneTestBackend backend;
    CScanRecorder recorder;
    // Lives as long as the case. A case that expects a box registers its own hook later, which is
    // asked first, so this one never sees that box.
    CRefuseMessageBoxes refuse;
};

} // namespace

// The backend offers two devices, test:0 and test:1. Picking entry 1 and not 0 tells a remembered
// choice from the fallback to the first device.
TEST_F(SaneScanner, ChosenSourceIsRememberedAndScanned)
{
    peru::P<CSaneScanner> scanner = makeScanner();
    ASSERT_TRUE(scanner->IsAvailable());
    {
        CChooseSource choose(1);
        EXPECT_TRUE(scanner->SelectSource());
        EXPECT_EQ(choose.shown, 1);
        ASSERT_EQ(choose.entries.size(), 2u);
        EXPECT_EQ(choose.entries[0], "Noname frontend-tester (test:0)");
    }
    // What is remembered is SANE's device name, not the text of the entry or its index.
    EXPECT_EQ(CSaneScanner::GetDefaultSource(), "test:1");
    EXPECT_TRUE(scanner->RunMessageLoop(nullptr));
    EXPECT_EQ(scanner->GetLastDevice(), "test:1");
    // A cancelled choice keeps the remembered one and answers that there is a default.
    CChooseSource cancel(-1);
    EXPECT_TRUE(scanner->SelectSource());
    EXPECT_EQ(CSaneScanner::GetDefaultSource(), "test:1");
}

TEST_F(SaneScanner, WithoutAChoiceTheFirstDeviceScans)
{
    peru::P<CSaneScanner> scanner = makeScanner();
    EXPECT_TRUE(scanner->RunMessageLoop(nullptr));
    EXPECT_EQ(scanner->GetLastDevice(), "test:0");
}

// The sizes follow from millimetres * dpi / 25.4: 4 x 3 mm at 254 dpi are 40 x 30 pixels, and 110
// x 170 mm at 25 dpi are 108.3 x 167.3, cut to 108 x 167.
TEST_F(SaneScanner, EachModeDeliversOnePictureOfTheBackendsSize)
{
    struct Case
    {
        const char* mode;
        int depth;
        bool threePass;
        bool handScanner;
        bool grey;
        wxSize size;
    } cases[] = {
        {"Color", 8, false, false, false, {40, 30}},
        {"Gray", 8, false, false, true, {40, 30}},
        {"Color", 8, true, false, false, {40, 30}},
        {"Gray", 16, false, false, true, {40, 30}},
        // 110 x 170 mm at 25 dpi.
        {"Color", 8, false, true, false, {108, 167}},
    };
    for (const Case& c : cases) {
        // The mode is left at the backend's default, so a grey picture can only come from
        // SetPreferredMode() below.
        sanetest::TestScan scan;
        scan.depth = c.depth;
        scan.threePass = c.threePass;
        scan.handScanner = c.handScanner;
        scan.resolution = c.handScanner ? 25 : 254;
        // Must come before the scanner is made, as SANE reads the file when it starts. The scanner
        // of the previous round is gone by then, so the library starts anew with these values.
        backend.write(scan);
        // Declared before the scanner and so destroyed after it: the listener outlives the scanner
        // that points to it.
        CScanRecorder seen;
        peru::P<CSaneScanner> scanner = makeScanner();
        scanner->SetPreferredMode(c.mode);
        scanner->SetListener(&seen);
        const std::string name = std::string(c.mode) + " " + std::to_string(c.depth) +
                                 (c.threePass ? " three-pass" : "") + (c.handScanner ? " hand" : "");
        EXPECT_TRUE(scanner->RunMessageLoop(nullptr)) << name;
        ASSERT_EQ(seen.calls, 1) << name;
        EXPECT_EQ(seen.picture.GetSize(), c.size) << name;
        // One pixel with unequal channels proves colour; a grey picture has to be searched to its
        // end.
        bool anyColour = false;
        const unsigned char* rgb = seen.picture.GetData();
        for (int i = 0; i < c.size.x * c.size.y && !anyColour; ++i)
            anyColour = rgb[i * 3] != rgb[i * 3 + 1] || rgb[i * 3 + 1] != rgb[i * 3 + 2];
        EXPECT_EQ(anyColour, !c.grey) << name;
    }
}

// A hand scanner announces no height: its line art, 2.3 MB of data at 800 dpi, would make a 55.6 MB picture. The
// reading stops where the picture reaches the limit, and the user is told.
TEST_F(SaneScanner, AHandScanWhosePictureWouldPassTheLimitIsRefused)
{
    // At 800 dpi the area is about 3464 x 5354 pixels. A line of the picture takes 3464 * 3 =
    // 10,392 bytes, so about 5045 lines fit into 50 MiB and the reading has to stop some 300 lines
    // before the end.
    sanetest::TestScan scan;
    scan.mode = "Gray";
    scan.depth = 1;
    scan.handScanner = true;
    scan.resolution = 800;
    scan.picture = "Solid black";
    backend.write(scan);
    CScanRecorder seen;
    peru::P<CSaneScanner> scanner = makeScanner();
    scanner->SetPreferredMode("Gray");
    scanner->SetListener(&seen);
    // A refused scan still answers true: the run went as it should and the user has been told. The
    // expectation also fails if no box appears.
    wxTEST_DIALOG(EXPECT_TRUE(scanner->RunMessageLoop(nullptr)),
                  wxExpectModal<wxMessageDialog>(wxID_OK).Describe("the box that says why"));
    EXPECT_EQ(seen.calls, 0);
}

// At 254 dpi the area is 2000 x 1000 pixels, 6,000,000 bytes in colour. That is about 92 buffers
// and 18 seconds, so a cancel after 300 ms falls well inside the scan.
TEST_F(SaneScanner, CancelEndsTheScanWithoutAPicture)
{
    sanetest::TestScan scan;
    scan.widthMm = 200;
    scan.heightMm = 100;
    scan.picture = "Solid black";
    // About a hundred buffers of 64 KiB, each after a fifth of a second.
    scan.delay = 200000;
    backend.write(scan);
    peru::P<CSaneScanner> scanner = makeScanner();
    scanner->SetListener(&recorder);
    peru::P<peru::ISignal> cancel;
    peru::createSignal(cancel);
    // Timers go on during the scan.
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { cancel->set(); });
    timer.StartOnce(300);
    // Cancelling is no failure, so the answer is true.
    EXPECT_TRUE(scanner->RunMessageLoop(cancel.get()));
    // Only the timer sets the signal, so this shows that events were handled while the scan ran.
    EXPECT_TRUE(cancel->isSet());
    EXPECT_EQ(recorder.calls, 0);
}

// The first run must leave the scanner ready for another one: the same object scans again without
// being made anew, and each run delivers its own picture.
TEST_F(SaneScanner, TwoRunsOnOneScanner)
{
    peru::P<CSaneScanner> scanner = makeScanner();
    scanner->SetListener(&recorder);
    EXPECT_TRUE(scanner->RunMessageLoop(nullptr));
    EXPECT_TRUE(scanner->RunMessageLoop(nullptr));
    EXPECT_EQ(recorder.calls, 2);
}

// Backends end a frame's reader thread with the read that completes the frame, some by cancelling it wherever it
// is; the last byte waits until the thread has ended on its own.
TEST_F(SaneScanner, TheReadThatCompletesAFrameWaitsForTheBackendsThreadToEnd)
{
    // Loads a backend built for this test in place of the system's library, so the device and its
    // picture come from there and not from test.conf.
    peru::P<CSaneScanner> scanner = peru::adoptPtr(new CSaneScanner(nullptr, lumetta::test::path("LINGERING_SANE")));
    ASSERT_TRUE(scanner->IsAvailable());
    scanner->SetListener(&recorder);
    EXPECT_TRUE(scanner->RunMessageLoop(nullptr));
    ASSERT_EQ(recorder.calls, 1);
    // Four neighbours in the fourth line, each 16 brighter than the one before: a byte lost,
    // repeated or shifted on the way would change the text.
    EXPECT_EQ(pixels(recorder.picture.GetSubImage(wxRect(0, 3, 4, 1))),
              "192,192,192 208,208,208 224,224,224 240,240,240");
    // RTLD_NOLOAD only finds a library that is already loaded, so the counter read below is that
    // of the very copy the scanner used. The scanner must therefore still be alive here. The
    // handle holds a reference of its own, which is closed at the end.
    void* library = ::dlopen(lumetta::test::path("LINGERING_SANE").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const auto endedWhileRunning = reinterpret_cast<int (*)()>(::dlsym(library, "lingering_frames_ended_while_running"));
    ASSERT_NE(endedWhileRunning, nullptr);
    // Not one frame may have been completed while its reader thread was still at work.
    EXPECT_EQ(endedWhileRunning(), 0);
    ::dlclose(library);
}

TEST(ScanManager, MissingLibraryMakesScanningImpossible)
{
    // Checks the wording of the box and then leaves the answer, OK, to the base class. The checks
    // do not end the test, so the box is answered even when its text is wrong.
    class CExpectInformation : public wxExpectModal<wxMessageDialog>
    {
    public:
        CExpectInformation() : wxExpectModal<wxMessageDialog>(wxID_OK) {}

    protected:
        int OnInvoked(wxMessageDialog* dialog) const override
        {
            EXPECT_EQ(dialog->GetMessage(), "Scanner could not be initialized. Scanning not possible.");
            EXPECT_EQ(dialog->GetTitle(), "Information");
            return wxExpectModal<wxMessageDialog>::OnInvoked(dialog);
        }
    };
    // The name is static and has to be set before the scanner is created, which is when the box
    // appears.
    CScanManager::SetLibraryName("libsane-missing.so.1");
    peru::P<IImageScanner> scanner;
    wxTEST_DIALOG(scanner = CScanManager::GetInstance()->CreateScanner(nullptr), CExpectInformation());
    // Set back before the first assertion that can leave the test, so a failure does not carry the
    // missing library over to later cases.
    CScanManager::SetLibraryName("");
    // Even without a library the caller gets a scanner object, one that says it is not available,
    // and not a null pointer.
    ASSERT_TRUE(scanner);
    EXPECT_FALSE(scanner->IsAvailable());
    // Nothing is shown any more.
    CChooseSource choose(0);
    // Both calls answer false at once, unlike a cancelled choice or scan, which answers true.
    EXPECT_FALSE(scanner->SelectSource());
    EXPECT_FALSE(scanner->RunMessageLoop(nullptr));
    EXPECT_EQ(choose.shown, 0);
}
