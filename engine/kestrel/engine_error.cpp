/*
 * Holds one last error per thread and turns exceptions into it. An entry point run through guarded
 * clears the slot, runs its body, and on a throw calls recordException, which picks a code by
 * exception type and stores the error through setLastError. The caller then fetches it with
 * lastError on the same thread. The slot is thread-local, so it needs no lock, and an error
 * recorded on a worker thread is not visible to the thread that started the work.
 */
#include "engine/kestrel/engine_error.h"

#include "engine/kestrel/kestrel_log.h"
#include "engine/kestrel/ref_object.h"
#include "engine/kestrel/xml_text.h"
#include "engine/media/media_error.h"

namespace kestrel::engine {
namespace {

class CError final : public TRefObject<IError>
{
public:
    CError(int32_t code, std::string message, int32_t additional, const std::string& detail)
        : m_code(code), m_additional(additional), m_message(std::move(message))
    {
        // Reads m_message, since the message parameter has already been moved from. Building the
        // XML here lets the getters return stored text without allocating, and their pointers live
        // as long as the error object. The detail text is kept nowhere but in this XML.
        m_xml = "<kestrel-error code=\"" + std::to_string(m_code) + "\" what=\"" + errorWhat(m_code) +
                "\" additional=\"" + std::to_string(m_additional) + "\"><message>" + xmlEscape(m_message) +
                "</message><detail>" + xmlEscape(detail) + "</detail></kestrel-error>";
    }
    int32_t getCode() const noexcept override { return m_code; }
    const char* getString() const noexcept override { return m_message.c_str(); }
    const char* getWhat() const noexcept override { return errorWhat(m_code); }
    int32_t getAdditionalCode() const noexcept override { return m_additional; }
    const char* getXML() const noexcept override { return m_xml.c_str(); }

private:
    int32_t m_code;
    int32_t m_additional;
    std::string m_message;
    std::string m_xml;
};

struct LastError
{
    CError* error = nullptr;
    ~LastError()
    {
        if (error)
            error->release();
    }
    // Takes over the reference passed in and gives up the one held before. A caller that got the
    // old error from lastError has its own reference and can go on reading it.
    void reset(CError* e) noexcept
    {
        if (error)
            error->release();
        error = e;
    }
};
thread_local LastError t_lastError;

} // namespace

const char* errorWhat(int32_t code) noexcept
{
    switch (code) {
    case KESTREL_ERR_INVALID_ARGUMENT:
        return "InvalidArgument";
    case KESTREL_ERR_FILE_NOT_FOUND:
        return "FileNotFound";
    case KESTREL_ERR_UNSUPPORTED_FORMAT:
        return "UnsupportedFormat";
    case KESTREL_ERR_DECODE:
        return "DecodeError";
    case KESTREL_ERR_INFILE_PARSE:
        return "InfileParseError";
    case KESTREL_ERR_UNKNOWN_EFFECT:
        return "UnknownEffect";
    case KESTREL_ERR_RENDER:
        return "RenderError";
    case KESTREL_ERR_OUT_OF_MEMORY:
        return "OutOfMemory";
    case KESTREL_ERR_NO_RASTERIZER:
        return "NoRasterizer";
    case KESTREL_ERR_ABORTED:
        return "Aborted";
    // Codes without a case end up here, KESTREL_ERR_INTERNAL among them.
    default:
        return "InternalError";
    }
}

void setLastError(int32_t code, const std::string& message, int32_t additional, const std::string& detail) noexcept
{
    try {
        // The new error is built before reset runs, so if that throws, the handler empties the
        // slot and no stale error stays behind.
        t_lastError.reset(new CError(code, message, additional, detail));
    } catch (...) {
        // No memory for the error object: the failed result still tells the caller.
        t_lastError.reset(nullptr);
    }
}

void clearLastError() noexcept
{
    t_lastError.reset(nullptr);
}

IError* lastError() noexcept
{
    if (t_lastError.error)
        t_lastError.error->addRef();
    return t_lastError.error;
}

// The setter returns the context it replaces, which makes scopes nest: an inner one saves and
// restores nullptr, and the outer one then puts the graph's log back.
CEntryScope::CEntryScope() noexcept : m_previous(nvx_setThreadLogContext(nullptr)) {}

CEntryScope::~CEntryScope()
{
    nvx_setThreadLogContext(m_previous);
}

void recordException(const char* function) noexcept
{
    try {
        const std::string prefix = std::string(function) + ": ";
        try {
            // Rethrows the exception in flight to sort it by type, so this function may be called
            // only from inside a catch block; with no active exception the program would
            // terminate. The specific types must come before std::exception, from which
            // CEngineError and bad_alloc derive, or their codes would be lost.
            throw;
        } catch (const CEngineError& e) {
            setLastError(e.code(), prefix + e.what(), e.additional());
        } catch (const media::CMediaError& e) {
            setLastError(KESTREL_ERR_DECODE, prefix + e.what(), e.avError());
        } catch (const std::bad_alloc&) {
            setLastError(KESTREL_ERR_OUT_OF_MEMORY, prefix + "out of memory");
        } catch (const std::exception& e) {
            setLastError(KESTREL_ERR_INTERNAL, prefix + e.what());
        } catch (...) {
            setLastError(KESTREL_ERR_INTERNAL, prefix + "unexpected failure");
        }
    } catch (...) {
        // Reached when building the prefix or the message itself runs out of memory; the slot is
        // then empty and the log line below is skipped.
        clearLastError();
    }
    if (t_lastError.error)
        logLine(NVX_LOG_WARNING, t_lastError.error->getString());
}

} // namespace kestrel::engine
