/*
 * Turns the exception being handled into text by rethrowing it, so that the first handler matching
 * its type picks the right accessor.
 */
#include "app/project/main_frame/error_text.h"

#include <exception>

#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "render/encode/encoder.h"

namespace med {

wxString currentErrorText()
{
    try {
        // With no exception being handled, a bare throw calls std::terminate.
        throw;
    } catch (const IError& e) {
        return wxString::FromUTF8(e.getMessage());
    } catch (const mge::IError& e) {
        return wxString::FromUTF8(e.getAdditionalErrorString());
    } catch (const peru::CException& e) {
        return wxString::FromUTF8(e.getText().str());
    } catch (const std::exception& e) {
        return wxString::FromUTF8(e.what());
    } catch (...) {
        return wxS("unknown error");
    }
}

} // namespace med
