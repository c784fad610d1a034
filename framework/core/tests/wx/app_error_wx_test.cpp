/*
 * Checks the application's error type: the name for each code, the ownership of its texts and
 * catching it through its interface. An error copies its message as UTF-8 when it is created, and
 * copies of the error have texts of their own, so none depends on the life of its source.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/error/app_error.h"

namespace {

TEST(AppErrorTest, CodeNames)
{
    struct Case
    {
        std::int32_t code;
        const char* name;
    };
    // Codes in the gaps, such as 9, 10 and 16, and those outside the range, such as -1 and 20, all
    // get the name "unknown".
    const std::vector<Case> cases = {
        {0, "FileNotFoundError"}, {1, "MovieEditor_NVXError"},
        {2, "InternalError"},     {3, "MissingPlugin"},
        {4, "MissingResource"},   {5, "AnimationMissing"},
        {6, "AnimationError"},    {7, "XMLError"},
        {8, "FileNotReadable"},   {9, "unknown"},
        {10, "unknown"},          {11, "FreeImageError"},
        {12, "ProjectXmlError"},  {16, "unknown"},
        {18, "AnvilError"},       {19, "CouldNotCreateDirectory"},
        {20, "unknown"},          {-1, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const med::CError error(c.code, wxString("m"));
        EXPECT_EQ(error.getCode(), c.code);
        EXPECT_STREQ(error.getCodeName(), c.name);
        EXPECT_EQ(error.getDetails(), nullptr);
    }
}

TEST(AppErrorTest, MessageIsAnOwnUtf8Copy)
{
    // The text lives on the heap so that it can be changed and destroyed before the message is
    // read. A borrowed pointer would not survive that.
    auto message = std::make_unique<wxString>(wxString::FromUTF8("Datei \xC3\xBC nicht lesbar"));
    const med::CError error(8, *message);
    *message = "changed";
    message.reset();
    EXPECT_STREQ(error.getMessage(), "Datei \xC3\xBC nicht lesbar");

    // Copies own their texts: the original may go first.
    auto original = std::make_unique<med::CError>(7, wxString("broken"));
    const med::CError copy(*original);
    med::CError assigned;
    // An error made without arguments has a null message, not an empty one.
    EXPECT_EQ(assigned.getMessage(), nullptr);
    assigned = *original;
    original.reset();
    EXPECT_STREQ(copy.getMessage(), "broken");
    EXPECT_STREQ(assigned.getCodeName(), "XMLError");
    EXPECT_EQ(assigned.getCode(), 7);
}

TEST(AppErrorTest, ThrownAndCaughtAsTheInterface)
{
    try {
        throw med::CError(19, wxString("no folder"));
    } catch (const med::IError& error) {
        EXPECT_EQ(error.getCode(), 19);
        EXPECT_STREQ(error.getMessage(), "no folder");
    }
}

TEST(AppErrorTest, Utf8CopyIsTerminatedAndFreedByTheCaller)
{
    // The copy is allocated with new[], so its owner must release it with delete[], as this
    // pointer type does.
    std::unique_ptr<char[]> copy(med::toUTF8Copy(wxString::FromUTF8("a\xE2\x82\xAC")));
    EXPECT_STREQ(copy.get(), "a\xE2\x82\xAC");
    std::unique_ptr<char[]> empty(med::toUTF8Copy(wxString()));
    // An empty text still yields an allocated, terminated string and not null.
    EXPECT_STREQ(empty.get(), "");
}

} // namespace
