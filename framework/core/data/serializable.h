#pragma once
// Objects that write themselves to a data stream and read themselves back from one.
#include "framework/core/object/object.h"

namespace peru {

struct IDataWriter;
struct IDataReader;

struct ISerializable : virtual IBase
{
    virtual void writeTo(IDataWriter& writer) = 0;
    // True when the object was read. Errors of the reader pass out.
    virtual bool readFrom(IDataReader& reader) = 0;
};

} // namespace peru
