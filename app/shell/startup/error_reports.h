#pragma once
// What the log says of an error that escaped the start or the main loop: a header, then each
// getter's name and value. Nothing is written before a log manager is installed; nothing throws.
#include <exception>

#include "framework/core/object/object.h"

namespace kestrel {
struct IError;
}
namespace mge {
struct IError;
}
namespace peru {
class CException;
}

// The file-system layer's errors.
namespace brm::filesystem {

class CError
{
public:
    CError(const peru::String& type, const peru::String& text) : m_type(type), m_text(text) {}
    virtual ~CError() = default;
    peru::String getType() const { return m_type; }
    peru::String getText() const { return m_text; }

private:
    peru::String m_type;
    peru::String m_text;
};

class CEncodeError : public CError
{
public:
    CEncodeError(const peru::String& type, const peru::String& text, const peru::String& infileId)
        : CError(type, text), m_infileId(infileId)
    {}
    // The render-description item the encoder failed on.
    peru::String getInfileId() const { return m_infileId; }

private:
    peru::String m_infileId;
};

} // namespace brm::filesystem

namespace med {

struct IError;
class CKestrelError;

// included: the engine error the handler's error carries, when there is one.
void reportKestrelError(const CKestrelError& e, const kestrel::IError* included);
void reportKestrelEngineError(const kestrel::IError& e);
void reportMedError(const IError& e);
void reportMgeError(const mge::IError& e);
void reportEncodeError(const brm::filesystem::CEncodeError& e);
void reportFileSystemError(const brm::filesystem::CError& e);
// peru::CError and every other peru::CException.
void reportPeruError(const peru::CException& e);
void reportStdException(const std::exception& e);
void reportUnknownException();

} // namespace med
