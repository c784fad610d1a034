/*
 * Binds the items of a description to effects from a process-wide registry. resolveEffects walks
 * the video track list, nested lists and loops included; for a filter or effect item it looks for
 * a source file, reads the effect id and default parameters from it, and stores the registered
 * effect and the merged parameters in the item. Parsed source files are kept in a cache shared by
 * all threads under its own mutex, apart from the one that guards the registry. The base effect
 * and instance methods here are the fallbacks for effects that draw nothing of their own: a
 * transparent picture and a hard cut.
 */
#include "engine/render/effects.h"

#include "engine/include/kestrel_files.h"
#include "engine/media/file_reference.h"
#include "engine/media/media_log.h"
#include "engine/render/effects/builtin_effects.h"
#include "engine/render/input_text.h"
#include "engine/render/render_error.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <tinyxml.h>

namespace kestrel::render {

const char* roleName(ERole role)
{
    switch (role) {
    case ERole::Source:
        return "source";
    case ERole::Overlay:
        return "overlay";
    case ERole::Transition:
        return "transition";
    case ERole::Fade:
        return "fade";
    case ERole::AlphaFade:
        return "alpha fade";
    case ERole::Merge:
        return "merge";
    case ERole::None:
        return "none";
    }
    // Reached only by a value outside the enumeration, as the switch returns for each named role.
    return "?";
}

// The pixels of dst are undefined on entry, so even an effect that draws nothing has to clear
// them; zero is transparent in premultiplied BGRA.
void IEffectInstance::render(media::CBgraFrame& dst, const ItemTime&) const
{
    dst.fill(0);
}

// A cut at the middle: p = 0.49 copies a, p = 0.5 already copies b. The row length comes from dst,
// so both inputs must be at least as large as it.
void IEffectInstance::transition(media::CBgraFrame& dst, const media::CBgraFrame& a, const media::CBgraFrame& b,
                                 double p) const
{
    const media::CBgraFrame& from = p < 0.5 ? a : b;
    for (int y = 0; y < dst.height(); ++y)
        std::copy_n(from.row(y), static_cast<size_t>(dst.width()) * 4, dst.row(y));
}

// An instance with the default methods: transparent as a source or overlay, a cut as a transition.
// Parameters and context are ignored.
std::shared_ptr<IEffectInstance> IEffect::prepare(const CParams&, const PrepareContext&) const
{
    return std::make_shared<IEffectInstance>();
}

// --- registry -------------------------------------------------------------------------------------------------

CEffectRegistry& CEffectRegistry::instance()
{
    // A function-local static is initialised once even when several threads arrive together. Code
    // run by the constructor must not call instance() again, as the initialisation would then
    // enter itself.
    static CEffectRegistry registry;
    return registry;
}

CEffectRegistry::CEffectRegistry()
{
    // Later entries of the same id overwrite earlier ones, so the order of builtinEffects decides
    // which one stays.
    for (auto& effect : builtinEffects())
        m_effects[std::string(effect->id())] = std::move(effect);
}

void CEffectRegistry::add(std::shared_ptr<const IEffect> effect)
{
    std::lock_guard lock(m_mutex);
    // std::move is only a cast here; the pointer is moved by the assignment, after id() has been
    // read for the key. Items bound earlier keep sharing the effect that is replaced.
    m_effects[std::string(effect->id())] = std::move(effect);
}

std::shared_ptr<const IEffect> CEffectRegistry::find(std::string_view id) const
{
    // The returned pointer shares ownership, so the effect stays alive after the lock is gone even
    // if add replaces it.
    std::lock_guard lock(m_mutex);
    const auto found = m_effects.find(std::string(id));
    return found == m_effects.end() ? nullptr : found->second;
}

// --- source files ---------------------------------------------------------------------------------------------

namespace {

[[noreturn]] void unknownEffect(const std::string& what)
{
    throw CRenderError(RENDER_ERR_UNKNOWN_EFFECT, "UnknownEffect: " + what);
}

// Converts one param element. The raw text is kept whatever the type; a number that does not parse
// becomes 0, a bool is true only for exactly "1" or "true", and a missing or unknown type is read
// as a string.
Param sourceParam(const TiXmlElement& element)
{
    Param param;
    const char* name = element.Attribute("name");
    const char* type = element.Attribute("type");
    const char* value = element.Attribute("value");
    param.name = name ? name : "";
    param.text = value ? value : "";
    const std::string_view kind = type ? type : "string";
    if (kind == "float") {
        param.type = EParamType::Float;
        param.number = parseDecimal(param.text).value_or(0.0);
    } else if (kind == "integer") {
        param.type = EParamType::Integer;
        param.number = parseInteger(param.text).value_or(0);
    } else if (kind == "bool") {
        param.type = EParamType::Bool;
        param.flag = param.text == "1" || param.text == "true";
    } else {
        param.type = EParamType::String;
    }
    return param;
}

struct CachedSource
{
    std::filesystem::file_time_type modified;
    EffectSource source;
};

} // namespace

// Looks the path up in the cache, otherwise reads, checks and parses the file. Failures throw
// before anything is stored, so a bad file is read again at the next call.
EffectSource readEffectSource(const std::string& path)
{
    static std::mutex mutex;
    static std::unordered_map<std::string, CachedSource> cache;
    std::error_code error;
    // The time is taken before the file is read. If the file changes in between, the new content
    // is stored under the old time and the next call reads it again. When no time can be had, the
    // cache is neither used nor filled.
    const auto modified = std::filesystem::last_write_time(path, error);
    {
        // Held for the lookup alone, not while reading. Two threads may parse the same file at
        // once, and the later one replaces the entry.
        std::lock_guard lock(mutex);
        const auto found = cache.find(path);
        if (!error && found != cache.end() && found->second.modified == modified)
            return found->second.source;
    }
    // Source files are tiny; a huge or deep one is no source file.
    std::string text;
    if (FILE* file = common::openRegularFileStream(path)) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (1u << 20))
            text.append(buffer, got);
        std::fclose(file);
    } else {
        unknownEffect(path + " (cannot be read)");
    }
    // The loop stops once 1,048,576 bytes are held, so a file of exactly that size is refused too
    // and one of 1,048,575 still passes.
    if (text.size() >= (1u << 20))
        unknownEffect(path + " (not an effect source file)");
    const std::string utf8 = utf8OrLatin1(text);
    // Checked before parsing, because TinyXML descends into nested elements recursively and great
    // depth would use up the stack.
    if (elementDepth(utf8) > 16)
        unknownEffect(path + " (not an effect source file)");
    TiXmlDocument document;
    document.Parse(utf8.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // A parse error or a document without a root gives a null root and an empty name, which the
    // next check rejects; past it, root is not null.
    const TiXmlElement* root = document.Error() ? nullptr : document.RootElement();
    const std::string_view rootName = root ? root->Value() : "";
    if (rootName != "kestrel-sequence" && rootName != "kestrel-filter")
        unknownEffect(path + " (not an effect source file)");
    EffectSource source;
    const char* effect = root->Attribute("effect");
    const char* kind = root->Attribute("kind");
    source.effect = effect ? effect : "";
    source.kind = kind ? kind : "";
    for (const TiXmlElement* param = root->FirstChildElement("param"); param;
         param = param->NextSiblingElement("param"))
        source.defaults.set(sourceParam(*param));
    // The effect must be registered before the source is cached or returned. The registry replaces
    // entries but does not remove them, so callers can bind the result of find without a null
    // check.
    if (!CEffectRegistry::instance().find(source.effect))
        unknownEffect(source.effect.empty() ? path : source.effect);
    if (!error) {
        std::lock_guard lock(mutex);
        cache[path] = {modified, source};
    }
    return source;
}

// --- resolution -----------------------------------------------------------------------------------------------

namespace {

bool isFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

bool isFolder(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// The source file `src` names, or an empty string.
std::string findSourceFile(std::string src, const EffectBases& bases)
{
    std::replace(src.begin(), src.end(), '\\', '/');
    if (src.empty())
        return {};
    // An absolute path or file: reference is tried as it stands; when it names no file, the base
    // folders are not searched.
    if (src.starts_with("/") || src.starts_with("file:")) {
        const std::string path = media::resolveFileReference(src);
        return isFile(path) ? path : std::string();
    }
    // The first match wins: the filter base, then the animation base, then filter/ and animations/
    // in the program folder.
    for (const std::string* base : {&bases.filterBase, &bases.animationBase}) {
        if (media::isNoBase(*base))
            continue;
        const std::string folder = media::resolveFileReference(*base);
        if (!isFolder(folder))
            continue;
        const std::string path = media::resolveFileReference(src, folder + "/");
        if (isFile(path))
            return path;
    }
    if (isFolder(bases.programFolder))
        for (const char* sub : {"filter/", "animations/"}) {
            const std::string path = media::resolveFileReference(src, bases.programFolder + "/" + sub);
            if (isFile(path))
                return path;
        }
    return {};
}

// The ready-made filters by file name, so that the engine works without its data folder.
const char* builtinFilterEffect(std::string_view src)
{
    // Only the last path component counts, after either kind of slash: "x\filter_merge.filter"
    // gives "merge". The comparison is case-sensitive.
    const size_t slash = src.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? src : src.substr(slash + 1);
    static const std::pair<std::string_view, const char*> table[] = {
        {"filter_credits.filter", "credits"},     {"filter_subtitle.filter", "overlay"},
        {"filter_authoring.filter", "authoring"}, {"filter_blackframe.filter", "blackframe"},
        {"filter_merge.filter", "merge"},
    };
    for (const auto& [file, effect] : table)
        if (name == file)
            return effect;
    return nullptr;
}

// Starts from a fresh copy of the defaults and merges the item's own parameters into it, so
// resolving an item again does not build on an earlier result.
void bindEffect(Item& item, std::shared_ptr<const IEffect> effect, const CParams& defaults)
{
    item.effect = std::move(effect);
    item.effectiveParams = defaults;
    item.effectiveParams.merge(item.params);
}

// Declared early because items and lists resolve each other recursively.
void resolveItem(Item& item, const EffectBases& bases);

void resolveList(TrackList& list, const EffectBases& bases)
{
    for (Track& track : list.tracks)
        if (track.item)
            resolveItem(*track.item, bases);
}

void resolveItem(Item& item, const EffectBases& bases)
{
    auto& registry = CEffectRegistry::instance();
    switch (item.kind) {
    case EItemKind::Filter: {
        // A file that is found takes precedence over the built-in table. If it then cannot be read
        // as a source, the exception goes to the caller and the table is not tried.
        const std::string path = findSourceFile(item.src, bases);
        if (!path.empty()) {
            const EffectSource source = readEffectSource(path);
            bindEffect(item, registry.find(source.effect), source.defaults);
        } else if (const char* builtin = builtinFilterEffect(item.src)) {
            bindEffect(item, registry.find(builtin), {});
        } else {
            unknownEffect(item.src);
        }
        break;
    }
    case EItemKind::Effect: {
        const std::string path = findSourceFile(item.src, bases);
        EffectSource source;
        bool known = false;
        if (!path.empty()) {
            // Unlike a filter, an effect item tolerates an unusable source: the error ends here
            // and the item is bound to "none" with a warning.
            try {
                source = readEffectSource(path);
                known = true;
            } catch (const CRenderError&) {
            }
        }
        if (known) {
            bindEffect(item, registry.find(source.effect), source.defaults);
        } else {
            media::mediaLog(media::LOG_WARNING, "effect \"%s\" is not an effect this engine knows; it does nothing",
                            item.src.c_str());
            bindEffect(item, registry.find("none"), {});
        }
        break;
    }
    case EItemKind::Picture:
        bindEffect(item, registry.find("kenburns"), {});
        break;
    case EItemKind::Loop:
        // The loop itself gets no effect; only what it repeats is resolved.
        if (item.child)
            resolveItem(*item.child, bases);
        break;
    case EItemKind::TrackList:
        if (item.list)
            resolveList(*item.list, bases);
        break;
    default:
        break;
    }
}

} // namespace

// Works in place, so when a filter throws, items visited before it are already bound.
void resolveEffects(Description& description, const EffectBases& bases)
{
    if (description.video)
        resolveList(*description.video, bases);
}

} // namespace kestrel::render
