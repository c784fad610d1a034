#pragma once
// Interim narrow text handle. The full five-encoding peru::String replaces this header; until
// then it carries Latin-1/UTF-8 bytes so the object model can describe objects and errors.
#include <string>
#include <string_view>

namespace peru {

class String
{
public:
    String() = default;
    String(const char* text) : m_text(text ? text : ""), m_null(text == nullptr) {}
    String(std::string text) : m_text(std::move(text)) {}
    String(std::string_view text) : m_text(text) {}

    static String null() { return String(static_cast<const char*>(nullptr)); }

    bool isNull() const { return m_null; }
    bool isEmpty() const { return m_text.empty(); }
    const std::string& str() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }

    friend bool operator==(const String& a, const String& b) { return a.m_null == b.m_null && a.m_text == b.m_text; }
    friend String operator+(const String& a, const String& b) { return String(a.m_text + b.m_text); }

private:
    std::string m_text;
    bool m_null = false;
};

} // namespace peru
