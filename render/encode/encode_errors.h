#pragma once
// The errors of building and running encoding graphs and of writing encoded files, as the handlers
// above them catch them.
#include <cstdint>

#include "framework/core/error/error.h"
// mge::IError, the errors of the media-graph layer.
#include "render/encode/encoder.h"

namespace brm::filesystem {

// An error of the file-system layer: writing or moving the files of an encode.
class CError : public peru::CError
{
public:
    CError(const peru::String& text, const peru::String& type) : peru::CError(text, type) {}
    peru::P<peru::CException> clone() const override { return peru::adoptPtr<peru::CException>(new CError(*this)); }
};

// A failure to encode one item of a description into a file; names the item by its id.
class CEncodeError : public CError
{
public:
    CEncodeError(const peru::String& text, const peru::String& type, const peru::String& infileId)
        : CError(text, type), m_infileId(infileId)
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
