#pragma once
// The error into which the disc model's worker code turns whatever it caught: which family it was
// and a readable dump of what the error object reports.
#include <exception>

#include <wx/string.h>

#include "engine/include/kestrel_abi.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "render/encode/encode_errors.h"
#include "render/encode/kestrel_handler.h"

namespace authed::data {

class CError : public std::exception
{
public:
    CError() = default;
    // An error of no known family; the text is its kind.
    explicit CError(const wxString& kind);
    explicit CError(const kestrel::wx::handler::CKestrelError& error);
    explicit CError(const kestrel::IError& error);
    explicit CError(const med::IError& error);
    explicit CError(const mge::IError& error);
    explicit CError(const brm::filesystem::CEncodeError& error);
    // peru::CError and peru::CException.
    explicit CError(const peru::CException& error);
    explicit CError(const std::exception& error);

    const wxString& getKind() const { return m_kind; }
    // Pairs of a label line and a value line.
    const wxString& getDetails() const { return m_details; }
    const wxString& getExtra() const { return m_extra; }

private:
    void add(const char* label, const wxString& value);
    void add(const char* label, const char* utf8);
    void add(const char* label, int number);

    wxString m_kind;
    wxString m_details;
    wxString m_extra;
};

// The exception being handled, caught family by family; call it only from inside a handler.
CError currentError();

} // namespace authed::data
