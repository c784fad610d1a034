#pragma once
// Graph builders turn the descriptions of an encode's streams into media graphs wrapped in an
// encoder; they keep what must live as long as the encode runs and know which files it leaves.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/include/kestrel_abi.h"
#include "engine/include/nvx.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/object.h"
#include "render/encode/encoder.h"
#include "render/encode/kestrel_handler.h"
#include "render/encode/kestrel_ref.h"
#include "render/encode/nvx_ref.h"
#include "render/encode/status_node.h"

// One video stream of an encode. The texts belong to the caller until the encode has finished.
struct VideoEncoderInfo
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitrate = 0; // bits per second
    std::int32_t bitrateLow = 0;
    std::int32_t bitrateHigh = 0;
    std::int32_t vbvBufferSize = 0;    // 0 or less: the default
    std::int32_t bFrameCount = 0;      // 0 or less: none requested
    std::int32_t gopSize = 0;          // 0 or less: the default
    std::int32_t bitrateTolerance = 0; // 0 or less: none
    std::int32_t frameRateNum = 25;
    std::int32_t frameRateDen = 1;
    const char* renderDescription = nullptr; // the video description, UTF-8
    const char* baseUri = nullptr;
    peru::P<kestrel::nvxstatus::IProcessListener> listener;
    const char* filterBaseUri = nullptr;
    const char* animationBaseUri = nullptr;
    const char* themeBaseUri = nullptr;
    const char* shaderUri = nullptr; // only for the encoding worker
    const char* tempUri = nullptr;   // only for the encoding worker
    std::int32_t pixelAspectNum = 1;
    std::int32_t pixelAspectDen = 1;
};

// One audio stream of an encode.
struct AudioEncoderInfo
{
    std::int32_t bitrate = 0; // as the profile gives it; the encoder nodes read small values as kbit/s
    std::int32_t sampleRate = 0;
    std::int32_t channelCount = 0;
    std::int32_t pcmFramesPerPacket = 0;
    const char* renderDescription = nullptr; // the audio description
    const char* baseUri = nullptr;
};

namespace mge {

struct IGraphBuilder : public virtual peru::IBase
{
    virtual void setMetadataUri(const peru::P<peru::IURI>& uri) = 0;
    virtual void setLogFileUri(const peru::P<peru::IURI>& uri) = 0;
    // Once per builder; raises mge::kestrel::CError.
    virtual peru::P<IEncoder> createEncoder(std::vector<VideoEncoderInfo> video, std::vector<AudioEncoderInfo> audio,
                                            ::kestrel::IContext* engineContext) = 0;
    // Both skip files that are gone and swallow errors of single files; the lists are empty afterwards.
    virtual void deleteTemporaryFiles() = 0;
    virtual void deleteOutputFiles() = 0;
};

namespace kestrel {

// The in-process builders' common part: the file lists, the status plug-ins and engine nodes that
// must outlive the encode, and the node operations of the graphs.
class CGraphBuilder : public IGraphBuilder, public peru::CObject
{
public:
    CGraphBuilder(const CGraphBuilder&) = delete;
    CGraphBuilder& operator=(const CGraphBuilder&) = delete;

    void setMetadataUri(const peru::P<peru::IURI>& uri) override { m_metadataUri = uri; }
    void setLogFileUri(const peru::P<peru::IURI>&) override {}
    void deleteTemporaryFiles() override;
    void deleteOutputFiles() override;

    const std::vector<peru::P<peru::IURI>>& getTemporaryFiles() const { return m_temporaryFiles; }
    const std::vector<peru::P<peru::IURI>>& getOutputFiles() const { return m_outputFiles; }
    peru::P<peru::IURI> getMetadataUri() const { return m_metadataUri; }
    std::uintptr_t getEngineHandle() const { return m_engineHandle; }

protected:
    // The context must outlive the builder.
    CGraphBuilder(NVXContext context, std::uintptr_t engineHandle);
    // Removes the status plug-ins this builder registered from the context.
    ~CGraphBuilder() override;

    struct Ports
    {
        NVXId in = 0;
        NVXId out = 0;
    };

    NVXId createNode(NVXGraph graph, const std::string& name, bool inBox);
    Ports addFrameRateConverter(NVXGraph graph);
    Ports addImageResizer(NVXGraph graph);
    Ports addImageConverter(NVXGraph graph);
    Ports addAudioConverter(NVXGraph graph);
    Ports addStatusNode(NVXGraph graph, const peru::P<::kestrel::nvxstatus::IProcessListener>& listener);
    // The engine's source nodes; their output ports.
    NVXId addAnimationNode(NVXGraph graph, const VideoEncoderInfo& info, ::kestrel::IContext* engineContext);
    NVXId addAudioNode(NVXGraph graph, const AudioEncoderInfo& info, ::kestrel::IContext* engineContext);

    void addTemporaryFile(const peru::P<peru::IURI>& uri) { m_temporaryFiles.push_back(uri); }
    void addOutputFile(const peru::P<peru::IURI>& uri) { m_outputFiles.push_back(uri); }

    NVXContext getContext() const { return m_context; }

private:
    Ports addConverter(NVXGraph graph, const char* node, const char* in, const char* out, const char* message);
    NVXId addSourceNode(::kestrel::INVXSourceNode* node);
    static void deleteFiles(std::vector<peru::P<peru::IURI>>& files);

    NVXContext m_context;
    std::uintptr_t m_engineHandle;
    peru::P<::kestrel::wx::handler::CKestrelHandler> m_handler;
    std::vector<peru::P<::kestrel::nvxstatus::CNVXStatusNodeRGB>> m_statusNodes;
    peru::P<peru::IURI> m_metadataUri;
    std::vector<peru::P<peru::IURI>> m_temporaryFiles;
    std::vector<peru::P<peru::IURI>> m_outputFiles;
    std::vector<TKestrelRef<::kestrel::INVXSourceNode>> m_engineNodes;
};

// A printf-style text of any length.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kestrel
} // namespace mge
