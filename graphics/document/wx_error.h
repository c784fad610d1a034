#pragma once
// The exception of the graphics library and its toolkit helpers: fixed English texts.
#include <wx/string.h>

#include "framework/core/error/error.h"

namespace wxutil {

class CWXError : public peru::CError
{
public:
    explicit CWXError(const wxString& text);
    explicit CWXError(const peru::String& text);
    peru::P<peru::CException> clone() const override;
};

} // namespace wxutil
