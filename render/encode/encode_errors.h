#pragma once
// The errors of building and running encoding graphs and of writing encoded files, as the handlers
// above them catch them.
#include <cstdint>

#include "framework/core/error/error.h"

namespace mge {

// Errors of the media-graph layer; not a framework error, caught as this interface.
struct IError
{
    virtual ~IError() = default;
    // The name of the code.
    virtual const char* getErrorString() const = 0;
    // The message.
    virtual const char* getAdditionalErrorString() const = 0;
    // The graph the error concerns as XML, or empty.
    virtual const char* getGraphXml() const = 0;
    // The library's log followed by the graph's status table, or empty.
    virtual const char* getNvxLog() const = 0;
    virtual std::int32_t getErrorCode() const = 0;
};

} // namespace mge

namespace brm::filesystem {

// A failure to encode one item of a description into a file; names the item by its id.
class CEncodeError : public peru::CError
{
public:
    CEncodeError(const peru::String& text, const peru::String& type, const peru::String& infileId)
        : peru::CError(text, type), m_infileId(infileId)
    {}
    peru::P<peru::CException> clone() const override
    {
        return peru::adoptPtr<peru::CException>(new CEncodeError(*this));
    }
    peru::String getInfileId() const { return m_infileId; }

private:
    peru::String m_infileId;
};

} // namespace brm::filesystem
