// Media information of a file (the media-info XML and its first picture) and the record of probed files.
#pragma once

#include "engine/include/kestrel_abi.h"

#include <string>

namespace kestrel::engine {

// nullptr means "no information" (the file lacks the stream the flags ask for, or the sink stopped the probe);
// the last error says why. Throws CEngineError for a request that is wrong in itself.
IMediaInfo* readMediaInfo(const KestrelMediaInfoRequest* request);

// <decodeinfostore ffmpeg="…" freeimage="…"> with the last files probed in this process.
std::string decodeInfoXml();

} // namespace kestrel::engine
