/*
 * Routes log records to registered targets and writes them as indented text. The manager holds
 * reference-counted targets in singly linked lists, one per area in a hash table and one for all
 * areas, and calls them with its mutex held. A scope object reports its entry on construction and
 * its exit on destruction to the process-wide manager. The text file log keeps such pairs as a
 * nesting depth that indents its records, and applies a minimum level of its own after the
 * manager's.
 */
#include "framework/core/locale/log.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "framework/core/object/singleton.h"
#include "framework/core/system/system.h"
#include "framework/core/system/time_manager.h"
#include "framework/core/thread/thread.h"
#include "framework/core/util/lock_file.h"
#include "framework/core/util/text_utilities.h"

namespace peru {

// Goes through the virtual write, so the level filter applies: with a minimum level of 5 the
// exception is dropped. Called on the manager, it reaches the targets as an ordinary level 4
// record, not through their own logException.
void CLogBase::logException(const String& area, const CException& exception)
{
    write(4, area, String("Type: ") + exception.getType() + "\nText: " + exception.getText(), -1);
}

// --- manager ---

CLogManager::CLogManager()
{
    initMutexMember(m_mutex);
}

// Gives back the reference addLog took on each target and deletes the nodes. Null is an empty
// list.
void CLogManager::freeList(LogList* list) noexcept
{
    while (list) {
        LogList* next = list->next;
        list->log->release();
        delete list;
        list = next;
    }
}

// The table holds raw list pointers, so the lists are freed by hand before the table is cleared.
CLogManager::~CLogManager()
{
    using Node = TSimpleHashTable<String, LogList*>::Node;
    for (std::int32_t i = 0; i < m_areaLogs.getBucketCount(); ++i) {
        for (auto* node = m_areaLogs.getBuckets()[i]; node; node = node->next)
            freeList(static_cast<Node*>(node)->value);
    }
    m_areaLogs.clear();
    freeList(m_allAreaLogs);
}

void CLogManager::setLogLevel(std::int32_t level)
{
    CMutexLocker lock(m_mutex);
    m_level = level;
}

std::int32_t CLogManager::getLogLevel()
{
    CMutexLocker lock(m_mutex);
    return m_level;
}

// The caller must hold m_mutex, which keeps the lists unchanged by other threads during the walk.
// A target registered both for the area and for all areas is called twice. A null area skips the
// table and reaches just the all-area list.
template <class Call> void CLogManager::forEachTarget(const String& area, Call call)
{
    if (!area.isNull()) {
        if (auto* node = m_areaLogs.find(area)) {
            for (LogList* entry = node->value; entry; entry = entry->next)
                call(*entry->log);
        }
    }
    for (LogList* entry = m_allAreaLogs; entry; entry = entry->next)
        call(*entry->log);
}

void CLogManager::write(std::int32_t level, const String& area, const String& text, std::int64_t time)
{
    CMutexLocker lock(m_mutex);
    // The manager's minimum drops a record before any target sees it; a target may still drop what
    // passes.
    if (level < m_level)
        return;
    forEachTarget(area, [&](ILog& log) { log.write(level, area, text, time); });
}

// Not filtered by m_level, unlike write: a target that counts nesting needs both halves of each
// pair, whatever their level.
void CLogManager::enterArea(std::int32_t level, const String& area, const String& text, std::int64_t time)
{
    CMutexLocker lock(m_mutex);
    forEachTarget(area, [&](ILog& log) { log.enterArea(level, area, text, time); });
}

void CLogManager::leaveArea(std::int32_t level, const String& area, const String& text, std::int64_t time)
{
    CMutexLocker lock(m_mutex);
    forEachTarget(area, [&](ILog& log) { log.leaveArea(level, area, text, time); });
}

// Registering the same target twice is not detected: it then gets each record twice and needs two
// removeLog calls.
void CLogManager::addLog(const String& area, ILog* log)
{
    CMutexLocker lock(m_mutex);
    auto* node = new LogList{log, nullptr};
    log->addRef();
    if (area.isNull()) {
        node->next = m_allAreaLogs;
        m_allAreaLogs = node;
        return;
    }
    // Targets A, B and C added in turn to one area are called in the order A, C, B. The all-area
    // list runs newest first.
    if (auto* entry = m_areaLogs.find(area)) {
        // Second place, so the table's value stays the same.
        node->next = entry->value->next;
        entry->value->next = node;
        return;
    }
    try {
        m_areaLogs.insert(area, node);
    } catch (...) {
        // The node is in no list yet, so this frees it alone and gives back the reference taken
        // above.
        freeList(node);
        throw;
    }
}

void CLogManager::removeLog(const String& area, ILog* log)
{
    CMutexLocker lock(m_mutex);
    TSimpleHashTable<String, LogList*>::Node* entry = nullptr;
    LogList** head = &m_allAreaLogs;
    if (!area.isNull()) {
        entry = m_areaLogs.find(area);
        if (!entry)
            return;
        head = &entry->value;
    }
    // link points at the pointer that leads to the current node, either the list head or a
    // predecessor's next, so the first node is unlinked like any other. Just the first match goes.
    for (LogList** link = head; *link; link = &(*link)->next) {
        LogList* node = *link;
        if (node->log != log)
            continue;
        *link = node->next;
        // An area whose last target is gone leaves the table, so a value found there is never
        // null; addLog relies on that when it reads entry->value->next.
        if (entry && !entry->value)
            m_areaLogs.erase(area);
        node->log->release();
        delete node;
        return;
    }
}

// --- scope ---

CLogArea::CLogArea(const String& area, const String& text, bool withMarks, std::int64_t time)
    : m_area(area), m_text(text), m_withMarks(withMarks)
{
    // Without a manager the scope does nothing.
    if (const P<ILogManager>& manager = getLogManager())
        manager->enterArea(m_level, m_area, m_withMarks ? m_text + " - [Enter]" : m_text, time);
}

CLogArea::~CLogArea()
{
    try {
        if (const P<ILogManager>& manager = getLogManager())
            manager->leaveArea(m_level, m_area, m_withMarks ? m_text + " - [Leave]" : m_text, -1);
    } catch (...) {
        // A scope never throws out of its destructor.
    }
}

// --- text file log ---

namespace {

const char* levelWord(std::int32_t level)
{
    static const char* const words[] = {" trace", " debug", " info", " Warning", " EXCEPTION", " ERROR"};
    return level >= 0 && level <= 5 ? words[level] : " UnknownLogLevel";
}

// The lines of a text, a break being a carriage return, a line feed or both; without the empty lines at
// either end.
std::vector<std::string> recordLines(const std::string& text)
{
    // For "\na\r\n\nb\n" the loop collects "", "a", "", "b", "", and the trimming leaves "a", "",
    // "b". The loop runs one step past the last character so that a final line without a break is
    // collected too.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); });
    if (first == lines.end())
        return {};
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return !l.empty(); });
    // The base of a reverse iterator lies one past the element it refers to, so the last non-empty
    // line is included.
    return std::vector<std::string>(first, last.base());
}

} // namespace

// A log "app.log" with the lock name ".lck" gives "app.log.lck" in the same directory. The file's
// URI must have a parent, as the result is dereferenced.
P<IURI> CTextFileLog::lockFileURI(const IURI& file, const String& lockName)
{
    const CURI name(String::null(), file.getFileName() + lockName, String::null(), String::null(), String::null(),
                    String::null(), String::null());
    return adoptPtr<IURI>(new CURI(*file.getParent(), name));
}

CTextFileLog::CTextFileLog(const IURI& file, const String& lockName, bool autoFlush, const P<ITimeManager>& clock)
    : m_autoFlush(autoFlush), m_clock(clock)
{
    initMutexMember(m_mutex);
    // The lock comes before the stream: if it cannot be taken, the exception leaves the log file
    // unopened.
    m_lockFile = adoptPtr(new CLockFile(*lockFileURI(file, lockName)));
    m_stream = openOutStream(file, 2, 2, false);
    m_uri = file.clone();
}

CTextFileLog::CTextFileLog(const P<IOutStream>& stream, bool autoFlush, const P<ITimeManager>& clock)
    : m_stream(stream), m_autoFlush(autoFlush), m_clock(clock)
{
    initMutexMember(m_mutex);
}

CTextFileLog::~CTextFileLog()
{
    // A destructor must not throw, so a failed last flush is dropped; it is not counted either.
    try {
        if (m_stream)
            m_stream->flush();
    } catch (...) {
    }
    m_lockFile.reset();
    m_uri.reset();
    m_stream.reset();
    m_mutex.reset();
}

void CTextFileLog::setLogLevel(std::int32_t level)
{
    CMutexLocker lock(m_mutex);
    m_level = level;
}

std::int32_t CTextFileLog::getLogLevel()
{
    CMutexLocker lock(m_mutex);
    return m_level;
}

std::int32_t CTextFileLog::getFailedWriteCount()
{
    CMutexLocker lock(m_mutex);
    return m_failedWrites;
}

void CTextFileLog::write(std::int32_t level, const String& area, const String& text, std::int64_t time)
{
    CMutexLocker lock(m_mutex);
    if (level < m_level)
        return;
    // Whatever throws in here, the clock and the building of the text included, adds one to the
    // failure count and loses the record.
    try {
        const P<ITimeManager>& clock = m_clock ? m_clock : getTimeManager();
        if (time == -1)
            time = clock->getCurrentTimeMillis();
        DateTime fields;
        clock->breakDownLocalMillis(fields, time);
        char clockText[32];
        std::snprintf(clockText, sizeof clockText, "%02d:%02d:%02d", static_cast<int>(fields.hour),
                      static_cast<int>(fields.minute), static_cast<int>(fields.second));
        // Built as UTF-8 bytes: the area and the text may hold any character.
        std::string prefix = clockText;
        std::int32_t prefixChars = 0;
        if (!area.isEmpty()) {
            String escaped;
            // The first "]" after the opening bracket thus always ends the area: "a]b" is written
            // as "[a_b]".
            area.replaceCStringTo(escaped, "]", "_");
            prefix += " [" + escaped.str() + "]";
            // Continuation lines are indented by characters, not bytes. For the area "é" this adds
            // 1 - 2 = -1; the prefix "12:00:00 [é] info - " has 21 bytes, so the indent becomes 20
            // spaces.
            prefixChars += escaped.length() - static_cast<std::int32_t>(escaped.str().size());
        }
        prefix += levelWord(level);
        prefix.append(2 * static_cast<std::size_t>(m_depth), ' ');
        prefix += " - ";
        prefixChars += static_cast<std::int32_t>(prefix.size());
        const std::string indent(static_cast<std::size_t>(prefixChars), ' ');
        const std::string separator = getSystem()->getLineSeparator().str();

        // One record: the first line after the prefix, the others indented to it. Empty lines between them are
        // kept; those before the first and after the last are not. Every record ends its line, so the next one
        // never runs on, also after an empty text.
        const std::vector<std::string> lines = recordLines(text.str());
        std::string bytes = prefix;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0 && !lines[i].empty())
                bytes += indent;
            bytes += lines[i];
            bytes += separator;
        }
        if (lines.empty())
            bytes += separator;
        m_stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        if (m_autoFlush)
            m_stream->flush();
    } catch (...) {
        ++m_failedWrites;
    }
}

void CTextFileLog::enterArea(std::int32_t level, const String& area, const String& text, std::int64_t time)
{
    CMutexLocker lock(m_mutex);
    if (!area.isNull() || !text.isNull()) {
        // write locks m_mutex again, so the mutex must let its owning thread re-enter.
        if (level == 0)
            write(0, area, " [Enter] - " + text, time);
        else
            write(level, area, text, time);
    }
    // Raised after the write, so the entry line still stands at the outer depth. It is raised even
    // when nothing was written, because leaveArea lowers it regardless. The depth belongs to the
    // log, so areas entered on several threads add up.
    ++m_depth;
}

void CTextFileLog::leaveArea(std::int32_t level, const String& area, const String& text, std::int64_t time)
{
    CMutexLocker lock(m_mutex);
    // Lowered before the write, so the exit line lines up with the entry line. An exit without an
    // entry leaves the depth at 0, since a negative depth would break the padding computed in
    // write. At levels other than 0 no exit line is written.
    if (m_depth > 0)
        --m_depth;
    if (level == 0 && (!area.isNull() || !text.isNull()))
        write(0, area, " [Leave] - " + text, time);
}

void createLogManager(P<ILogManager>& out)
{
    createInto<CLogManager>(out);
}

} // namespace peru
