#pragma once
// The application's own errors: a numeric code with a fixed code name and a message, held as
// UTF-8 arrays of their own. Not a framework object and not a standard exception: top-level
// handlers catch med::IError after the media engine's errors and before the framework's.
//
// Header-only because its message comes as a toolkit string: include it only from code that
// links the toolkit, so the core library itself stays free of it.
#include <cstdint>
#include <cstring>
#include <utility>
#include <wx/string.h>

namespace med {

// The text as UTF-8 with its terminator, in a new array; the caller frees it with delete[].
inline char* toUTF8Copy(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const std::size_t length = utf8.length();
    char* copy = new char[length + 1];
    if (length > 0)
        std::memcpy(copy, utf8.data(), length);
    copy[length] = '\0';
    return copy;
}

struct IError
{
    virtual ~IError() = default;
    virtual std::int32_t getCode() const = 0;
    // NUL-terminated UTF-8.
    virtual const char* getMessage() const = 0;
    virtual const char* getCodeName() const = 0;
    virtual const char* getDetails() const = 0;
};

class CError : public IError
{
public:
    // Only as the target of an assignment: no texts, code 0.
    CError() = default;
    CError(std::int32_t code, const wxString& message)
        : m_code(code), m_message(toUTF8Copy(message)), m_codeName(toUTF8Copy(wxString::FromAscii(codeName(code))))
    {}
    CError(const CError& other)
        : m_code(other.m_code), m_message(copyOf(other.m_message)), m_codeName(copyOf(other.m_codeName)),
          m_details(copyOf(other.m_details))
    {}
    CError& operator=(const CError& other)
    {
        if (this != &other) {
            CError copy(other);
            swap(copy);
        }
        return *this;
    }
    ~CError() override
    {
        delete[] m_message;
        delete[] m_codeName;
        delete[] m_details;
    }

    std::int32_t getCode() const override { return m_code; }
    const char* getMessage() const override { return m_message; }
    const char* getCodeName() const override { return m_codeName; }
    // Always null.
    const char* getDetails() const override { return m_details; }

    // The name of a code; "unknown" for codes without one of their own.
    static const char* codeName(std::int32_t code)
    {
        switch (code) {
        case 0:
            return "FileNotFoundError";
        case 1:
            return "MovieEditor_NVXError";
        case 2:
            return "InternalError";
        case 3:
            return "MissingPlugin";
        case 4:
            return "MissingResource";
        case 5:
            return "AnimationMissing";
        case 6:
            return "AnimationError";
        case 7:
            return "XMLError";
        case 8:
            return "FileNotReadable";
        case 11:
            return "FreeImageError";
        case 12:
            return "ProjectXmlError";
        case 18:
            return "AnvilError";
        case 19:
            return "CouldNotCreateDirectory";
        default:
            return "unknown";
        }
    }

private:
    static char* copyOf(const char* text)
    {
        if (!text)
            return nullptr;
        const std::size_t length = std::strlen(text);
        char* copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
        return copy;
    }
    void swap(CError& other) noexcept
    {
        std::swap(m_code, other.m_code);
        std::swap(m_message, other.m_message);
        std::swap(m_codeName, other.m_codeName);
        std::swap(m_details, other.m_details);
    }

    std::int32_t m_code = 0;
    char* m_message = nullptr;
    char* m_codeName = nullptr;
    char* m_details = nullptr;
};

} // namespace med
