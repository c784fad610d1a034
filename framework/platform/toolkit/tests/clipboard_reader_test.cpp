// The clipboard read off the window's thread, from another program that owns it (tests/support/clipboard_owner.h):
// the format the reader prefers among those offered, no more of it than the reader takes however much the owner
// holds, and an end at the time limit or at a stop when the owner never answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cmake/test_main/test_paths.h"
#include "framework/platform/toolkit/clipboard_reader.h"
#include "tests/support/clipboard_owner.h"

using peru::win32::ClipboardContent;
using peru::win32::ClipboardFormat;
using peru::win32::readClipboard;
using Outcome = ClipboardContent::Outcome;

namespace {

class ClipboardReader : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(owner.isReady()); }

    ClipboardContent read(const std::vector<ClipboardFormat>& formats, int limitMs = 10000)
    {
        const std::atomic<bool> stop{false};
        return readClipboard(peru::win32::toolkitDisplayName(), formats, std::chrono::milliseconds(limitMs), stop);
    }
    static std::string text(const ClipboardContent& content)
    {
        return std::string(content.bytes.begin(), content.bytes.end());
    }

    testsupport::CClipboardOwner owner{lumetta::test::path("CLIPBOARD_OWNER")};
};

TEST_F(ClipboardReader, TakesTheFirstFormatItWantsThatTheOwnerOffers)
{
    ASSERT_TRUE(owner.offer({{"UTF8_STRING", "plain words"}, {"wxRichText", "<richtext/>"}}));
    struct Case
    {
        const char* name;
        std::vector<ClipboardFormat> wanted;
        Outcome outcome;
        const char* format;
        const char* bytes;
    };
    const Case cases[] = {
        {"the rich text first",
         {{"wxRichText", 100}, {"UTF8_STRING", 100}},
         Outcome::read,
         "wxRichText",
         "<richtext/>"},
        {"a format not offered passed over",
         {{"image/png", 100}, {"UTF8_STRING", 100}},
         Outcome::read,
         "UTF8_STRING",
         "plain words"},
        {"none of them offered", {{"image/png", 100}, {"STRING", 100}}, Outcome::none, "", ""},
        {"more than the reader takes", {{"UTF8_STRING", 5}}, Outcome::tooLarge, "UTF8_STRING", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipboardContent content = read(c.wanted);
        EXPECT_EQ(content.outcome, c.outcome);
        EXPECT_EQ(content.format, c.format);
        EXPECT_EQ(text(content), c.bytes);
    }

    ASSERT_TRUE(owner.release());
    EXPECT_EQ(read({{"UTF8_STRING", 100}}).outcome, Outcome::none) << "nobody owns the clipboard";
}

// One conversation asks the owner once what it offers, then for each format a paste wants of it: a picture and a
// text, and a format not offered without asking. Once the owner stops answering, every further read ends at once.
TEST_F(ClipboardReader, OneConversationAsksOnceForWhatIsOfferedAndThenForEachFormatWanted)
{
    ASSERT_TRUE(owner.offer({{"UTF8_STRING", "plain words"}, {"image/png", "picture bytes"}}));
    const long askedBefore = owner.answeredRequests();
    const std::atomic<bool> stop{false};
    peru::win32::CClipboardReader reader(peru::win32::toolkitDisplayName(), std::chrono::seconds(10), stop);
    std::vector<std::string> names;
    EXPECT_EQ(reader.offered(names, 100), Outcome::read);
    EXPECT_EQ(names, (std::vector<std::string>{"TARGETS", "UTF8_STRING", "image/png"}));
    EXPECT_EQ(reader.offered(names, 2), Outcome::read);
    EXPECT_EQ(names.size(), 2u) << "no more names than asked for";
    EXPECT_EQ(reader.read({{"wxRichText", 100}}).outcome, Outcome::none);
    EXPECT_EQ(text(reader.read({{"image/png", 100}})), "picture bytes");
    EXPECT_EQ(text(reader.read({{"UTF8_STRING", 100}})), "plain words");
    EXPECT_EQ(owner.answeredRequests() - askedBefore, 3) << "what it offers once, then the two formats";

    ASSERT_TRUE(owner.takeSilently());
    peru::win32::CClipboardReader silent(peru::win32::toolkitDisplayName(), std::chrono::milliseconds(300), stop);
    EXPECT_EQ(silent.read({{"UTF8_STRING", 100}}).outcome, Outcome::noAnswer);
    EXPECT_EQ(silent.offered(names, 100), Outcome::noAnswer);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(silent.read({{"image/png", 100}}).outcome, Outcome::noAnswer);
}

// A text larger than the owner sends at once comes in parts; the reader takes the parts it wants and no more, so an
// owner holding 32 MB sends little more than the reader's bound.
TEST_F(ClipboardReader, TakesALargeTextInPartsAndNoMoreThanItsBound)
{
    const std::size_t megabyte = 1 << 20;
    ASSERT_TRUE(owner.offerHuge("UTF8_STRING", megabyte));
    const ClipboardContent whole = read({{"UTF8_STRING", 2 * megabyte}});
    EXPECT_EQ(whole.outcome, Outcome::read);
    ASSERT_EQ(whole.bytes.size(), megabyte);
    EXPECT_EQ(text(whole).substr(0, 20), "The quick brown fox ");

    struct Case
    {
        const char* name;
        std::size_t held;
        std::size_t bound;
    };
    const Case cases[] = {
        {"a bound within the first part", 32 * megabyte, 1000},
        {"a bound some parts in", 32 * megabyte, 300 * 1024 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(owner.offerHuge("UTF8_STRING", c.held));
        const long long sentBefore = owner.sentBytes();
        const ClipboardContent cut = read({{"UTF8_STRING", c.bound}});
        EXPECT_EQ(cut.outcome, Outcome::tooLarge);
        ASSERT_EQ(cut.bytes.size(), c.bound);
        EXPECT_EQ(text(cut), text(whole).substr(0, c.bound));
        // The owner sends a part ahead of the reader at most.
        EXPECT_LE(owner.sentBytes() - sentBefore, static_cast<long long>(c.bound + 2 * 64 * 1024));
    }
}

TEST_F(ClipboardReader, AnOwnerThatNeverAnswersEndsTheReadAtItsLimitOrAtAStop)
{
    ASSERT_TRUE(owner.takeSilently());
    EXPECT_EQ(read({{"UTF8_STRING", 100}}, 300).outcome, Outcome::noAnswer);

    // A limit far beyond the test's patience: only the stop ends it.
    std::atomic<bool> stop{false};
    ClipboardContent content;
    std::thread reader([&] {
        content = readClipboard(peru::win32::toolkitDisplayName(), {{"UTF8_STRING", 100}}, std::chrono::hours(1), stop);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    reader.join();
    EXPECT_EQ(content.outcome, Outcome::stopped);
    EXPECT_TRUE(content.bytes.empty());
}

TEST_F(ClipboardReader, ADisplayThatCannotBeReachedFailsTheRead)
{
    const std::atomic<bool> stop{false};
    EXPECT_EQ(readClipboard(":4711", {{"UTF8_STRING", 100}}, std::chrono::seconds(5), stop).outcome, Outcome::failed);
}

} // namespace
