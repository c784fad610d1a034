// Copies of the program's two plug-ins, the encode status node and the frame grabber's "dump" sink, written against
// nvx.h alone exactly as the program writes them. If these run, the program's own plug in unchanged.
#pragma once

#include "engine/include/nvx.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace contract {

struct Image
{
    int32_t width = 0, height = 0;
    const uint8_t* data = nullptr;
    int64_t lineDelta = 0;
};

class IProcessListener
{
public:
    virtual ~IProcessListener() = default;
    virtual void setPosition(NVXId node, double time) = 0;
    virtual void setPicture(const Image& image) = 0; // valid during the call only
    virtual bool isAborted() = 0;
};

// The status node with RGB pictures. The clock stands in for the system's millisecond tick count.
class StatusNodeRGB
{
public:
    StatusNodeRGB(NVXContext ctx, const std::string& name, std::function<uint64_t()> tickCount);
    ~StatusNodeRGB();
    StatusNodeRGB(const StatusNodeRGB&) = delete;
    StatusNodeRGB& operator=(const StatusNodeRGB&) = delete;

    void fillFormats();
    void setListener(IProcessListener* listener) { listener_ = listener; }
    // Test instrumentation: sees each frame table as the node passes it on.
    void setFrameObserver(std::function<void(NVXId node, NVXTable frame)> observer) { observer_ = std::move(observer); }

    struct Record;

private:
    static NVXId createNode(NVXPlugin plugin, NVXGraph graph, const char* name, int32_t flags, void* user) noexcept;
    static int32_t work(NVXGraph graph, NVXId node, void* user) noexcept;
    static int32_t connect(NVXGraph graph, NVXId port, NVXId peer, NVXList queue, void* user) noexcept;
    static void destroyNode(void* user) noexcept;
    static void destroyPlugin(NVXPlugin plugin, void* user) noexcept;
    void handPicture(NVXTable table);

    NVXContext ctx_;
    std::string name_, inName_, outName_;
    NVXList formats_ = nullptr;
    NVXPlugin plugin_ = nullptr;
    IProcessListener* listener_ = nullptr;
    std::function<uint64_t()> tickCount_;
    std::function<void(NVXId, NVXTable)> observer_;
};

// The grabber's sink: RGB32 at 25/1 and a fixed size; records every frame it is handed.
class DumpSink
{
public:
    struct Frame
    {
        double time = 0.0;
        int64_t width = 0, height = 0, lineDelta = 0, firstLineOffset = -1, frameIndex = -1;
        int64_t rateNum = 0, rateDen = 0;
        uint8_t firstByte = 0;
        int64_t seq = -1; // the test source's frame number
        double pixelAspect = 1.0;
        std::vector<uint8_t> pixels; // rows of width x 4 bytes copied from "data" as the sink does (offset ignored)
    };

    DumpSink(NVXContext ctx, int width, int height);
    ~DumpSink();
    DumpSink(const DumpSink&) = delete;
    DumpSink& operator=(const DumpSink&) = delete;

    std::vector<Frame> frames;
    bool endOfStream = false;

private:
    static NVXId createNode(NVXPlugin plugin, NVXGraph graph, const char* name, int32_t flags, void* user) noexcept;
    static int32_t work(NVXGraph graph, NVXId node, void* user) noexcept;
    static int32_t connect(NVXGraph graph, NVXId port, NVXId peer, NVXList queue, void* user) noexcept;
    void handle(NVXTable table);

    NVXContext ctx_;
    NVXPlugin plugin_ = nullptr;
    NVXList formats_ = nullptr;
    std::vector<NVXList> queues_;
};

} // namespace contract
