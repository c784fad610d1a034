#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/imagtiff.h>
#include <wx/log.h>

#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"
#include "framework/core/toolkit/tiff_messages.h"

namespace {

// The records of the program's log, with their levels.
class CTiffTestLog : public peru::CLogBase
{
public:
    void setLogLevel(std::int32_t) override {}
    std::int32_t getLogLevel() override { return 0; }
    void enterArea(std::int32_t, const peru::String&, const peru::String&, std::int64_t) override {}
    void leaveArea(std::int32_t, const peru::String&, const peru::String&, std::int64_t) override {}
    void write(std::int32_t level, const peru::String&, const peru::String& text, std::int64_t) override
    {
        lines.push_back(std::to_string(level) + " " + text.str());
    }
    std::vector<std::string> lines;
};

// What reaches the toolkit's log, which the program shows in boxes.
class CTiffToolkitLog : public wxLog
{
public:
    std::vector<std::string> messages;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { messages.push_back(text.utf8_string()); }
};

using TiffMessage = void (*)(const char* module, const char* format, ...);

} // namespace

// The TIFF library's notes, as the picture library's TIFF reader makes them, go to the program's log as warnings,
// each text once, and never to the toolkit's log.
TEST(TiffMessages, GoToTheProgramsLogOnceAndNeverToTheToolkit)
{
    const auto warning = reinterpret_cast<TiffMessage>(::dlsym(RTLD_DEFAULT, "TIFFWarning"));
    const auto error = reinterpret_cast<TiffMessage>(::dlsym(RTLD_DEFAULT, "TIFFError"));
    ASSERT_TRUE(warning && error) << "the toolkit brings the TIFF library";
    // The toolkit's TIFF handler takes the messages over when it is made, as at the program's start.
    if (wxImageHandler* tiff = wxImage::FindHandler(wxBITMAP_TYPE_TIFF))
        wxImage::RemoveHandler(tiff->GetName());
    wxImage::AddHandler(new wxTIFFHandler);
    wxutil::routeTiffMessagesToLog();
    // A text of this run only: the log remembers what it was told before.
    static int run = 0;
    const int tag = 0x829a + 16 * ++run;

    CTiffTestLog programLog;
    peru::getLogManager()->addLog(peru::String::null(), &programLog);
    auto* toolkitLog = new CTiffToolkitLog;
    wxLog* before = wxLog::SetActiveTarget(toolkitLog);
    for (int i = 0; i < 3; ++i)
        error("TIFFFieldWithTag", "Internal error, unknown tag 0x%x", tag);
    warning("TIFFReadDirectory", "Unknown field with tag %d encountered", tag);
    wxLog::FlushActive();
    wxLog::SetActiveTarget(before);
    const std::vector<std::string> toolkit = toolkitLog->messages;
    delete toolkitLog;
    peru::getLogManager()->removeLog(peru::String::null(), &programLog);

    EXPECT_EQ(toolkit, std::vector<std::string>{});
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", tag);
    EXPECT_EQ(programLog.lines,
              (std::vector<std::string>{"3 TIFF library error: TIFFFieldWithTag: Internal error, unknown tag 0x" +
                                            std::string(hex),
                                        "3 TIFF library warning: TIFFReadDirectory: Unknown field with tag " +
                                            std::to_string(tag) + " encountered"}));
}
