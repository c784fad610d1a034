// The still picture and the pan-and-zoom (Ken Burns) picture sources.
#include "engine/media/file_reference.h"
#include "engine/media/media_error.h"
#include "engine/media/picture_loader.h"
#include "engine/render/effects/builtin_effects.h"
#include "engine/render/effects/picture_canvas.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace kestrel::render {
namespace {

struct Motion
{
    double x0 = 0, y0 = 0, z0 = 0;
    double x1 = 0, y1 = 0, z1 = 0;
    bool still() const { return x0 == x1 && y0 == y1 && z0 == z1; }
};

class CPictureInstance final : public IEffectInstance
{
public:
    CPictureInstance(CanvasSpec spec, const Motion& motion) : m_spec(std::move(spec)), m_motion(motion) {}

    void render(media::CBgraFrame& dst, const ItemTime& time) const override { draw(ViewRows::of(dst), time); }
    bool renderRows(uint8_t* dst, int dstStride, int width, int height, int rowBegin, int rowEnd,
                    const ItemTime& time) const override
    {
        draw({dst, dstStride, width, height, rowBegin, rowEnd}, time);
        return true;
    }
    void prepareAhead() const override
    {
        if (keptPass(m_spec.frameWidth, m_spec.frameHeight) || keptDownPass(m_spec.frameWidth, m_spec.frameHeight))
            return;
        (void)canvas();
        if (!m_motion.still() && viewHalves(m_geometry, viewAt(0.0, m_spec.frameWidth, m_spec.frameHeight),
                                            m_spec.frameWidth, m_spec.frameHeight))
            (void)halvedCanvas();
    }
    void release() override
    {
        {
            std::lock_guard keptLock(m_keptMutex);
            m_kept.reset();
            m_keptDown.reset();
        }
        std::lock_guard lock(m_mutex);
        m_canvas.reset();
        m_halved.reset();
    }
    bool holdsResources() const override
    {
        {
            std::lock_guard keptLock(m_keptMutex);
            if (m_kept || m_keptDown)
                return true;
        }
        std::lock_guard lock(m_mutex);
        return m_canvas != nullptr || m_halved != nullptr;
    }
    bool isStatic() const override { return m_motion.still(); }
    bool isOpaque() const override { return true; }

private:
    // Frames of an export that may still be drawn behind the one drawing now (frames are drawn ahead a few at a time,
    // on several threads): what only they would need stays until then.
    static constexpr double kBehindSeconds = 1.0;

    double progress(double tau, double duration) const
    {
        return m_motion.still() || duration <= 0 ? 0.0 : std::clamp(tau / duration, 0.0, 1.0);
    }

    View viewAt(double u, int width, int height) const
    {
        const auto at = [u](double a, double b) { return a + (b - a) * u; };
        return kenBurnsView(at(m_motion.x0, m_motion.x1), at(m_motion.y0, m_motion.y1), at(m_motion.z0, m_motion.z1),
                            width, height);
    }

    void draw(const ViewRows& dst, const ItemTime& time) const
    {
        const double u = progress(time.tau, time.duration);
        const View view = viewAt(u, dst.width, dst.height);
        if (!m_spec.crop.empty() && (dst.width != m_spec.frameWidth || dst.height != m_spec.frameHeight)) {
            // The part of the canvas an export makes serves the views of its own size only.
            CanvasSpec whole = m_spec;
            whole.crop = {};
            renderView(dst, *buildCanvas(whole), view, !m_motion.still());
            return;
        }
        if (const auto kept = keptPass(dst.width, dst.height); kept && renderView(dst, *kept, view))
            return;
        if (const auto kept = keptDownPass(dst.width, dst.height); kept && renderView(dst, *kept, view))
            return;
        if (!m_motion.still() && viewHalves(m_geometry, view, dst.width, dst.height)) {
            const auto halved = halvedCanvas();
            letGoBehind(time, dst.width, dst.height);
            if (renderView(dst, *halved, view))
                return;
        }
        letGoBehind(time, dst.width, dst.height);
        renderView(dst, *canvas(), view, !m_motion.still());
    }

    std::shared_ptr<const PictureCanvas> canvas() const
    {
        // Render threads of neighbouring frames wait here for the one canvas instead of decoding it twice.
        std::lock_guard lock(m_mutex);
        return canvasLocked();
    }

    std::shared_ptr<const PictureCanvas> canvasLocked() const
    {
        if (!m_canvas)
            m_canvas = buildCanvas(m_spec);
        return m_canvas;
    }

    std::shared_ptr<const HalvedCanvas> halvedCanvas() const
    {
        std::lock_guard lock(m_mutex);
        if (!m_halved)
            m_halved = halveCanvas(*canvasLocked());
        return m_halved;
    }

    // An export lets go of the canvas or its halved form once no frame from a second behind this one on needs it: a
    // zoom halves at one end of its track only (its views shrink or grow steadily), so the two ends of what remains
    // tell. A frame that still needs one later makes it again, with the same pixels.
    void letGoBehind(const ItemTime& time, int width, int height) const
    {
        if (m_spec.keepDecoded || m_motion.still())
            return;
        const double from = progress(time.tau - kBehindSeconds, time.duration);
        const bool first = viewHalves(m_geometry, viewAt(from, width, height), width, height);
        const bool last = viewHalves(m_geometry, viewAt(1.0, width, height), width, height);
        if (first != last)
            return;
        std::lock_guard lock(m_mutex);
        if (first && m_halved)
            m_canvas.reset();
        else if (!first)
            m_halved.reset();
    }

    // A view that moves only up or down keeps the filter's pass across for all its frames (the frames are the same
    // with or without it). An export then lets the canvas go: the pass holds all its frames need, and the canvas
    // would only double what the track holds while the next picture decodes. Preview keeps it for other sizes.
    std::shared_ptr<const KeptViewPass> keptPass(int width, int height) const
    {
        const bool fixedAcross = m_motion.x0 == m_motion.x1 && m_motion.z0 == m_motion.z1;
        if (m_motion.still() || !fixedAcross || width <= 0 || height <= 0)
            return nullptr;
        std::lock_guard keptLock(m_keptMutex);
        if (!m_kept || m_kept->width != width || m_kept->height != height) {
            const View first = kenBurnsView(m_motion.x0, m_motion.y0, m_motion.z0, width, height);
            m_kept = keepViewPass(*canvas(), first, width, height);
            if (!m_spec.keepDecoded && keptPassServes(*m_kept, first, width, height)) {
                std::lock_guard lock(m_mutex);
                m_canvas.reset();
            }
        }
        return m_kept;
    }

    // A view that moves only left or right keeps the filter's pass down for all its frames, and draws each frame of
    // that size through it (filtered down first: the same filter, rounded in the other order). An export then lets the
    // canvas go, as for the pass across.
    std::shared_ptr<const KeptDownPass> keptDownPass(int width, int height) const
    {
        const bool fixedDown = m_motion.y0 == m_motion.y1 && m_motion.z0 == m_motion.z1;
        if (m_motion.still() || !fixedDown || width <= 0 || height <= 0)
            return nullptr;
        std::lock_guard keptLock(m_keptMutex);
        if (!m_keptDown || m_keptDown->width != width || m_keptDown->height != height) {
            const View first = kenBurnsView(m_motion.x0, m_motion.y0, m_motion.z0, width, height);
            // Its views keep one scale: where they filter from the halved canvas, the pass would serve none of them.
            if (viewHalves(m_geometry, first, width, height))
                return nullptr;
            m_keptDown = keepDownPass(*canvas(), first, width, height);
            if (!m_spec.keepDecoded && keptPassServes(*m_keptDown, first, width, height)) {
                std::lock_guard lock(m_mutex);
                m_canvas.reset();
            }
        }
        return m_keptDown;
    }

    const CanvasSpec m_spec;
    const Motion m_motion;
    const CanvasGeometry m_geometry{canvasGeometry(m_spec)};
    // m_keptMutex is taken before m_mutex where both are held.
    mutable std::mutex m_mutex;
    mutable std::shared_ptr<const PictureCanvas> m_canvas;
    mutable std::shared_ptr<const HalvedCanvas> m_halved;
    mutable std::mutex m_keptMutex;
    mutable std::shared_ptr<const KeptViewPass> m_kept;
    mutable std::shared_ptr<const KeptDownPass> m_keptDown;
};

// Picture pixels per output pixel when the picture is fitted into the frame: more canvas than that adds no detail.
// `reducible`: the picture may be decoded reduced (a JPEG turned by quarter turns, whose decode box the canvas is).
double pictureScale(const std::string& path, double rotation, int width, int height, bool& reducible)
{
    reducible = false;
    try {
        const media::PictureInfo info = media::readPictureInfo(path);
        reducible = info.reducible && snappedQuarterTurns(rotation).has_value();
        double pw = info.width;
        double ph = info.height;
        const double quarters = std::round(rotation / (std::numbers::pi / 2));
        if (std::fabs(rotation - quarters * std::numbers::pi / 2) <= 0.001 &&
            std::fmod(std::fabs(quarters), 2.0) == 1.0)
            std::swap(pw, ph);
        const double fit = std::min(width / pw, height / ph);
        return 1.0 / fit;
    } catch (const media::CMediaError&) {
        return 1.0;
    }
}

class CPictureEffect final : public IEffect
{
public:
    explicit CPictureEffect(bool moving) : m_moving(moving) {}
    std::string_view id() const override { return m_moving ? "kenburns" : "still"; }
    ERole role(const CParams&) const override { return ERole::Source; }

    std::shared_ptr<IEffectInstance> prepare(const CParams& params, const PrepareContext& context) const override
    {
        CanvasSpec spec;
        spec.path = media::resolveFileReference(params.text("first"));
        spec.rotation = params.number("rotation", 0.0);
        spec.rgb = parseHexColour(params.text("color"));
        spec.shadow = params.flag("enableshadow", false);
        spec.frameWidth = context.width;
        spec.frameHeight = context.height;
        spec.keepDecoded = context.keepDecodedPictures;
        Motion motion;
        if (m_moving) {
            motion.x0 = params.number("startx", 0);
            motion.y0 = params.number("starty", 0);
            motion.z0 = params.number("startz", 0);
            motion.x1 = params.number("endx", 0);
            motion.y1 = params.number("endy", 0);
            motion.z1 = params.number("endz", 0);
        }
        if (!motion.still() && !spec.path.empty()) {
            bool reducible = false;
            const double scale = pictureScale(spec.path, spec.rotation, context.width, context.height, reducible);
            spec.scale = canvasScaleFor(std::max(motion.z0, motion.z1), scale, reducible);
        }
        // An export draws each view at its own size only: its canvas need hold only what those views read.
        if (!motion.still() && !spec.keepDecoded)
            spec.crop = cropForViews(canvasGeometry(spec),
                                     kenBurnsView(motion.x0, motion.y0, motion.z0, context.width, context.height),
                                     kenBurnsView(motion.x1, motion.y1, motion.z1, context.width, context.height),
                                     context.width, context.height);
        return std::make_shared<CPictureInstance>(std::move(spec), motion);
    }

private:
    bool m_moving;
};

} // namespace

std::vector<std::shared_ptr<const IEffect>> pictureEffects()
{
    return {std::make_shared<CPictureEffect>(false), std::make_shared<CPictureEffect>(true)};
}

} // namespace kestrel::render
