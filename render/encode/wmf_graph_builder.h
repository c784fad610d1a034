#pragma once
// The Windows Media builder: one graph around one encoder node, which takes the video twice for a
// two-pass encode.
#include "render/encode/graph_builder.h"

namespace mge::kestrel {

class CWmfGraphBuilder : public CGraphBuilder
{
public:
    CWmfGraphBuilder(NVXContext context, std::uintptr_t engineHandle, const peru::P<peru::IURI>& outputFile,
                     bool twoPass);

    // Needs a video stream (code 1 "no video stream" without one); only the first of each list is used.
    peru::P<IEncoder> createEncoder(std::vector<VideoEncoderInfo> video, std::vector<AudioEncoderInfo> audio,
                                    ::kestrel::IContext* engineContext) override;

private:
    peru::P<peru::IURI> m_outputFile;
    bool m_twoPass;
};

} // namespace mge::kestrel
