// Encoded packets and stream headers as tables (module internal, 2.6).
#pragma once

#include "engine/include/nvx.h"
#include "engine/media/av_ptr.h"

namespace zvk {

// "streamheader" = 1, "codecparameters" (data over an AVCodecParameters copy of the opened codec, freed with the
// data), "timebase", "mediatype", and the rate-control figures the muxer passes to the container.
NVXTable newStreamHeader(NVXContext ctx, const AVCodecContext* codec);
// "packet" = 1 with the payload (the packet's own buffer, shared), pts, dts, duration, timebase, keyframe.
NVXTable newPacketTable(NVXContext ctx, kestrel::media::AvPacketPtr packet, AVRational timeBase);

bool isStreamHeader(NVXTable t);
// The parameters a header carries (borrowed, valid while the table lives).
const AVCodecParameters* headerParameters(NVXTable t);
AVRational tableTimeBase(NVXTable t);

} // namespace zvk
