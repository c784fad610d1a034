// Effects: what a filter's source file names. Each is a pure function of (parameters, time, frames) with a role
// that tells the compositor what to do with its result. The registry knows every effect id of the catalogue;
// an effect the engine cannot render yet still resolves, and renders nothing with a warning.
#pragma once

#include "engine/media/bgra_frame.h"
#include "engine/render/description.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrel::render {

class CDocumentSource;

enum class ERole { Source, Overlay, Transition, Fade, AlphaFade, Merge, None };
const char* roleName(ERole role);

// Where an item is in its time: tau seconds from its start of `duration` seconds (both on the frame grid),
// and the progress p of 3.3 (the middle of the frame's interval, so the first and last frames of a transition
// are never exactly A or B alone).
struct ItemTime
{
    double tau = 0.0;
    double duration = 0.0;
    double p = 0.0;
};

// What an effect is prepared for: the size of the picture it fills (its track's rectangle) and the frame rate.
struct PrepareContext
{
    int width = 0;
    int height = 0;
    double fps = 25.0;
    double duration = 0.0; // the item's length in seconds on the frame grid
    media::CFramePool* pool = nullptr;
    CDocumentSource* documents = nullptr; // graphic documents, painted while the effect is prepared
    bool keepDecodedPictures = true;      // false: decoded pictures serve only the canvas built from them
};

// An effect prepared for one track. Its methods are called from several render threads at once.
class IEffectInstance
{
public:
    virtual ~IEffectInstance() = default;
    // Sources and overlays: the item's premultiplied picture at `time` into `dst` (the prepared size; its
    // pixels are undefined on entry).
    virtual void render(media::CBgraFrame& dst, const ItemTime& time) const;
    // True when render gives the same picture at every time: it is rendered once and shared.
    virtual bool isStatic() const { return false; }
    // True when every pixel render writes is opaque.
    virtual bool isOpaque() const { return false; }
    // Drops what the instance keeps between frames (a decoded canvas); the next render makes it again, with
    // the same result. Renders already running keep what they use.
    virtual void release() {}
    // True while the instance keeps such resources.
    virtual bool holdsResources() const { return false; }
    // Makes now what the first render would make (decodes the picture ahead of its track); a render that comes
    // meanwhile waits for it.
    virtual void prepareAhead() const {}
    // Transitions: `dst` = the effect of (A, B) at progress p, all of the output size. Parameters such as
    // `forward` are the instance's own.
    virtual void transition(media::CBgraFrame& dst, const media::CBgraFrame& a, const media::CBgraFrame& b,
                            double p) const;
    // Transitions: true when `dst` may be `a` itself (each pixel written depends only on the pixels of A and B at the
    // same place), so that the leaving picture takes the result instead of a frame of its own.
    virtual bool blendsInPlace() const { return false; }

    // Band by band, so that a picture that is only blended into another needs no frame of its own: the same bytes as
    // render and transition make for rows rowBegin .. rowEnd - 1 of a width x height picture, row rowBegin at the
    // pointers given. False, doing nothing, where the instance cannot.
    // Sources: the rows of `render` at `time`.
    virtual bool renderRows(uint8_t* /*dst*/, int /*dstStride*/, int /*width*/, int /*height*/, int /*rowBegin*/,
                            int /*rowEnd*/, const ItemTime& /*time*/) const
    {
        return false;
    }
    // Transitions that blend in place: the rows of `transition`; dst may be a.
    virtual bool transitionRows(uint8_t* /*dst*/, int /*dstStride*/, const uint8_t* /*a*/, int /*aStride*/,
                                const uint8_t* /*b*/, int /*bStride*/, int /*width*/, int /*height*/, int /*rowBegin*/,
                                int /*rowEnd*/, double /*p*/) const
    {
        return false;
    }
};

class IEffect
{
public:
    virtual ~IEffect() = default;
    virtual std::string_view id() const = 0;
    virtual ERole role(const CParams& params) const = 0;
    // Throws CRenderError(7) when the effect cannot be prepared (a fault in its parameters is not that: it
    // renders what it can and logs).
    virtual std::shared_ptr<IEffectInstance> prepare(const CParams& params, const PrepareContext& context) const;
};

// The effects of the process by id. Thread-safe.
class CEffectRegistry
{
public:
    static CEffectRegistry& instance();

    // Adds or replaces an effect (tests add their own).
    void add(std::shared_ptr<const IEffect> effect);
    std::shared_ptr<const IEffect> find(std::string_view id) const;

private:
    CEffectRegistry();
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<const IEffect>> m_effects;
};

// A source file (`kestrel-sequence` or `kestrel-filter`): the effect it names and its default parameters.
struct EffectSource
{
    std::string effect;
    std::string kind; // transition, picture, kenburns, or empty for a filter
    CParams defaults;
};

// Reads a source file. Throws CRenderError(6) when it cannot be read or names no effect.
EffectSource readEffectSource(const std::string& path);

// The folders filter sources are looked up in (7.1). Empty or `file:///C:/` bases are skipped.
struct EffectBases
{
    std::string filterBase;
    std::string animationBase;
    std::string programFolder; // the host's; its filter/ and animations/ folders are tried last
};

// Resolves every filter, effect and picture item of the description (nested lists and loops included): sets
// each item's effect and effective parameters. Throws CRenderError(6) "UnknownEffect: <src>" for a filter
// source that neither a file nor the built-in table of ready-made filters names.
void resolveEffects(Description& description, const EffectBases& bases);

} // namespace kestrel::render
