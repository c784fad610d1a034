#pragma once
// The status node of an encoding graph: a pass-through between the engine's video source and the
// converters that tells the encode's listener where the encode stands, shows it a picture now and
// then, and fails the graph's work once the listener asks for an abort.
#include <cstdint>
#include <string>

#include "engine/include/nvx.h"
#include "framework/core/object/object.h"
#include "render/encode/nvx_ref.h"
#include "render/encode/status_images.h"

namespace kestrel::nvxstatus {

struct IProcessListener : public virtual peru::IBase
{
    virtual void setPosition(NVXId node, double seconds) = 0;
    // The image is valid during the call only.
    virtual void setPicture(IImage* image) = 0;
    virtual bool isAborted() = 0;
};

// Milliseconds of a clock that may wrap; only differences count.
using TickFunction = std::uint32_t (*)();
// Null restores the system's monotonic clock. For tests.
void setTickFunction(TickFunction function);

class CNVXStatusNode : public peru::CObject
{
public:
    // Registers the plug-in of that name in the context.
    CNVXStatusNode(NVXContext context, const std::string& name);
    ~CNVXStatusNode() override;
    CNVXStatusNode(const CNVXStatusNode&) = delete;
    CNVXStatusNode& operator=(const CNVXStatusNode&) = delete;

    virtual void fillFormats();
    virtual void addFormats(NVXList formats) = 0;
    virtual void handPicture(NVXTable table, IProcessListener* listener) = 0;
    void setListener(const peru::P<IProcessListener>& listener) { m_listener = listener; }

    const std::string& getName() const { return m_name; }
    const std::string& getInputPortName() const { return m_inPortName; }
    const std::string& getOutputPortName() const { return m_outPortName; }

    // The picture interval for pictures of that height.
    static std::uint32_t pictureInterval(std::int64_t height);

private:
    struct CNode;
    static NVXId createNode(NVXPlugin plugin, NVXGraph graph, const char* nodeName, std::int32_t flags,
                            void* user) noexcept;
    static void destroyPlugin(NVXPlugin plugin, void* user) noexcept;
    static std::int32_t work(NVXGraph graph, NVXId node, void* nodeUser) noexcept;
    static void destroyNode(void* nodeUser) noexcept;
    NVXId makeNode(NVXGraph graph);
    std::int32_t workNode(NVXGraph graph, CNode& node);

    NVXContext m_context;
    std::string m_name;
    std::string m_inPortName;
    std::string m_outPortName;
    mge::kestrel::CListRef m_formats;
    mge::kestrel::CPluginRef m_plugin;
    peru::P<IProcessListener> m_listener;
};

// Passes 32-bit interleaved RGB pictures.
class CNVXStatusNodeRGB : public CNVXStatusNode
{
public:
    using CNVXStatusNode::CNVXStatusNode;
    void addFormats(NVXList formats) override;
    void handPicture(NVXTable table, IProcessListener* listener) override;
};

} // namespace kestrel::nvxstatus
