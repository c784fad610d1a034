#pragma once
// Graph builders and encoders that live in the encoding worker: each operation becomes a function call
// on the worker's link, and a run answers the worker's calls for work steps, progress, pictures and
// the abort question.
#include <map>
#include <string>
#include <vector>

#include "render/encode/graph_builder.h"
#include "render/encode/slv_process_manager.h"

namespace mge::slv {

using ListenerTable = std::map<std::int32_t, peru::P<::kestrel::nvxstatus::IProcessListener>>;

// The stream descriptions as the worker reads them (UTF-8 XML). "maxbitrate" carries bitrateLow and
// "minbitrate" bitrateHigh: the worker reads them back field by field.
std::string writeVideoEncoderInfo(const std::vector<VideoEncoderInfo>& video, ListenerTable& listeners);
std::string writeAudioEncoderInfo(const std::vector<AudioEncoderInfo>& audio);

class CBoxedEncoder : public IEncoder, public peru::CObject
{
public:
    CBoxedEncoder(std::int32_t handle, std::int32_t builderHandle, ListenerTable listeners,
                  const peru::P<CProcessManager>& manager);

    // False at once when a listener asks to abort.
    bool run(IGraphWorkListener* listener) override;

private:
    void sendAck();

    std::int32_t m_handle;
    std::int32_t m_builderHandle;
    peru::P<CProcessManager> m_manager;
    ListenerTable m_listeners;
};

class CBoxedGraphBuilder : public IGraphBuilder, public peru::CObject
{
public:
    CBoxedGraphBuilder(std::int32_t handle, const peru::P<CProcessManager>& manager);

    void setMetadataUri(const peru::P<peru::IURI>& uri) override;
    void setLogFileUri(const peru::P<peru::IURI>& uri) override;
    peru::P<IEncoder> createEncoder(std::vector<VideoEncoderInfo> video, std::vector<AudioEncoderInfo> audio,
                                    ::kestrel::IContext* engineContext) override;
    void deleteTemporaryFiles() override {}
    // Nothing is sent once the worker has gone.
    void deleteOutputFiles() override;

    std::int32_t getHandle() const { return m_handle; }
    const peru::P<CProcessManager>& getProcessManager() const { return m_manager; }

private:
    CFunctionCallPacket makeCall(std::int32_t id) const;

    std::int32_t m_handle;
    peru::P<peru::IURI> m_logFileUri;
    peru::P<CProcessManager> m_manager;
};

// Spawns a worker from the executable, asks it for a builder with the call and wraps the handle.
peru::P<IGraphBuilder> createBoxedGraphBuilder(const peru::P<peru::IURI>& executable, const CFunctionCallPacket& call);

} // namespace mge::slv
