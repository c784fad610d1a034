#pragma once
// The builders of formats written through a multiplexer: one graph per pass, the first pass of a
// two-pass encode writing only its statistics, the last one the file.
#include <string>

#include "render/encode/graph_builder.h"

namespace mge::kestrel {

class CFfmpegGraphBuilder : public CGraphBuilder
{
public:
    // Pass numbers of the stream tables.
    enum Pass : int { kSinglePass = 0, kFirstPass = 1, kSecondPass = 2 };

    // tempFolder receives the first pass's files.
    CFfmpegGraphBuilder(NVXContext context, std::uintptr_t engineHandle, const peru::P<peru::IURI>& outputFile,
                        const std::string& formatName, const peru::P<peru::IURI>& tempFolder, bool twoPass);

    virtual const char* getMuxCommandPortName() const { return "ffmpeg05.muxxer.commandin"; }
    virtual const char* getMuxNodeName() const { return "ffmpeg05.muxxer"; }
    virtual const char* getVideoCommandPortFormat() const { return "ffmpeg05.muxxer.video.%d.commandin"; }
    virtual const char* getVideoInPortFormat() const { return "ffmpeg05.muxxer.video.%d.in"; }
    virtual const char* getAudioCommandPortFormat() const { return "ffmpeg05.muxxer.audio.%d.commandin"; }
    virtual const char* getAudioInPortFormat() const { return "ffmpeg05.muxxer.audio.%d.in"; }
    // A new table (the caller's reference).
    virtual CTableRef createVideoStreamTable(const VideoEncoderInfo& info, int pass);

    peru::P<IEncoder> createEncoder(std::vector<VideoEncoderInfo> video, std::vector<AudioEncoderInfo> audio,
                                    ::kestrel::IContext* engineContext) override;

    const std::string& getFormatName() const { return m_formatName; }

protected:
    peru::P<IEncoder> buildEncoder(const std::vector<VideoEncoderInfo>& video,
                                   const std::vector<AudioEncoderInfo>& audio, ::kestrel::IContext* engineContext,
                                   int audioStreamIndex);

private:
    std::string videoCodec() const;
    std::string audioCodec() const;
    // The first pass's file of that suffix in the temporary folder, as text.
    std::string temporaryFileText(const char* suffix) const;
    CTableRef createAudioStreamTable(const AudioEncoderInfo& info);
    NVXId addWriteCommand(NVXGraph graph, NVXTable command);
    NVXId createVideoWriteCommand(NVXGraph graph, const VideoEncoderInfo& info, int pass);
    NVXId createAudioWriteCommand(NVXGraph graph, const AudioEncoderInfo& info);
    void addMuxProperties(NVXGraph graph, NVXId mux, std::int64_t streamCount);
    NVXId connectStream(NVXGraph graph, NVXId mux, const char* commandFormat, const char* inFormat, int stream,
                        NVXId commandPort);
    NVXId addFileWriter(NVXGraph graph, const VideoEncoderInfo& info);
    // Builds into graph, or into a new graph when it is null; the graph the chain is in.
    CGraphRef addVideoChain(const VideoEncoderInfo& info, int pass, NVXGraph graph, NVXId mux, int stream,
                            ::kestrel::IContext* engineContext);
    void addAudioChain(const AudioEncoderInfo& info, NVXGraph graph, NVXId mux, int stream,
                       ::kestrel::IContext* engineContext);

    peru::P<peru::IURI> m_outputFile;
    peru::P<peru::IURI> m_tempFolder;
    std::string m_formatName;
    bool m_twoPass;
};

// Blu-ray transport streams: MPEG-2 video with LPCM sound, the sound on stream 1.
class CBlurayM2TSGraphBuilder : public CFfmpegGraphBuilder
{
public:
    CBlurayM2TSGraphBuilder(NVXContext context, std::uintptr_t engineHandle, const peru::P<peru::IURI>& outputFile,
                            const peru::P<peru::IURI>& tempFolder, bool twoPass)
        : CBlurayM2TSGraphBuilder(context, engineHandle, outputFile, "mux.m2ts.mpeg2.lpcm", tempFolder, twoPass)
    {}

    const char* getMuxCommandPortName() const override { return "m2tsmux.commandin"; }
    const char* getMuxNodeName() const override { return "m2tsmux"; }
    const char* getVideoCommandPortFormat() const override { return "m2tsmux.muxer.stream.%d.commandin"; }
    const char* getVideoInPortFormat() const override { return "m2tsmux.muxer.stream.%d.data"; }
    const char* getAudioCommandPortFormat() const override { return "m2tsmux.muxer.stream.%d.commandin"; }
    const char* getAudioInPortFormat() const override { return "m2tsmux.muxer.stream.%d.data"; }
    CTableRef createVideoStreamTable(const VideoEncoderInfo& info, int pass) override;

    peru::P<IEncoder> createEncoder(std::vector<VideoEncoderInfo> video, std::vector<AudioEncoderInfo> audio,
                                    ::kestrel::IContext* engineContext) override;

protected:
    CBlurayM2TSGraphBuilder(NVXContext context, std::uintptr_t engineHandle, const peru::P<peru::IURI>& outputFile,
                            const std::string& formatName, const peru::P<peru::IURI>& tempFolder, bool twoPass)
        : CFfmpegGraphBuilder(context, engineHandle, outputFile, formatName, tempFolder, twoPass)
    {}
};

// The same with H.264 video.
class CBlurayM2TSH264GraphBuilder : public CBlurayM2TSGraphBuilder
{
public:
    CBlurayM2TSH264GraphBuilder(NVXContext context, std::uintptr_t engineHandle, const peru::P<peru::IURI>& outputFile,
                                const peru::P<peru::IURI>& tempFolder, bool twoPass)
        : CBlurayM2TSGraphBuilder(context, engineHandle, outputFile, "mux.m2ts.h264.lpcm", tempFolder, twoPass)
    {}
};

} // namespace mge::kestrel
