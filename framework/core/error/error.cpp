/*
 * Builds the framework's exceptions and turns their texts into plain C strings for what(). Each
 * constructor composes its finished message and passes it up the chain to CError, which fills in a
 * missing type or text. Errors about an object share helpers that describe it by its own text or,
 * failing that, by its class. Each class has its own clone(), which copies the error to the heap
 * with its full class.
 */
#include "framework/core/error/error.h"

#include <cstring>

#include "framework/core/data/memory_block.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/text/char_encoding.h"
#include "framework/core/text/istring.h"
#include "framework/core/thread/thread_local_storage.h"

namespace peru {

namespace {
const char* kWhatUnavailable = "(the error text could not be converted)";

// The description in the code page, kept in this thread's buffer.
const char* codePageText(const String& text)
{
    IString* string = text.get();
    if (string->isNull())
        return "";
    // The string's own bytes already serve as a C string, so no copy is made; the pointer then
    // depends on the exception that holds the text.
    if (string->getEncodingId() == kCodePageEncodingId && string->isNullTerminated())
        return static_cast<const char*>(string->data());
    const String converted = toCPString(text);
    const char* bytes = static_cast<const char*>(converted->data());
    const std::int32_t length = converted->byteLength();
    // The converted string is a local that dies on return, so its bytes must move to a buffer that
    // outlives this call.
    P<IThreadLocalStorage>& storage = getExceptionTextStorage();
    if (!storage)
        return kWhatUnavailable;
    IMemoryBlock* buffer = checkedInterfaceCast<IMemoryBlock>(storage->getObject());
    if (!buffer) {
        P<IMemoryBlock> created = newMemoryBlock(length + 1);
        storage->setObject(created.get());
        // The raw pointer is used after created has gone out of scope, so it relies on the storage
        // to keep the block.
        buffer = created.get();
    }
    // The buffer is fitted to every text, new or reused: 5 bytes need a size of 6, with the
    // terminator at index 5.
    buffer->setSize(length + 1);
    if (length > 0)
        std::memcpy(buffer->getData(), bytes, static_cast<std::size_t>(length));
    static_cast<char*>(buffer->getData())[length] = '\0';
    return static_cast<const char*>(buffer->getData());
}
} // namespace

CException::CException(const String& text, const String& type) : m_type(type), m_text(text) {}

const char* CException::what() const noexcept
{
    // what() may not raise; a failed conversion shows a fixed text instead.
    try {
        // An exception leaving a noexcept function would end the program, hence the catch of
        // everything below.
        return codePageText(m_text);
    } catch (...) {
        return kWhatUnavailable;
    }
}

P<CException> CException::clone() const
{
    // Every derived class must override this with its own type; an inherited version would cut the
    // copy down to the base class and lose the added fields.
    return adoptPtr<CException>(new CException(*this));
}

CError::CError(const String& text, const String& type) : CException(text, type)
{
    // Only null is replaced here, so subclasses without a type of their own pass String::null()
    // and get "Error".
    if (type.isNull())
        setType("Error");
    if (text.isNull())
        setText("Unspecified error");
}

P<CException> CError::clone() const
{
    return adoptPtr<CException>(new CError(*this));
}

String CObjectError::describeObject(IBase* object, const std::type_info* type, const String& defaultText)
{
    // The object takes precedence over the type, so a given class shows up in the text only when
    // there is no object.
    if (object)
        return String("object: ") + object->toString();
    if (type)
        return String("object class: ") + typeName(*type);
    return defaultText;
}

namespace {
const std::type_info* classOf(IBase* object, const std::type_info* type)
{
    // The reverse precedence of describeObject: an explicit type wins, and the object's class is
    // the fallback. With neither, the result is null.
    if (!type && object)
        return &typeid(*object);
    return type;
}

String withObjectDescription(IBase* object, const std::type_info* type, const String& text)
{
    const String description = CObjectError::describeObject(object, classOf(object, type), "unknown object");
    if (text.isNull())
        return description;
    return replacePlaceholder(text, "%OBJECTDESC%", description);
}

String describeOrEmpty(IBase* object, const std::type_info* type)
{
    return CObjectError::describeObject(object, classOf(object, type), String());
}
} // namespace

// Expands the placeholder first, then delegates with the FinalText tag, which selects the
// constructor that leaves the text alone.
CObjectError::CObjectError(const P<IBase>& object, const std::type_info* type, const String& text)
    : CObjectError(object, type, withObjectDescription(object.get(), type, text), FinalText{})
{}

// Subclasses come here with composed messages, so a placeholder that happens to occur in a reason
// or argument is not expanded. Keeping the bare type_info pointer is sound because such objects
// last until the program ends.
CObjectError::CObjectError(const P<IBase>& object, const std::type_info* type, const String& text, FinalText)
    : CError(text, "Object error"), m_object(object), m_class(classOf(object.get(), type))
{}

P<CException> CObjectError::clone() const
{
    return adoptPtr<CException>(new CObjectError(*this));
}

namespace {
String castMessage(IBase* object, const std::type_info& requested)
{
    // A null object has no class to ask for, so the message reads "Error casting a 'null' object
    // to" and the requested class.
    const String source = object ? typeName(typeid(*object)) : String("null");
    return String("Error casting a '") + source + "' object to '" + typeName(requested) + "'.";
}
} // namespace

// No type is passed on, so getClass() reports the class of the source object, or null without one,
// and not the requested class.
CCastError::CCastError(const P<IBase>& object, const std::type_info& requested)
    : CObjectError(object, nullptr, castMessage(object.get(), requested), FinalText{})
{
    // Must follow the base constructor, which has set the type to "Object error".
    setType("Cast error");
}

P<CException> CCastError::clone() const
{
    return adoptPtr<CException>(new CCastError(*this));
}

// With no object, a class named Foo and the reason "closed", the text is "The object is in an
// invalid state (object class: Foo): closed." The reason should therefore come without a final
// period.
CInvalidObjectStateError::CInvalidObjectStateError(const String& reason, const P<IBase>& object,
                                                   const std::type_info* type)
    : CObjectError(object, type,
                   String("The object is in an invalid state (") + describeOrEmpty(object.get(), type) +
                       "): " + reason + ".",
                   FinalText{}),
      m_reason(reason)
{}

P<CException> CInvalidObjectStateError::clone() const
{
    return adoptPtr<CException>(new CInvalidObjectStateError(*this));
}

CEndOfEnumError::CEndOfEnumError(const P<IBase>& object, const std::type_info* type)
    : CInvalidObjectStateError(localize("peru.CEndOfEnumError.desc", "end of enumeration already reached"), object,
                               type)
{}

P<CException> CEndOfEnumError::clone() const
{
    return adoptPtr<CException>(new CEndOfEnumError(*this));
}

namespace {
String orDefault(const String& text, const char* defaultText)
{
    return text.isEmpty() ? String(defaultText) : text;
}
} // namespace

// The defaults appear only in the message; getMethod() and getArgument() return what the caller
// passed, even when it was empty.
CInvalidArgError::CInvalidArgError(const String& argument, const String& method, const P<IBase>& object,
                                   const std::type_info* type)
    : CObjectError(object, type,
                   String("An invalid argument was passed to method '") + orDefault(method, "unspecified method") +
                       "' of '" + describeOrEmpty(object.get(), type) +
                       "': " + orDefault(argument, "unspecified argument"),
                   FinalText{}),
      m_method(method), m_argument(argument)
{}

P<CException> CInvalidArgError::clone() const
{
    return adoptPtr<CException>(new CInvalidArgError(*this));
}

// Both branches bring their own period, so the method name "save" ends the message as "save." and
// a missing one as "unspecified method."
CMethodNotImplementedError::CMethodNotImplementedError(const String& method, const P<IBase>& object,
                                                       const std::type_info* type)
    : CObjectError(object, type,
                   String("Method not implemented (") + describeOrEmpty(object.get(), type) +
                       "): " + (method.isEmpty() ? String("unspecified method.") : method + "."),
                   FinalText{}),
      m_method(method)
{}

P<CException> CMethodNotImplementedError::clone() const
{
    return adoptPtr<CException>(new CMethodNotImplementedError(*this));
}

CParseError::CParseError(const String& text) : CError(text, "Parse error") {}

P<CException> CParseError::clone() const
{
    return adoptPtr<CException>(new CParseError(*this));
}

// The localized default is looked up only for a null text; a given text is used unchanged.
CNoSuchObjectError::CNoSuchObjectError(const String& text)
    : CError(text.isNull() ? localize("peru.CNoSuchObjectError.desc", "No such object.") : text, String::null())
{}

P<CException> CNoSuchObjectError::clone() const
{
    return adoptPtr<CException>(new CNoSuchObjectError(*this));
}

// The placeholder is replaced after localization, so a translation can put the description
// wherever its sentence needs it.
CReadOnlyError::CReadOnlyError(const String& objectDescription)
    : CError(replacePlaceholder(
                 localize("peru.readOnlyErrorObjectDesc", "The object (%DESC%) is read-only and cannot be changed."),
                 "%DESC%", objectDescription),
             String::null())
{}

P<CException> CReadOnlyError::clone() const
{
    return adoptPtr<CException>(new CReadOnlyError(*this));
}

// A null text is allowed and becomes "Unspecified error" in CError.
CAbortedError::CAbortedError(const String& text) : CError(text, String::null()) {}

P<CException> CAbortedError::clone() const
{
    return adoptPtr<CException>(new CAbortedError(*this));
}

CFinishedError::CFinishedError(const String& text) : CError(text, String::null()) {}

P<CException> CFinishedError::clone() const
{
    return adoptPtr<CException>(new CFinishedError(*this));
}

CInvalidVolumeIDError::CInvalidVolumeIDError(const String& volumeId)
    : CError(String("Invalid volume id: ") + volumeId, "Invalid Volume ID Error")
{}

P<CException> CInvalidVolumeIDError::clone() const
{
    return adoptPtr<CException>(new CInvalidVolumeIDError(*this));
}

void throwMethodNotImplemented()
{
    // Nothing is known about the caller here, so the message names neither the method nor the
    // object.
    throw CMethodNotImplementedError(String::null(), nullptr, nullptr);
}

void throwCastError(IBase* object, const std::type_info& target)
{
    throw CCastError(object, target);
}

} // namespace peru
