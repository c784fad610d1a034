/*
 * Keeps the nested render descriptions that a caller registers by id, and makes the context and
 * message objects that the entry points hand out. A description is parsed when it is added, so a
 * bad one fails there and does not enter the list. It is then stored as text, which
 * registeredInfiles copies out for other engine code and serialize writes as XML. One mutex per
 * context guards the list, the plain-file flag and the serialized text, because several threads
 * may use a context at once.
 */
#include "engine/kestrel/context.h"

#include "engine/kestrel/engine_error.h"
#include "engine/kestrel/ref_object.h"
#include "engine/kestrel/xml_text.h"
#include "engine/render/description.h"
#include "engine/render/render_error.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::engine {
namespace {

// Reads a render description as the renderer will; the renderer's error codes are the engine's.
std::shared_ptr<const render::Description> parseDescription(const char* text)
{
    // The error is rethrown as CEngineError because recordException has no branch for the
    // renderer's own type: without this, its code would be lost and the caller would see an
    // internal error.
    try {
        return render::parseDescription(text);
    } catch (const render::CRenderError& error) {
        throw CEngineError(error.code(), error.what());
    }
}

// CDATA cannot hold "]]>": split it across two sections.
std::string cdata(const std::string& text)
{
    std::string out = "<![CDATA[";
    size_t from = 0;
    // Resuming at at + 2 leaves the closing > for the next section, so neither section contains
    // the full terminator. For the text a]]>b the first section holds a]] and the second holds >b;
    // a reader that joins them gets the input back.
    for (size_t at; (at = text.find("]]>", from)) != std::string::npos; from = at + 2) {
        out.append(text, from, at + 2 - from);
        out += "]]><![CDATA[";
    }
    out.append(text, from, std::string::npos);
    out += "]]>";
    return out;
}

class CContext final : public TRefObject<IContext>
{
public:
    explicit CContext(int32_t kind) : m_kind(kind) {}

    int32_t kind() const noexcept override { return m_kind; }

    bool addInfile(const char* id, const char* videoOnlyText) noexcept override
    {
        return guarded("IContext::addInfile", false, [&] {
            if (!id || !*id)
                throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "a nested render description needs an id");
            if (!videoOnlyText)
                throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT,
                                   std::string("no render description for \"") + id + "\"");
            // Effects are resolved when an extractor takes the description, against that request's folders.
            Infile infile{id, videoOnlyText, parseDescription(videoOnlyText)};
            // The lock is taken after parsing, so a long parse does not block readers, and a parse
            // that throws leaves the list as it was.
            std::lock_guard lock(m_mutex);
            for (auto& entry : m_infiles)
                if (entry.id == infile.id) {
                    // A known id is replaced in place and keeps its position: adding A, B and then
                    // A again gives the new A followed by B.
                    entry = std::move(infile);
                    return true;
                }
            m_infiles.push_back(std::move(infile));
            return true;
        });
    }

    void setPlainFile(bool plain) noexcept override
    {
        std::lock_guard lock(m_mutex);
        m_plainFile = plain;
    }

    const char* serialize() noexcept override
    {
        return guarded("IContext::serialize", static_cast<const char*>(nullptr), [&] {
            std::lock_guard lock(m_mutex);
            std::string text = "<kestrel-context kind=\"" + std::to_string(m_kind) + "\" plainfile=\"" +
                               (m_plainFile ? "1" : "0") + "\">";
            for (const auto& infile : m_infiles)
                text += "<infile id=\"" + xmlEscape(infile.id) + "\">" + cdata(infile.text) + "</infile>";
            text += "</kestrel-context>";
            // The result is built in a local string first, so a throw keeps the earlier text. The
            // returned pointer belongs to this context and holds until the next serialize call on
            // it or its destruction; callers copy the text if they need it longer.
            m_serialized = std::move(text);
            return m_serialized.c_str();
        });
    }

    // Returns copies, so the caller can work through them without the lock while other threads go
    // on adding.
    std::vector<std::pair<std::string, std::string>> infiles()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& infile : m_infiles)
            out.emplace_back(infile.id, infile.text);
        return out;
    }

private:
    const int32_t m_kind;
    std::mutex m_mutex; // the worker thread of a render-ahead extractor reads the registry
    struct Infile
    {
        std::string id;
        std::string text; // as given, for serialize()
        std::shared_ptr<const render::Description> description;
    };
    std::vector<Infile> m_infiles; // in the order they were added
    bool m_plainFile = false;
    std::string m_serialized;
};

class CMessage final : public TRefObject<IMessage>
{
public:
    explicit CMessage(int32_t kind) : m_kind(kind) {}
    int32_t kind() const noexcept override { return m_kind; }

private:
    const int32_t m_kind;
};

} // namespace

IContext* createContext(int32_t kind)
{
    if (kind < 0 || kind > 2)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "unknown context kind " + std::to_string(kind));
    return new CContext(kind);
}

std::vector<std::pair<std::string, std::string>> registeredInfiles(IContext* context)
{
    // The cast yields null both for a NULL context and for an IContext implemented elsewhere, so
    // either one counts as having no registered descriptions.
    if (auto* ours = dynamic_cast<CContext*>(context))
        return ours->infiles();
    return {};
}

IMessage* createMessage(int32_t kind)
{
    if (kind != 1)
        throw CEngineError(KESTREL_ERR_INVALID_ARGUMENT, "unknown message kind " + std::to_string(kind));
    return new CMessage(kind);
}

} // namespace kestrel::engine
