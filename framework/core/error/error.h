#pragma once
// The framework's exceptions. Every error is a standard exception, so any handler can catch it
// and ask for its text, and a reference-counted object, so that a clone can be held in a P<> and
// raised again on another thread. Descriptions are built, localized and their %NAME% placeholders
// replaced when the error is constructed; after that an error never changes. Errors are thrown
// by value.
#include <exception>
#include <typeinfo>

#include "framework/core/object/object.h"

namespace peru {

class CException : public std::exception, public CObject
{
public:
    CException(const String& text, const String& type);

    // The description in the code page of the C library, NUL-terminated. The pointer may refer to
    // this thread's buffer, which the next what() on the same thread overwrites: prefer getText().
    const char* what() const noexcept override;
    virtual String getType() const { return m_type; }
    virtual String getText() const { return m_text; }
    // A heap copy of the same class.
    virtual P<CException> clone() const;

protected:
    void setType(const String& type) { m_type = type; }
    void setText(const String& text) { m_text = text; }

private:
    String m_type;
    String m_text;
};

// Base of the framework's error kinds; a null type gives "Error", a null text "Unspecified error".
class CError : public CException
{
public:
    CError(const String& text, const String& type);
    P<CException> clone() const override;
};

// An error about an object, named by the object itself or only by its class.
class CObjectError : public CError
{
public:
    // Every "%OBJECTDESC%" in text becomes the object's description; a null text is that description.
    CObjectError(const P<IBase>& object, const std::type_info* type, const String& text);
    P<CException> clone() const override;

    const P<IBase>& getObject() const { return m_object; }
    // The class the error is about; the object's own class when only the object was given.
    const std::type_info* getClass() const { return m_class; }

    // "object: " and the object's text, else "object class: " and the class name, else the default.
    static String describeObject(IBase* object, const std::type_info* type, const String& defaultText);

protected:
    struct FinalText
    {
    };
    // The text is taken as it stands.
    CObjectError(const P<IBase>& object, const std::type_info* type, const String& text, FinalText);

private:
    P<IBase> m_object;
    const std::type_info* m_class;
};

class CCastError : public CObjectError
{
public:
    CCastError(const P<IBase>& object, const std::type_info& requested);
    P<CException> clone() const override;
};

class CInvalidObjectStateError : public CObjectError
{
public:
    CInvalidObjectStateError(const String& reason, const P<IBase>& object, const std::type_info* type);
    P<CException> clone() const override;
    const String& getReason() const { return m_reason; }

private:
    String m_reason;
};

// Reading past the end of an enumeration.
class CEndOfEnumError : public CInvalidObjectStateError
{
public:
    CEndOfEnumError(const P<IBase>& object, const std::type_info* type);
    P<CException> clone() const override;
};

class CInvalidArgError : public CObjectError
{
public:
    CInvalidArgError(const String& argument, const String& method, const P<IBase>& object, const std::type_info* type);
    P<CException> clone() const override;
    const String& getMethod() const { return m_method; }
    const String& getArgument() const { return m_argument; }

private:
    String m_method;
    String m_argument;
};

class CMethodNotImplementedError : public CObjectError
{
public:
    CMethodNotImplementedError(const String& method, const P<IBase>& object, const std::type_info* type);
    P<CException> clone() const override;
    const String& getMethod() const { return m_method; }

private:
    String m_method;
};

class CParseError : public CError
{
public:
    explicit CParseError(const String& text);
    P<CException> clone() const override;
};

class CNoSuchObjectError : public CError
{
public:
    explicit CNoSuchObjectError(const String& text);
    P<CException> clone() const override;
};

class CReadOnlyError : public CError
{
public:
    explicit CReadOnlyError(const String& objectDescription);
    P<CException> clone() const override;
};

class CAbortedError : public CError
{
public:
    explicit CAbortedError(const String& text);
    P<CException> clone() const override;
};

class CFinishedError : public CError
{
public:
    explicit CFinishedError(const String& text);
    P<CException> clone() const override;
};

class CInvalidVolumeIDError : public CError
{
public:
    explicit CInvalidVolumeIDError(const String& volumeId);
    P<CException> clone() const override;
};

// For operations of an interface that a class does not offer.
[[noreturn]] void throwMethodNotImplemented();

} // namespace peru
