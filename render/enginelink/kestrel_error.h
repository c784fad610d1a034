#pragma once
// The engine's error objects as the application's errors: the application's side (med::CKestrelError, a med::IError
// that the application's engine link raises). The process-wide link raises the framework's
// kestrel::wx::handler::CKestrelError (render/encode/kestrel_handler.h) instead.
#include "engine/include/kestrel_abi.h"
#include "framework/core/error/app_error.h"
#include "render/encode/kestrel_ref.h"

namespace med {

// Owns an engine error: copies share it and the last copy releases it.
class CKestrelError : public IError
{
public:
    // Takes over the caller's reference; null gives an error without texts.
    explicit CKestrelError(kestrel::IError* error);
    CKestrelError(const CKestrelError& other) = default;
    CKestrelError& operator=(const CKestrelError& other) = default;
    ~CKestrelError() override = default;

    std::int32_t getCode() const override;
    const char* getMessage() const override;
    // The engine's "what" text.
    const char* getCodeName() const override;
    // The engine's XML.
    const char* getDetails() const override;

private:
    mge::kestrel::TKestrelRef<kestrel::IError> m_error;
};

} // namespace med
