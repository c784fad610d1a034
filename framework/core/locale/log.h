#pragma once
// The log: a process-wide manager that routes records to the targets registered for the record's
// area and then to those registered for every area (the null area); scope objects that mark the
// entry into and the exit from an area; and the text file log.
//
// Levels: 0 trace, 1 debug, 2 info, 3 warning, 4 exception, 5 error. Every minimum level starts
// at 2. Times are milliseconds on the time manager's scale; -1 means now.
#include <cstdint>

#include "framework/core/data/value_list.h"
#include "framework/core/io/stream.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/object.h"

namespace peru {

class CException;
class CLockFile;
struct IMutex;
struct ITimeManager;

struct ILog : virtual IBase
{
    virtual void setLogLevel(std::int32_t level) = 0;
    virtual std::int32_t getLogLevel() = 0;
    virtual void enterArea(std::int32_t level, const String& area, const String& text, std::int64_t time) = 0;
    virtual void leaveArea(std::int32_t level, const String& area, const String& text, std::int64_t time) = 0;
    virtual void write(std::int32_t level, const String& area, const String& text, std::int64_t time) = 0;
    virtual void trace(const String& area, const String& text) = 0;
    virtual void debug(const String& area, const String& text) = 0;
    virtual void info(const String& area, const String& text) = 0;
    virtual void warning(const String& area, const String& text) = 0;
    virtual void error(const String& area, const String& text) = 0;
    // "Type: " and the type, then "Text: " and the description on the next line, at level 4.
    virtual void logException(const String& area, const CException& exception) = 0;
};

// The shorthand forms of every log target: each calls the target's own write.
class CLogBase : public CObject, public virtual ILog
{
public:
    void trace(const String& area, const String& text) override { write(0, area, text, -1); }
    void debug(const String& area, const String& text) override { write(1, area, text, -1); }
    void info(const String& area, const String& text) override { write(2, area, text, -1); }
    void warning(const String& area, const String& text) override { write(3, area, text, -1); }
    void error(const String& area, const String& text) override { write(5, area, text, -1); }
    void logException(const String& area, const CException& exception) override;
};

struct ILogManager : virtual ILog
{
    // A null area registers the target for every area. The target must not be null.
    virtual void addLog(const String& area, ILog* log) = 0;
    // Removes one registration; an unknown target or area is ignored.
    virtual void removeLog(const String& area, ILog* log) = 0;
};

class CLogManager : public CLogBase, public virtual ILogManager
{
public:
    CLogManager();
    ~CLogManager() override;

    void setLogLevel(std::int32_t level) override;
    std::int32_t getLogLevel() override;
    void enterArea(std::int32_t level, const String& area, const String& text, std::int64_t time) override;
    void leaveArea(std::int32_t level, const String& area, const String& text, std::int64_t time) override;
    void write(std::int32_t level, const String& area, const String& text, std::int64_t time) override;
    void addLog(const String& area, ILog* log) override;
    void removeLog(const String& area, ILog* log) override;

    struct LogList
    {
        ILog* log = nullptr;
        LogList* next = nullptr;
    };

private:
    template <class Call> void forEachTarget(const String& area, Call call);
    static void freeList(LogList* list) noexcept;

    P<IMutex> m_mutex;
    TSimpleHashTable<String, LogList*> m_areaLogs;
    LogList* m_allAreaLogs = nullptr;
    std::int32_t m_level = 2;
};

struct ILogArea : virtual IBase
{
};

// A scope: enters its area at level 2 on construction and leaves it on destruction.
class CLogArea : public CObject, public virtual ILogArea
{
public:
    CLogArea(const String& area, const String& text, bool withMarks, std::int64_t time = -1);
    ~CLogArea() override;

private:
    String m_area;
    String m_text;
    std::int32_t m_level = 2;
    bool m_withMarks;
};

// Writes dated, indented lines as UTF-8 to a file, guarded by a lock file beside it. Write and flush
// errors (a full disk) are counted and swallowed, so that logging is safe in handlers and destructors.
class CTextFileLog : public CLogBase
{
public:
    // The lock file is named after the log file with lockName appended. A lock held elsewhere or a
    // file that cannot be created raises, and the log file is then not touched. Without a time
    // manager the process-wide one gives the times.
    CTextFileLog(const IURI& file, const String& lockName, bool autoFlush, const P<ITimeManager>& clock = nullptr);
    ~CTextFileLog() override;

    // The lock file a log on the file takes; whoever holds it owns the log's name.
    static P<IURI> lockFileURI(const IURI& file, const String& lockName);

    void setLogLevel(std::int32_t level) override;
    std::int32_t getLogLevel() override;
    void enterArea(std::int32_t level, const String& area, const String& text, std::int64_t time) override;
    void leaveArea(std::int32_t level, const String& area, const String& text, std::int64_t time) override;
    void write(std::int32_t level, const String& area, const String& text, std::int64_t time) override;

    // Writes and flushes that failed since the log was opened.
    std::int32_t getFailedWriteCount();

protected:
    // A log on a stream of the caller's, without a lock file.
    CTextFileLog(const P<IOutStream>& stream, bool autoFlush, const P<ITimeManager>& clock);

private:
    P<IMutex> m_mutex;
    P<IOutStream> m_stream;
    P<IURI> m_uri;
    P<CLockFile> m_lockFile;
    bool m_autoFlush;
    std::int32_t m_level = 2;
    std::int32_t m_depth = 0;
    P<ITimeManager> m_clock;
    std::int32_t m_failedWrites = 0;
};

// The process-wide manager's creator (getLogManager(), services.h).
void createLogManager(P<ILogManager>& out);

} // namespace peru
