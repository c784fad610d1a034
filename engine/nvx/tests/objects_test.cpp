// Objects of the media-graph library: tables, values, data, lists, reference counts, errors and logs.
#include "engine/include/nvx.h"

#include <gtest/gtest.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <string>
#include <thread>

namespace {

// Gives each test a fresh context, so the last error and the log hold only what that test caused.
// The context is destroyed after the test body, which must have released its own objects by then.
class NvxObjects : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(nvx_create(&ctx), 1); }
    void TearDown() override { nvx_destroy(ctx); }

    // The text is copied into a std::string before the release, because the characters belong to
    // the library's string object. The log handle is a reference of its own and is released as
    // well.
    std::string logText()
    {
        NVXLog log = nvx_getLog(ctx);
        NVXString text = nvx_logGetText(log);
        std::string s = nvx_stringGetValue(text);
        nvx_release(text);
        nvx_release(log);
        return s;
    }
    std::string lastError()
    {
        NVXString e = nvx_getLastError(ctx);
        std::string s = nvx_stringGetValue(e);
        nvx_release(e);
        return s;
    }

    NVXContext ctx = nullptr;
};

} // namespace

TEST_F(NvxObjects, TableRoundTripsWithConversions)
{
    NVXTable t = nvx_newTable(ctx);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(nvx_tableSetInt(t, "width", 1280), 1);
    ASSERT_EQ(nvx_tableSetDouble(t, "presentationtime", 2.75), 1);
    ASSERT_EQ(nvx_tableSetFract(t, "framerate", 0, 30000, 1001), 1);
    ASSERT_EQ(nvx_tableSetString(t, "format", "yuv420p"), 1);

    struct Case
    {
        const char* key;
        int64_t asInt;
        double asDouble;
        int64_t whole, num, den;
    };
    // Reading as an integer cuts off the fraction: 2.75 gives 2 and 30000/1001, about 29.97, gives
    // 29. As a fraction, a double comes back with whole part 0 and everything in the numerator, so
    // 2.75 is 11/4 and not 2 3/4; an integer sits in the whole part with 0/1 beside it.
    const Case cases[] = {
        {"width", 1280, 1280.0, 1280, 0, 1},
        {"presentationtime", 2, 2.75, 0, 11, 4},
        {"framerate", 29, 30000.0 / 1001.0, 0, 30000, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Starting at -1, which no case expects, shows that each getter really wrote its outputs.
        int64_t i = -1, w = -1, n = -1, d = -1;
        double x = -1;
        EXPECT_EQ(nvx_tableGetInt(t, c.key, &i), 1);
        EXPECT_EQ(i, c.asInt);
        EXPECT_EQ(nvx_tableGetDouble(t, c.key, &x), 1);
        EXPECT_DOUBLE_EQ(x, c.asDouble);
        EXPECT_EQ(nvx_tableGetFract(t, c.key, &w, &n, &d), 1);
        EXPECT_EQ(w, c.whole);
        EXPECT_EQ(n, c.num);
        EXPECT_EQ(d, c.den);
    }
    double fps = 0;
    nvx_tableGetDouble(t, "framerate", &fps);
    EXPECT_NEAR(fps, 29.97, 0.001);

    EXPECT_STREQ(nvx_tableGetString(t, "format"), "yuv420p");
    int64_t i = 0;
    EXPECT_EQ(nvx_tableGetInt(t, "format", &i), 0) << "a string is not a number";
    EXPECT_EQ(nvx_tableGetString(t, "width"), nullptr);
    EXPECT_EQ(nvx_tableGetInt(t, "absent", &i), 0);
    EXPECT_EQ(nvx_tableHas(t, "absent"), 0);
    // A refused set must not leave the key behind; the count of 4 below would be 5 otherwise.
    EXPECT_EQ(nvx_tableSetFract(t, "bad", 0, 1, 0), 0) << "zero denominator";

    // Replacing keeps the key's position and changes its type.
    ASSERT_EQ(nvx_tableSetString(t, "width", "wide"), 1);
    EXPECT_EQ(nvx_tableGetKeyCount(t), 4);
    // Replacing the value did not move "width" to the end; it is still the first key.
    EXPECT_STREQ(nvx_tableGetKeyAt(t, 0), "width");
    EXPECT_STREQ(nvx_tableGetString(t, "width"), "wide");
    EXPECT_EQ(nvx_tableRemove(t, "width"), 1);
    EXPECT_EQ(nvx_tableGetKeyCount(t), 3);
    // Three keys are left at indexes 0 to 2, so 3 is just past the end and gives null rather than
    // an error value.
    EXPECT_EQ(nvx_tableGetKeyAt(t, 3), nullptr);
    nvx_release(t);
}

TEST_F(NvxObjects, NestedTableOutlivesItsParentWhileReferenced)
{
    NVXTable parent = nvx_newTable(ctx);
    NVXTable child = nvx_newTable(ctx);
    nvx_tableSetString(child, "name", "inner");
    ASSERT_EQ(nvx_tableSet(parent, "child", nvx_asValue(child)), 1);
    nvx_release(child); // the parent holds it now

    NVXTable borrowed = nvx_tableGetTable(parent, "child");
    ASSERT_NE(borrowed, nullptr);
    // The getter hands out no reference of its own. Without this one, releasing the parent would
    // free the child, and the read below would touch freed memory.
    nvx_addRef(borrowed);
    nvx_release(parent);
    EXPECT_STREQ(nvx_tableGetString(borrowed, "name"), "inner");
    nvx_release(borrowed);
}

TEST_F(NvxObjects, TableRefusesToContainItself)
{
    NVXTable a = nvx_newTable(ctx);
    NVXTable b = nvx_newTable(ctx);
    // With b inside a, putting a into b would close a ring. Objects that hold each other never
    // reach a count of zero, so such a set has to be refused, however deep the nesting.
    ASSERT_EQ(nvx_tableSet(a, "b", nvx_asValue(b)), 1);
    EXPECT_EQ(nvx_tableSet(a, "self", nvx_asValue(a)), 0);
    EXPECT_EQ(nvx_tableSet(b, "a", nvx_asValue(a)), 0) << "a cycle through a nested table";
    EXPECT_NE(lastError().find("contain itself"), std::string::npos);
    nvx_release(b);
    nvx_release(a);
}

TEST_F(NvxObjects, TableXmlIsStable)
{
    NVXTable t = nvx_newTable(ctx);
    NVXTable inner = nvx_newTable(ctx);
    NVXData data = nvx_newData(ctx, 100);
    nvx_tableSetString(t, "mediatype", "video");
    nvx_tableSetInt(t, "width", 720);
    nvx_tableSetDouble(t, "presentationtime", 0.04);
    nvx_tableSetFract(t, "framerate", 0, 30000, 1001);
    // Two and a third: the whole part is printed before the fraction, while a whole part of 0, as
    // in the frame rate above, is left out.
    nvx_tableSetFract(t, "mixed", 2, 1, 3);
    // Holds the characters that must be escaped for the XML to stay well formed.
    nvx_tableSetString(inner, "uri", "a&b <\"c\">");
    nvx_tableSet(t, "stream", nvx_asValue(inner));
    nvx_tableSetData(t, "data", data);
    nvx_release(inner);
    nvx_release(data);

    NVXString xml = nvx_tableToXMLString(ctx, t);
    // Keys appear in the order they were set. Data is printed as its size in bytes, not its
    // contents, and a nested table becomes a table element inside its value.
    EXPECT_STREQ(nvx_stringGetValue(xml),
                 "<table><value key=\"mediatype\" type=\"string\">video</value>"
                 "<value key=\"width\" type=\"int\">720</value>"
                 "<value key=\"presentationtime\" type=\"double\">0.04</value>"
                 "<value key=\"framerate\" type=\"fract\">30000/1001</value>"
                 "<value key=\"mixed\" type=\"fract\">2 1/3</value>"
                 "<value key=\"stream\" type=\"table\"><table><value key=\"uri\" type=\"string\">"
                 "a&amp;b &lt;&quot;c&quot;&gt;</value></table></value>"
                 "<value key=\"data\" type=\"data\">100</value></table>");
    nvx_release(xml);

    // A clone shares data and nested tables and prints the same.
    NVXTable copy = nvx_tableClone(t);
    NVXString xml1 = nvx_tableToXMLString(ctx, t);
    NVXString xml2 = nvx_tableToXMLString(ctx, copy);
    EXPECT_STREQ(nvx_stringGetValue(xml1), nvx_stringGetValue(xml2));
    EXPECT_EQ(nvx_tableGetTable(copy, "stream"), nvx_tableGetTable(t, "stream"));
    nvx_release(xml1);
    nvx_release(xml2);
    nvx_release(copy);
    nvx_release(t);
}

TEST_F(NvxObjects, DataIsAlignedAndWrappedMemoryIsFreedOnce)
{
    NVXData d = nvx_newData(ctx, 1000);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(nvx_dataGetPointer(d)) % 64, 0u);
    EXPECT_EQ(nvx_dataGetSize(d), 1000u);
    // The test has written nothing, yet the last of the 1000 bytes can be read and is 0.
    EXPECT_EQ(nvx_dataGetPointer(d)[999], 0);

    // Both are static so that the captureless callback and the wrapped pointer have something that
    // outlives the objects. The count is reset for repeated runs.
    static int freed = 0;
    static char buffer[16];
    freed = 0;
    NVXData w = nvx_wrapData(
        ctx, buffer, sizeof buffer, [](void* user) noexcept { ++*static_cast<int*>(user); }, &freed);
    NVXTable t = nvx_newTable(ctx);
    nvx_tableSetData(t, "data", w);
    nvx_release(w);
    EXPECT_EQ(freed, 0) << "the table still holds it";
    const uint8_t* p = nullptr;
    size_t size = 0;
    EXPECT_EQ(nvx_tableGetData(t, "data", &p, &size), 1);
    // The same address comes back, so wrapping and storing in a table made no copy.
    EXPECT_EQ(p, reinterpret_cast<uint8_t*>(buffer));
    EXPECT_EQ(size, sizeof buffer);
    nvx_release(t);
    // The table held the last reference; the callback runs during its release, and only once.
    EXPECT_EQ(freed, 1);
    nvx_release(d);
}

TEST_F(NvxObjects, BoundedListRefusesPushBeyondCapacity)
{
    NVXList list = nvx_newList(ctx, 1);
    NVXTable a = nvx_newTable(ctx);
    NVXTable b = nvx_newTable(ctx);
    EXPECT_EQ(nvx_listPushBack(list, a), 1);
    // The list is full at one entry. A refused push leaves the count and the front entry as they
    // were.
    EXPECT_EQ(nvx_listPushBack(list, b), 0);
    EXPECT_EQ(nvx_listGetCount(list), 1);
    EXPECT_EQ(nvx_listPeekFront(list), a);

    // A capacity of -1 means no limit; the push that was just refused now succeeds.
    nvx_listSetCapacity(list, -1);
    EXPECT_EQ(nvx_listPushBack(list, b), 1);
    EXPECT_EQ(nvx_listGetAt(list, 1), b);
    EXPECT_EQ(nvx_listGetAt(list, 2), nullptr);

    // Pops hand the references over in order; the caller's own references are still there.
    nvx_release(a);
    nvx_release(b);
    NVXObject first = nvx_listPopFront(list);
    NVXObject second = nvx_listPopFront(list);
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, b);
    EXPECT_EQ(nvx_listPopFront(list), nullptr);
    // The caller's reference is already gone, so the one handed over by the pop is what keeps this
    // table alive.
    EXPECT_EQ(nvx_tableSetInt(static_cast<NVXTable>(first), "alive", 1), 1);
    nvx_release(first);
    nvx_release(second);
    nvx_release(list);

    // Below -1 there is no meaning, so no list is made.
    EXPECT_EQ(nvx_newList(ctx, -2), nullptr);
}

TEST_F(NvxObjects, WrongHandleKindFailsWithAnError)
{
    NVXList list = nvx_newList(ctx, 1);
    // The cast gets the wrong handle past the compiler. The library has to notice the kind at run
    // time and say so instead of treating a list as a table.
    EXPECT_EQ(nvx_tableSetInt(reinterpret_cast<NVXTable>(list), "x", 1), 0);
    EXPECT_NE(lastError().find("a list was given where a table is expected"), std::string::npos) << lastError();
    nvx_release(list);
    EXPECT_EQ(nvx_tableSetInt(nullptr, "x", 1), 0);
}

TEST_F(NvxObjects, ReferenceCountsSurviveTwoThreads)
{
    // The table's count is 1; after 2 x 1e6 addRef/release pairs it must still be exactly 1: one more release
    // frees it, which the sanitizer job would report if the count had gone wrong either way.
    static int freed = 0;
    freed = 0;
    // No memory is wrapped, just a callback: the test needs to know when the count reaches zero
    // and nothing else.
    NVXData d = nvx_wrapData(
        ctx, nullptr, 0, [](void* user) noexcept { ++*static_cast<int*>(user); }, &freed);
    // Takes a reference before dropping one, so with the test's own reference the true count moves
    // between 1 and 3 and never touches 0.
    auto hammer = [d] {
        for (int i = 0; i < 1000000; ++i) {
            nvx_addRef(d);
            nvx_release(d);
        }
    };
    std::thread t1(hammer), t2(hammer);
    t1.join();
    t2.join();
    EXPECT_EQ(freed, 0);
    // Brings the count from 1 to 2 and back. Had the threads left it too low, this release would
    // already free the data.
    nvx_addRef(d);
    nvx_release(d);
    EXPECT_EQ(freed, 0) << "count above 1 dropped to 0 early";
    nvx_release(d);
    EXPECT_EQ(freed, 1) << "count was not back at 1";
}

TEST_F(NvxObjects, LastErrorAndLogOfAFailure)
{
    // An unknown mode gives null, and the last error holds the bare message. The log holds the
    // same text with its level in front and a line end behind.
    EXPECT_EQ(nvx_newGraph(ctx, 7), nullptr);
    EXPECT_EQ(lastError(), "nvx_newGraph: unknown mode 7");
    EXPECT_NE(logText().find("error: nvx_newGraph: unknown mode 7\n"), std::string::npos);
    nvx_logWrite(ctx, NVX_LOG_INFO, "frame %d of %s", 3, "show");
    EXPECT_NE(logText().find("info: frame 3 of show\n"), std::string::npos);
}

TEST_F(NvxObjects, LogKeepsTheNewestMegabyte)
{
    // A line takes "debug: " 7, the number and blank 5, the text 1000 and the line end 1, so 1013
    // bytes. 1200 of them make 1,215,600 bytes, more than the 1,048,576 allowed. At most 1035 fit,
    // so at least the oldest 165 have to go.
    std::string line(1000, 'x');
    for (int i = 0; i < 1200; ++i)
        nvx_logWrite(ctx, NVX_LOG_DEBUG, "%04d %s", i, line.c_str());
    std::string text = logText();
    EXPECT_LE(text.size(), 1024u * 1024u);
    EXPECT_NE(text.find("debug: 1199 "), std::string::npos);
    EXPECT_EQ(text.find("debug: 0000 "), std::string::npos);
    EXPECT_EQ(text.compare(0, 7, "debug: "), 0) << "cut at a line start";
}

namespace {

// Locked on both sides because log lines may come from a thread other than the one running the
// test.
struct SinkCapture
{
    std::mutex mutex;
    std::string text;
};

// Lines arrive without their line end, so one is added to keep them apart. The user pointer is the
// SinkCapture given to nvx_setProcessLogSink.
void captureSink(void* user, int32_t, const char* line) noexcept
{
    auto* s = static_cast<SinkCapture*>(user);
    std::lock_guard lock(s->mutex);
    s->text += line;
    s->text += '\n';
}

} // namespace

TEST_F(NvxObjects, FfmpegLinesReachTheContextOfTheirThreadOrObject)
{
    SinkCapture sink;
    nvx_setProcessLogSink(captureSink, &sink);
    AVCodecContext* bound = avcodec_alloc_context3(nullptr);
    AVCodecContext* unbound = avcodec_alloc_context3(nullptr);
    // Ties lines about this object to the context, whichever thread writes them. The second codec
    // context is left unbound as the counterpart.
    nvx_logBindObject(ctx, bound);

    // FFmpeg's own threads have no current context: the bound object routes the line.
    std::thread ffmpegThread([&] {
        // FFmpeg may write one line in several calls. This piece has no line end, so it must be
        // held until the next one completes it and then be logged as a single line.
        av_log(bound, AV_LOG_ERROR, "bound line %d", 42);
        av_log(bound, AV_LOG_ERROR, " continued\n");
        // Neither the object nor the thread leads to a context, so this line can only go to the
        // process-wide sink.
        av_log(unbound, AV_LOG_ERROR, "stray line\n");
    });
    ffmpegThread.join();
    // A thread with a current context routes every line there.
    NVXContext previous = nvx_setThreadLogContext(ctx);
    EXPECT_EQ(previous, nullptr);
    // Written about the unbound object, so only the thread's current context can have brought it
    // to the log.
    av_log(unbound, AV_LOG_WARNING, "current context line\n");
    // Setting returns what was current before, which allows calls to nest; here it also puts the
    // thread back to having none.
    EXPECT_EQ(nvx_setThreadLogContext(previous), ctx);

    std::string log = logText();
    // A codec context allocated without a codec has no codec name, and FFmpeg prints NULL in its
    // place.
    EXPECT_NE(log.find("error: [NULL @ "), std::string::npos) << log;
    EXPECT_NE(log.find("bound line 42 continued\n"), std::string::npos) << log;
    EXPECT_NE(log.find("warning: "), std::string::npos);
    EXPECT_NE(log.find("current context line\n"), std::string::npos);
    EXPECT_EQ(log.find("stray line"), std::string::npos);
    {
        std::lock_guard lock(sink.mutex);
        EXPECT_NE(sink.text.find("stray line"), std::string::npos);
        // A line that found its context is not sent to the sink as well.
        EXPECT_EQ(sink.text.find("bound line"), std::string::npos);
    }

    nvx_logUnbindObject(bound);
    // Again a thread without a current context; otherwise the line could reach the log by that way
    // and hide a binding that was still there.
    std::thread after([&] { av_log(bound, AV_LOG_ERROR, "after unbinding\n"); });
    after.join();
    EXPECT_EQ(logText().find("after unbinding"), std::string::npos);
    // The sink is a local of this test, so it must be taken out before the function returns, or
    // later lines would be written to a dead object.
    nvx_setProcessLogSink(nullptr, nullptr);
    avcodec_free_context(&bound);
    avcodec_free_context(&unbound);
}

TEST(NvxContext, LivesWhileObjectsHoldIt)
{
    NVXContext ctx = nullptr;
    ASSERT_EQ(nvx_create(&ctx), 1);
    NVXTable t = nvx_newTable(ctx);
    // Gives up the caller's hold only. The table still refers to the context, which therefore has
    // to stay usable, even for making new objects, until the table is released at the end.
    nvx_destroy(ctx);
    EXPECT_EQ(nvx_objectGetContext(t), ctx);
    NVXTable other = nvx_newTable(nvx_objectGetContext(t));
    EXPECT_NE(other, nullptr);
    nvx_release(other);
    nvx_release(t);
}
