#pragma once
// The error of the disc-menu description; the render-description reader raises it too.
#include "framework/core/error/error.h"

namespace brm::discmenuxml {

class CDiscMenuError : public peru::CError
{
public:
    // The message is the error's text; the type stays empty.
    explicit CDiscMenuError(const peru::String& message);
    peru::P<peru::CException> clone() const override;
};

} // namespace brm::discmenuxml
