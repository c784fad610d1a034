/*
 * Fills the base error and copies it for holders that know only peru::CException, keeping the
 * derived type.
 */
#include "render/description/disc_menu_error.h"

namespace brm::discmenuxml {

CDiscMenuError::CDiscMenuError(const peru::String& message) : peru::CError(message, peru::String()) {}

peru::P<peru::CException> CDiscMenuError::clone() const
{
    return peru::adoptPtr<peru::CException>(new CDiscMenuError(*this));
}

} // namespace brm::discmenuxml
