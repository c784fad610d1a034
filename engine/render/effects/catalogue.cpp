/*
 * Builds the list of effects the registry starts with. Most ids are first entered as pending
 * effects, which know their role but draw only the default picture or cut, with one warning per
 * id. The effects that the compositor carries out itself and the black frame follow, and the drawn
 * effects come last. That order matters, since the registry lets a later entry replace an earlier
 * one of the same id.
 */
#include "engine/media/media_log.h"
#include "engine/render/effects/builtin_effects.h"

#include <functional>
#include <mutex>
#include <set>

namespace kestrel::render {
namespace {

// An effect of the catalogue given by its id and role rule.
class CCatalogueEffect : public IEffect
{
public:
    CCatalogueEffect(std::string id, std::function<ERole(const CParams&)> role)
        : m_id(std::move(id)), m_role(std::move(role))
    {}
    // A view into m_id, valid only as long as the effect lives.
    std::string_view id() const override { return m_id; }
    ERole role(const CParams& params) const override { return m_role(params); }

private:
    std::string m_id;
    std::function<ERole(const CParams&)> m_role;
};

// A catalogue effect this engine does not draw yet: sources and overlays are transparent, transitions cut.
class CPendingEffect final : public CCatalogueEffect
{
public:
    using CCatalogueEffect::CCatalogueEffect;
    // The set and its mutex are shared by all pending effects of the process, so preparing one id
    // on many tracks logs a single line. The base class then supplies the instance that behaves as
    // the message says.
    std::shared_ptr<IEffectInstance> prepare(const CParams& params, const PrepareContext& context) const override
    {
        static std::mutex mutex;
        static std::set<std::string, std::less<>> warned;
        std::lock_guard lock(mutex);
        if (warned.emplace(id()).second)
            media::mediaLog(media::LOG_WARNING, "the effect \"%.*s\" is not drawn by this engine; it renders %s",
                            static_cast<int>(id().size()), id().data(),
                            role(params) == ERole::Transition ? "as a cut" : "transparent");
        return IEffect::prepare(params, context);
    }
};

class CBlackInstance final : public IEffectInstance
{
public:
    // Alpha 255 with zero colour, which is what lets isOpaque return true.
    void render(media::CBgraFrame& dst, const ItemTime&) const override { dst.fill(0xFF000000u); }
    bool isStatic() const override { return true; }
    bool isOpaque() const override { return true; }
};

class CBlackFrame final : public CCatalogueEffect
{
public:
    CBlackFrame() : CCatalogueEffect("blackframe", [](const CParams&) { return ERole::Source; }) {}
    std::shared_ptr<IEffectInstance> prepare(const CParams&, const PrepareContext&) const override
    {
        return std::make_shared<CBlackInstance>();
    }
};

// A role rule that ignores the parameters: std::bind fixes the first argument and passes the
// parameters through _1.
ERole fixed(ERole role, const CParams&)
{
    return role;
}

} // namespace

std::vector<std::shared_ptr<const IEffect>> builtinEffects()
{
    using namespace std::placeholders;
    std::vector<std::shared_ptr<const IEffect>> effects;
    const auto pending = [&](const char* id, std::function<ERole(const CParams&)> role) {
        effects.push_back(std::make_shared<CPendingEffect>(id, std::move(role)));
    };
    for (const char* id : {"cut", "crossfade", "fadeblack", "dissolve", "wipe", "push", "slide", "iris", "zoom",
                           "clock", "blinds", "checker", "turn"})
        pending(id, std::bind(fixed, ERole::Transition, _1));
    for (const char* id : {"still", "kenburns"})
        pending(id, std::bind(fixed, ERole::Source, _1));
    pending("overlay", std::bind(fixed, ERole::Overlay, _1));
    // Must agree with the role of the drawn credits effect: only "bt_transparent" makes an
    // overlay, and a missing or unknown background type makes a source.
    pending("credits", [](const CParams& params) {
        return params.text("backgroundtype") == "bt_transparent" ? ERole::Overlay : ERole::Source;
    });
    pending("authoring",
            [](const CParams& params) { return params.flag("noalpha", false) ? ERole::Source : ERole::Overlay; });
    // The compositor does all of these itself.
    effects.push_back(std::make_shared<CCatalogueEffect>("fade", [](const CParams& params) {
        // Without the flag the role is a plain fade.
        return params.flag("alphafade", false) ? ERole::AlphaFade : ERole::Fade;
    }));
    // Merge and none need only a role, so they use the plain catalogue class, whose prepare is the
    // default one and logs no warning.
    effects.push_back(std::make_shared<CCatalogueEffect>("merge", std::bind(fixed, ERole::Merge, _1)));
    effects.push_back(std::make_shared<CCatalogueEffect>("none", std::bind(fixed, ERole::None, _1)));
    effects.push_back(std::make_shared<CBlackFrame>());
    // Drawn effects replace their pending entries (the registry keeps the last of an id).
    for (auto& effect : pictureEffects())
        effects.push_back(std::move(effect));
    for (auto& effect : firstTransitions())
        effects.push_back(std::move(effect));
    for (auto& effect : shapedTransitions())
        effects.push_back(std::move(effect));
    for (auto& effect : documentEffects())
        effects.push_back(std::move(effect));
    return effects;
}

} // namespace kestrel::render
