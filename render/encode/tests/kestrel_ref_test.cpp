// The render engine's object holder gives each reference back exactly once, whichever way the holders are copied,
// moved, shared and reset.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "render/encode/kestrel_ref.h"

using mge::kestrel::TKestrelRef;

namespace {

// An engine message that counts its references and records its end.
class CountedMessage final : public kestrel::IMessage
{
public:
    explicit CountedMessage(int& ended) : m_ended(ended) {}
    void addRef() noexcept override { ++m_count; }
    void release() noexcept override
    {
        // The end is counted before the delete, because m_ended is a member and must not be
        // touched afterwards. The counter itself belongs to the test and outlives the message.
        if (--m_count == 0) {
            ++m_ended;
            delete this;
        }
    }
    std::int32_t kind() const noexcept override { return 1; }
    int count() const { return m_count; }

private:
    // The creator owns the first reference, so a holder built from a new message takes it over
    // without addRef.
    int m_count = 1;
    int& m_ended;
};

TEST(KestrelRef, CopiesShareTheObjectAndTheLastHolderGivesItBackOnce)
{
    int ended = 0;
    {
        auto* message = new CountedMessage(ended);
        TKestrelRef<kestrel::IMessage> first(message);
        {
            const TKestrelRef<kestrel::IMessage> copy = first;
            EXPECT_EQ(message->count(), 2);
            // The vector is filled with three copies of the holder: 2 + 3 = 5 references.
            std::vector<TKestrelRef<kestrel::IMessage>> many(3, first);
            EXPECT_EQ(message->count(), 5);
        }
        // The copy and the three vector elements are gone, so the count drops by four to 1.
        EXPECT_EQ(message->count(), 1);
        TKestrelRef<kestrel::IMessage> moved(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(moved.get(), message);
        // Assigning a holder onto itself keeps its reference.
        TKestrelRef<kestrel::IMessage>& same = moved;
        moved = same;
        EXPECT_EQ(message->count(), 1);
        EXPECT_EQ(ended, 0);
    }
    EXPECT_EQ(ended, 1);
}

TEST(KestrelRef, ShareTakesAReferenceOfItsOwnAndResetAndReleaseHandTheOldOneOn)
{
    int firstEnded = 0;
    int secondEnded = 0;
    auto* borrowed = new CountedMessage(firstEnded);
    {
        TKestrelRef<kestrel::IMessage> holder = TKestrelRef<kestrel::IMessage>::share(borrowed);
        EXPECT_EQ(borrowed->count(), 2);
        // The holder drops its reference to the borrowed message, 2 to 1, and takes over the first
        // reference of the new one.
        holder.reset(new CountedMessage(secondEnded));
        EXPECT_EQ(borrowed->count(), 1);
        // release empties the holder without lowering the count, so the caller now owes the
        // engine's release.
        kestrel::IMessage* handedOn = holder.release();
        EXPECT_FALSE(holder);
        EXPECT_EQ(secondEnded, 0);
        handedOn->release();
        EXPECT_EQ(secondEnded, 1);
        EXPECT_FALSE(TKestrelRef<kestrel::IMessage>::share(nullptr));
    }
    // The test's own reference outlived the holder, so the message ends only with the explicit
    // release below.
    EXPECT_EQ(firstEnded, 0);
    borrowed->release();
    EXPECT_EQ(firstEnded, 1);
}

} // namespace
