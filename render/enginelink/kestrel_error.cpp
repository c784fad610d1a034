/*
 * Passes on the code and texts of the engine error it holds, giving 0 or an empty string, never a
 * null pointer, when the error or one of its texts is missing.
 */
#include "render/enginelink/kestrel_error.h"

namespace med {

namespace {

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

} // namespace

CKestrelError::CKestrelError(kestrel::IError* error) : m_error(error) {}

std::int32_t CKestrelError::getCode() const
{
    return m_error ? m_error->getCode() : 0;
}

const char* CKestrelError::getMessage() const
{
    return m_error ? orEmpty(m_error->getString()) : "";
}

const char* CKestrelError::getCodeName() const
{
    return m_error ? orEmpty(m_error->getWhat()) : "";
}

const char* CKestrelError::getDetails() const
{
    return m_error ? orEmpty(m_error->getXML()) : "";
}

} // namespace med
