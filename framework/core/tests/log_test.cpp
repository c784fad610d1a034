/*
 * Checks the text log, the manager that hands records on to the logs registered with it, and the
 * CLogArea scopes on top of both. The text log writes to a memory stream with its clock stopped at
 * 12:03:45, so whole outputs can be compared byte for byte, with their indents and CR LF line
 * ends. The manager's tests use targets that write their names into a shared journal, which shows
 * order and repeats. A stream that throws and a real file with a lock beside it cover the rest.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/io/memory_stream.h"
#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/core/system/time_manager.h"

using namespace peru;

namespace {

// Breaks a time down as a plain count of milliseconds since midnight, whatever the zone.
class CFixedClock : public CObject, public virtual ITimeManager
{
public:
    // Not noon itself but 12:03:45: 12 * 60 + 3 = 723 minutes, times 60 plus 45 = 43425 seconds,
    // so 43425000 milliseconds.
    static constexpr std::int64_t kNoon = ((12 * 60 + 3) * 60 + 45) * 1000LL;

    std::int64_t getCurrentTimeMillis() override { return kNoon; }
    // This clock has two units: the methods with Millis in their names use milliseconds, while
    // getCurrentTime() and breakDownLocal() use microseconds, hence the factor of 1000 here and
    // the division there.
    std::int64_t getCurrentTime() override { return kNoon * 1000; }
    void breakDownLocalMillis(DateTime& out, std::int64_t millis) override
    {
        out = DateTime();
        // For kNoon: 43425000 / 3600000 gives 12 hours; 723 minutes modulo 60 leave 3; 43425
        // seconds modulo 60 leave 45. The date fields keep what DateTime() gives them.
        out.hour = static_cast<std::int32_t>(millis / 3600000 % 24);
        out.minute = static_cast<std::int32_t>(millis / 60000 % 60);
        out.second = static_cast<std::int32_t>(millis / 1000 % 60);
    }
    void breakDownLocal(DateTime& out, std::int64_t time) override { breakDownLocalMillis(out, time / 1000); }
    void breakDownUTCMillis(DateTime& out, std::int64_t millis) override { breakDownLocalMillis(out, millis); }
    void breakDownUTC(DateTime& out, std::int64_t time) override { breakDownLocal(out, time); }
    std::int64_t composeLocal(DateTime) override { return 0; }
    std::int64_t composeLocalMillis(DateTime) override { return 0; }
    std::int64_t composeUTCMillis(DateTime&) override { return 0; }
    std::int64_t composeUTC(DateTime&) override { return 0; }
    std::int64_t getZoneOffset() override { return 0; }
    std::int64_t getLocalOffset(std::int64_t) override { return 0; }
    std::int64_t toLocal(std::int64_t time) override { return time; }
    std::int64_t toUTC(std::int64_t time) override { return time; }
    String formatDate(std::int64_t) override { return String(); }
    String formatTime(std::int64_t) override { return String(); }
    String formatDateTime(std::int64_t) override { return String(); }
};

// The text log on a stream of the test's.
class CStreamLog : public CTextFileLog
{
public:
    // With this clock, calls that pass no time, such as info(), also print 12:03:45.
    explicit CStreamLog(const P<IOutStream>& stream) : CTextFileLog(stream, true, adoptPtr(new CFixedClock)) {}
};

// An output stream on a full disk.
class CFullDiskStream : public CObject, public virtual IOutStream
{
public:
    std::int64_t getPosition() override { return 0; }
    std::int64_t getSize() override { return 0; }
    bool isClosed() override { return false; }
    void close() override {}
    P<IURI> getURI() override { return nullptr; }
    // write() and flush() both throw, so the log meets the failure whichever of them it reaches
    // first.
    void write(const void*, std::int32_t) override { throw CError(String("No space left on device"), String()); }
    std::int32_t writeAvailable(const void*, std::int32_t) override { return 0; }
    void flush() override { throw CError(String("No space left on device"), String()); }
};

std::string contents(const CMemoryIOStream& stream)
{
    const auto& block = stream.getBlock();
    // Passes the size along, as the block need not end in a zero byte.
    return std::string(static_cast<const char*>(block->getData()), static_cast<std::size_t>(block->getSize()));
}

// kNoon as the log prints it; the two have to be changed together.
const std::string kTime = "12:03:45";

struct GoldenCase
{
    const char* name;
    std::function<void(ILog&)> run;
    // The complete content of the stream after run, not just a part to look for, so an extra line
    // fails the case as well.
    std::string expected;
};

} // namespace

TEST(TextFileLogTest, GoldenLines)
{
    const std::int64_t t = CFixedClock::kNoon;
    // Further lines of a record start below its text, so the numbers of spaces are the lengths of
    // the prefixes. For the area with U+00E9 that is 8 for the time, 1, 4 for the brackets and
    // what they hold, 1, 4 for info and 3 for the dash with its spaces: 21. The character counts
    // once although it takes two bytes. A closing bracket inside an area name is written as an
    // underscore, so a]b] becomes [a_b_].
    const std::vector<GoldenCase> cases = {
        {"two lines at depth one, indented to the prefix",
         [&](ILog& log) {
             // With null for area and text this writes no line but still adds a level, which puts
             // two more spaces before the dash. The prefix is then 8 + 1 + 8 + 1 + 4 + 5 = 27
             // characters long.
             log.enterArea(2, String::null(), String::null(), t);
             log.write(2, String("Render"), String("a\nb"), t);
         },
         kTime + " [Render] info   - a\r\n" + std::string(27, ' ') + "b\r\n"},
        {"every level word",
         [&](ILog& log) {
             // Lets trace and debug through, which the default level drops. Level 7 has no word of
             // its own, yet its record is written and not lost.
             log.setLogLevel(0);
             for (int level : {0, 1, 2, 3, 4, 5, 7})
                 log.write(level, String::null(), String("x"), t);
         },
         kTime + " trace - x\r\n" + kTime + " debug - x\r\n" + kTime + " info - x\r\n" + kTime + " Warning - x\r\n" +
             kTime + " EXCEPTION - x\r\n" + kTime + " ERROR - x\r\n" + kTime + " UnknownLogLevel - x\r\n"},
        {"default level drops trace and debug",
         [&](ILog& log) {
             log.trace(String("A"), String("t"));
             log.debug(String("A"), String("d"));
             log.warning(String("A"), String("w"));
         },
         kTime + " [A] Warning - w\r\n"},
        {"indent counts characters, not bytes", [&](ILog& log) { log.info(String(u"\u00e9]"), String("a\nb")); },
         kTime + " [\xC3\xA9_] info - a\r\n" + std::string(21, ' ') + "b\r\n"},
        {"brackets in the area", [&](ILog& log) { log.info(String("a]b]"), String("x")); },
         kTime + " [a_b_] info - x\r\n"},
        {"empty area like no area", [&](ILog& log) { log.info(String(""), String("x")); }, kTime + " info - x\r\n"},
        {"line breaks of every kind; empty lines inside the record kept, those around it not",
         [&](ILog& log) { log.write(3, String("A"), String("\r\n\r\nfirst\r\n\r\nsecond\rthird\n\n\r"), t); },
         kTime + " [A] Warning - first\r\n\r\n" + std::string(23, ' ') + "second\r\n" + std::string(23, ' ') +
             "third\r\n"},
        {"two empty lines in a row", [&](ILog& log) { log.write(2, String::null(), String("a\n\n\nb"), t); },
         kTime + " info - a\r\n\r\n\r\n" + std::string(16, ' ') + "b\r\n"},
        {"only line breaks end the prefix line", [&](ILog& log) { log.write(2, String::null(), String("\r\n\n"), t); },
         kTime + " info - \r\n"},
        {"the empty text ends its line too",
         [&](ILog& log) {
             log.write(2, String::null(), String(""), t);
             log.write(2, String::null(), String("next"), t);
         },
         kTime + " info - \r\n" + kTime + " info - next\r\n"},
        {"nesting indents and unwinds to zero",
         [&](ILog& log) {
             // The line is written first and the depth raised after it, so outer stands without
             // indent, inner one step in and deep two.
             log.enterArea(2, String("A"), String("outer"), t);
             log.enterArea(2, String("A"), String("inner"), t);
             log.write(2, String("A"), String("deep"), t);
             // Three leaves for two enters: the extra one must not push the depth below zero. At
             // level 2 leaving writes nothing, so gone never appears in the output.
             for (int i = 0; i < 3; ++i)
                 log.leaveArea(2, String("A"), String("gone"), t);
             log.write(2, String("A"), String("flat"), t);
         },
         kTime + " [A] info - outer\r\n" + kTime + " [A] info   - inner\r\n" + kTime + " [A] info     - deep\r\n" +
             kTime + " [A] info - flat\r\n"},
        {"trace scopes write enter and leave lines",
         [&](ILog& log) {
             log.setLogLevel(0);
             // At level 0 both ends write a line, marked [Enter] and [Leave], and both stand at
             // the outer depth; only the record between them is indented.
             log.enterArea(0, String("S"), String("x"), t);
             log.write(2, String("S"), String("in"), t);
             log.leaveArea(0, String("S"), String("x"), t);
         },
         kTime + " [S] trace -  [Enter] - x\r\n" + kTime + " [S] info   - in\r\n" + kTime +
             " [S] trace -  [Leave] - x\r\n"},
        {"exception with a two-line description",
         [&](ILog& log) { log.logException(String("E"), CError(String("first\nsecond"), String("Parse error"))); },
         kTime + " [E] EXCEPTION - Type: Parse error\r\n" + std::string(25, ' ') + "Text: first\r\n" +
             std::string(25, ' ') + "second\r\n"},
        {"UTF-8 without byte-order mark", [&](ILog& log) { log.info(String::null(), String(u"\u00e9\u20ac")); },
         kTime + " info - \xC3\xA9\xE2\x82\xAC\r\n"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream and log for each case, so that the depth and level left by one can't reach
        // the next.
        auto stream = adoptPtr(new CMemoryIOStream());
        auto log = adoptPtr(new CStreamLog(P<IOutStream>(stream.get())));
        c.run(*log);
        EXPECT_EQ(contents(*stream), c.expected);
        // The log swallows write errors, so this count is where they would show.
        EXPECT_EQ(log->getFailedWriteCount(), 0);
    }
}

TEST(TextFileLogTest, FullDiskIsCountedNotRaised)
{
    auto log = adoptPtr(new CStreamLog(adoptPtr<IOutStream>(new CFullDiskStream)));
    EXPECT_NO_THROW(log->info(String("A"), String("lost")));
    EXPECT_NO_THROW(log->logException(String("A"), CError(String("x"), String())));
    EXPECT_NO_THROW(log->trace(String("A"), String("below the level, not attempted")));
    // The info record and the exception count once each. The trace record falls to the level test
    // before anything is written, so it adds nothing.
    EXPECT_EQ(log->getFailedWriteCount(), 2);
}

namespace {

// Remembers which target saw which record.
class CRecordingLog : public CLogBase
{
public:
    // The journal is kept by reference and shared by several targets, which puts their entries in
    // one order; it has to outlive them.
    CRecordingLog(std::vector<std::string>& journal, const char* name) : m_journal(journal), m_name(name) {}
    void setLogLevel(std::int32_t) override {}
    // Level 0, and the methods below test no level, so a record absent from the journal was not
    // passed on by the manager.
    std::int32_t getLogLevel() override { return 0; }
    void enterArea(std::int32_t, const String&, const String& text, std::int64_t) override
    {
        m_journal.push_back(m_name + " enter " + text.str());
    }
    void leaveArea(std::int32_t, const String&, const String& text, std::int64_t) override
    {
        m_journal.push_back(m_name + " leave " + text.str());
    }
    void write(std::int32_t, const String&, const String& text, std::int64_t) override
    {
        m_journal.push_back(m_name + " " + text.str());
    }

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
};

using Journal = std::vector<std::string>;

} // namespace

TEST(LogManagerTest, RoutesByAreaThenToAllAreas)
{
    Journal journal;
    auto manager = adoptPtr(new CLogManager);
    auto a = adoptPtr(new CRecordingLog(journal, "a"));
    auto a2 = adoptPtr(new CRecordingLog(journal, "a2"));
    auto a3 = adoptPtr(new CRecordingLog(journal, "a3"));
    auto all = adoptPtr(new CRecordingLog(journal, "all"));
    // A null area stands for all areas. This log is added first and yet gets its records last,
    // after those registered for the area itself.
    manager->addLog(String::null(), all.get());
    manager->addLog(String("A"), a.get());
    manager->addLog(String("A"), a2.get());
    manager->addLog(String("A"), a3.get());
    // One reference is the test's own and one the manager's.
    EXPECT_EQ(a->getRefCount(), 2);

    manager->info(String("A"), String("r1"));
    manager->info(String("B"), String("r2"));
    manager->info(String("a"), String("r3")); // areas compare with case
    manager->debug(String("A"), String("dropped"));
    manager->enterArea(0, String("B"), String("in"), -1); // no level test
    // A new registration for a known area takes the second place.
    EXPECT_EQ(journal, (Journal{"a r1", "a3 r1", "a2 r1", "all r1", "all r2", "all r3", "all enter in"}));

    journal.clear();
    manager->removeLog(String("A"), a.get());
    manager->removeLog(String("A"), a.get()); // no longer there
    // Removing a log that isn't there, or naming an area that was never used, is quietly ignored;
    // a2 stays registered under A, as r4 shows.
    manager->removeLog(String("Z"), a2.get());
    manager->removeLog(String::null(), all.get());
    manager->info(String("A"), String("r4"));
    EXPECT_EQ(journal, (Journal{"a3 r4", "a2 r4"}));
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(all->getRefCount(), 1);

    // The manager's end releases what is still registered.
    manager.reset();
    // Back to the test's own reference, although a2 was never removed by hand.
    EXPECT_EQ(a2->getRefCount(), 1);
}

TEST(LogManagerTest, DoubleRegistrationDeliversTwiceUntilOneRemoval)
{
    Journal journal;
    auto manager = adoptPtr(new CLogManager);
    auto target = adoptPtr(new CRecordingLog(journal, "t"));
    // Runs the same steps for a named area and for the list of all areas.
    for (const String& area : {String("A"), String::null()}) {
        journal.clear();
        manager->addLog(area, target.get());
        manager->addLog(area, target.get());
        manager->error(String("A"), String("x"));
        // Takes away one of the two registrations, not both: x arrived twice, y arrives once, and
        // z, after the second removal, not at all.
        manager->removeLog(area, target.get());
        manager->error(String("A"), String("y"));
        manager->removeLog(area, target.get());
        manager->error(String("A"), String("z"));
        EXPECT_EQ(journal, (Journal{"t x", "t x", "t y"}));
    }
    EXPECT_EQ(target->getRefCount(), 1);
}

TEST(LogManagerTest, ScopesThroughTheProcessManager)
{
    auto stream = adoptPtr(new CMemoryIOStream());
    auto log = adoptPtr(new CStreamLog(P<IOutStream>(stream.get())));
    const P<ILogManager>& manager = getLogManager();
    // CLogArea is given no manager and writes through the one of the process, so the log must be
    // registered there. It has to be removed at the end too, or records of later tests would still
    // go to it.
    manager->addLog(String::null(), log.get());
    {
        // The last argument chooses the form of the line: false writes the text alone, true adds -
        // [Enter] to it. Both objects have names because the depth falls back when they are
        // destroyed; an unnamed one would end at once and leave inside without its indent.
        CLogArea header(String("Start"), String("[SystemInfo]"), false);
        manager->info(String("Start"), String("inside"));
        {
            CLogArea marked(String("Start"), String("step"), true);
        }
    }
    manager->info(String("Start"), String("after"));
    manager->removeLog(String::null(), log.get());
    EXPECT_EQ(contents(*stream), kTime + " [Start] info - [SystemInfo]\r\n" + kTime + " [Start] info   - inside\r\n" +
                                     kTime + " [Start] info   - step - [Enter]\r\n" + kTime +
                                     " [Start] info - after\r\n");
}

TEST(TextFileLogTest, FileWithLockBesideIt)
{
    const std::string folder = std::string(std::getenv("TMPDIR")) + "/log_" + std::to_string(::getpid());
    ::mkdir(std::getenv("TMPDIR"), 0700);
    ::mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/med.log";
    const std::string lockPath = path + "1.0.2.12 (0666)";
    P<IURI> uri = getSystem()->pathToURI(String(path));
    {
        // The unnamed stream closes at the end of this statement, so the old line is in the file
        // before the log opens it. The last comparison shows that the log starts the file afresh.
        std::ofstream(path) << "previous run\n";
        auto log = adoptPtr(new CTextFileLog(*uri, String("1.0.2.12 (0666)"), true, adoptPtr(new CFixedClock)));
        struct stat info
        {
        };
        EXPECT_EQ(::stat(lockPath.c_str(), &info), 0);
        log->info(String("A"), String("one"));
        // A second log on the same file fails and leaves the file alone.
        EXPECT_ANY_THROW(CTextFileLog(*uri, String("1.0.2.12 (0666)"), true));
        // Written after the refused attempt, to show that the first log can still go on behind its
        // own first line.
        log->info(String("A"), String("two"));
    }
    // Read only after the block, once the log has been destroyed; binary mode keeps the CR LF
    // pairs as they were written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), kTime + " [A] info - one\r\n" + kTime + " [A] info - two\r\n");
    struct stat info
    {
    };
    // The lock file has to vanish with the log, while the log file itself stays and is removed by
    // hand below.
    EXPECT_NE(::stat(lockPath.c_str(), &info), 0);
    ::unlink(path.c_str());
    ::rmdir(folder.c_str());
}
