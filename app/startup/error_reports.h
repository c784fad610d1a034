#pragma once
// What the log says of an error that escaped the start or the main loop: a header, then each
// getter's name and value. Nothing is written before a log manager is installed; nothing throws.
#include <exception>

#include "framework/core/object/object.h"
// brm::filesystem::CError and CEncodeError, the file-system layer's errors.
#include "render/encode/encode_errors.h"

namespace kestrel {
struct IError;
}
namespace mge {
struct IError;
}
namespace peru {
class CException;
}

namespace med {

struct IError;
class CKestrelError;

// included: the engine error the handler's error carries, when there is one.
void reportKestrelError(const CKestrelError& e, const kestrel::IError* included);
void reportKestrelEngineError(const kestrel::IError& e);
void reportMedError(const IError& e);
void reportMgeError(const mge::IError& e);
void reportEncodeError(const brm::filesystem::CEncodeError& e);
void reportFileSystemError(const brm::filesystem::CError& e);
// peru::CError and every other peru::CException.
void reportPeruError(const peru::CException& e);
void reportStdException(const std::exception& e);
void reportUnknownException();

} // namespace med
