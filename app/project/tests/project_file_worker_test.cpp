// The load and save workers hand back the result, the failure text or the error on the calling thread.
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/project/files/project_file_reader.h"
#include "app/project/files/project_file_worker.h"
#include "framework/core/error/app_error.h"

namespace {

using peru::P;

// A bad project is reported in two ways: malformed XML comes back as a returned text, while
// well-formed XML whose content the reader does not know is thrown as a CError.
TEST(ProjectFileWorker, ParseAnswersEmptyOrTheFailureTextOrThrows)
{
    const std::string good = "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"T\"/>"
                             "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/></movieeditor>";
    P<med::CSettingsReader> reader = med::CSettingsReader::create(nullptr, false);
    EXPECT_EQ(med::parseProjectOnWorker(reader, wxString::FromUTF8(good)), "");
    EXPECT_EQ(reader->getTitleName(), "T");

    // Each document gets a new reader, so that the title read above cannot reach this case.
    reader = med::CSettingsReader::create(nullptr, false);
    EXPECT_EQ(med::parseProjectOnWorker(reader, "<movieeditor"), "could not read the project xml");

    reader = med::CSettingsReader::create(nullptr, false);
    // The document is well formed, so parsing succeeds and the reader itself stops at the movie
    // element inside tracks; the 2 at the end of the message is this version attribute.
    const std::string unknown = "<movieeditor version=\"2\" slideshow=\"true\"><title/>"
                                "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks><movie/></tracks>"
                                "</movieeditor>";
    try {
        med::parseProjectOnWorker(reader, wxString::FromUTF8(unknown));
        // Reached only when nothing was thrown; without it a silent return would pass the test.
        ADD_FAILURE() << "no error";
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 7);
        EXPECT_STREQ(error.getMessage(),
                     "CSettingsReader::readTracks unknown field \"movie\" in saved file for fileversion 2");
    }
}

TEST(ProjectFileWorker, PrintReturnsTheTextOrRaisesAnError)
{
    EXPECT_EQ(med::printProjectOnWorker([] { return wxString("<movieeditor/>"); }), "<movieeditor/>");
    try {
        // The return type is spelled out because a lambda that only throws would be deduced as
        // void. The text "disk" is lost: any such exception becomes code 16 with a fixed message.
        med::printProjectOnWorker([]() -> wxString { throw std::runtime_error("disk"); });
        ADD_FAILURE() << "no error";
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 16);
        EXPECT_STREQ(error.getMessage(), "unknown exception while saving projectxml");
    }
    try {
        // An error that is already a CError keeps its own code 7 instead of turning into 16.
        med::printProjectOnWorker([]() -> wxString { throw med::CError(7, "bad"); });
        ADD_FAILURE() << "no error";
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 7);
    }
}

} // namespace
