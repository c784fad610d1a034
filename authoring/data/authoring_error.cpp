/*
 * Flattens the error classes of several libraries into one copyable value made of text. Each
 * constructor asks its error object for what it can report and appends that to m_details through
 * the add overloads, which all end in the wxString one. currentError picks the constructor by
 * rethrowing the exception in flight and catching it again by type. The result holds no reference
 * to the original, so it can outlive the handler.
 */
#include "authoring/data/authoring_error.h"

#include "framework/core/text/wx_string.h"

namespace authed::data {

// A number 5 under "e.getCode()" becomes the lines "e.getCode()" and "5". A value that itself
// contains line breaks, such as XML, takes up more than one line.
void CError::add(const char* label, const wxString& value)
{
    m_details << label << "\n" << value << "\n";
}

// Keeps char pointers from converting to wxString implicitly, which would decode them in the
// current locale's encoding instead of UTF-8.
void CError::add(const char* label, const char* utf8)
{
    add(label, peru::utf8ToWxString(utf8));
}

void CError::add(const char* label, int number)
{
    add(label, wxString::Format("%d", number));
}

CError::CError(const wxString& kind) : m_kind(kind) {}

CError::CError(const kestrel::wx::handler::CKestrelError& error) : m_kind("CKestrelError")
{
    add("e.getCode()", error.getCode());
    add("e.getWhat()", peru::toWxString(error.getWhat()));
    add("e.getString()", peru::toWxString(error.getString()));
    add("e.getXML()", peru::toWxString(error.getXML()));
    // The wrapped engine error is optional. Its lines are labelled pError to tell them from the
    // outer error's.
    if (const kestrel::IError* engine = error.getError()) {
        m_details << "CKestrelError included kestrel::IError\n";
        add("pError->getCode()", engine->getCode());
        add("pError->getString()", engine->getString());
        add("pError->getWhat()", engine->getWhat());
        add("pError->getAdditionalCode()", engine->getAdditionalCode());
        add("pError->getXML()", engine->getXML());
    }
}

CError::CError(const kestrel::IError& error) : m_kind("kestrel::IError")
{
    add("e.getCode()", error.getCode());
    add("e.getString()", error.getString());
    add("e.getWhat()", error.getWhat());
    add("e.getAdditionalCode()", error.getAdditionalCode());
    add("e.getXML()", error.getXML());
}

CError::CError(const med::IError& error) : m_kind("med::IError")
{
    add("e.getCode()", error.getCode());
    add("e.getString()", error.getMessage());
    add("e.getWhat()", error.getCodeName());
    add("e.getXML()", error.getDetails());
}

// The kind reads "mpl::IError", not the class's name here, so code comparing getKind must use that
// text.
CError::CError(const mge::IError& error) : m_kind("mpl::IError")
{
    add("e.getErrorCode()", error.getErrorCode());
    add("e.getErrorString()", error.getErrorString());
    add("e.getAdditionalErrorString()", error.getAdditionalErrorString());
    add("e.getNvxLog()", error.getNvxLog());
    add("e.getGraphXml()", error.getGraphXml());
}

// Unlike the other families, the kind comes from the error itself and the details are its bare
// text, without label lines.
CError::CError(const brm::filesystem::CEncodeError& error)
    : m_kind(peru::toWxString(error.getType())), m_details(peru::toWxString(error.getText())),
      m_extra(peru::toWxString(error.getInfileId()))
{}

CError::CError(const peru::CException& error) : m_kind("peru::CError")
{
    add("pErr->getType()", peru::toWxString(error.getType()));
    add("pErr->getText()", peru::toWxString(error.getText()));
    // Overloads are chosen by static type, so an encode error passed as a plain peru::CException
    // arrives here; the cast recovers its infile id.
    if (const auto* encode = dynamic_cast<const brm::filesystem::CEncodeError*>(&error))
        m_extra = peru::toWxString(encode->getInfileId());
}

CError::CError(const std::exception& error) : m_kind("std::exception")
{
    const char* what = error.what();
    // ISO 8859-1 gives every byte a character, so text in an unknown encoding cannot fail to
    // convert, though accented letters may look wrong.
    add("pErr->what()", what ? wxString(what, wxConvISO8859_1) : wxString());
}

CError currentError()
{
    try {
        // With no exception being handled, a bare throw ends the program through std::terminate.
        // Handlers are tried from top to bottom, so the encode error stands before
        // peru::CException and std::exception comes after the specific families.
        throw;
    } catch (const kestrel::wx::handler::CKestrelError& error) {
        return CError(error);
    } catch (const kestrel::IError& error) {
        return CError(error);
    } catch (const med::IError& error) {
        return CError(error);
    } catch (const mge::IError& error) {
        return CError(error);
    } catch (const brm::filesystem::CEncodeError& error) {
        return CError(error);
    } catch (const peru::CException& error) {
        return CError(error);
    } catch (const std::exception& error) {
        return CError(error);
    } catch (...) {
        return CError(wxString("unknown exception"));
    }
}

} // namespace authed::data
