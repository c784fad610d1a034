/*
 * Builds the exception from either string type, converting the toolkit's text first, and clones it
 * through its copy constructor.
 */
#include "graphics/document/wx_error.h"

#include "framework/core/text/wx_string.h"

namespace wxutil {

CWXError::CWXError(const wxString& text) : CWXError(peru::fromWxString(text)) {}

CWXError::CWXError(const peru::String& text) : peru::CError(text, peru::String()) {}

peru::P<peru::CException> CWXError::clone() const
{
    return peru::adoptPtr<peru::CException>(new CWXError(*this));
}

} // namespace wxutil
