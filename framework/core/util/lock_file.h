#pragma once
// A file that marks another as in use for as long as the object lives.
#include "framework/core/io/stream.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/object.h"

namespace peru {

struct ISystem;

class CLockFile : public CObject
{
public:
    // Raises the open error when another holder (this process or another) has the file.
    explicit CLockFile(const IURI& uri);
    ~CLockFile() override;

private:
    P<IOutStream> m_stream;
    P<IURI> m_uri;
    P<ISystem> m_system;
};

} // namespace peru
