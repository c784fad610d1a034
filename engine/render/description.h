// A render description as the engine holds it once read: track lists, tracks, items and their parameters.
// Immutable after parsing and effect resolution, so renderers on any thread share one.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::render {

class IEffect;

// --- parameters -----------------------------------------------------------------------------------------------

enum class EParamType { Boolean, Bool, Float, Integer, String, Uri, Passthrough };

struct Param
{
    std::string name;
    EParamType type = EParamType::String;
    std::string text;    // the value as UTF-8 (a string's Base64 already decoded)
    double number = 0.0; // Float, Integer
    bool flag = false;   // Boolean, Bool
};

// Named parameters in order. Setting a name that is there replaces its value in place, so the later one wins.
class CParams
{
public:
    void set(Param param);
    void merge(const CParams& later);
    const Param* find(std::string_view name) const;
    const std::vector<Param>& items() const { return m_items; }

    // Numbers from Float and Integer parameters, and from texts that hold one; `fallback` otherwise.
    double number(std::string_view name, double fallback) const;
    int integer(std::string_view name, int fallback) const;
    // True exactly for a flag that is set, or a text "1" or "true".
    bool flag(std::string_view name, bool fallback) const;
    std::string text(std::string_view name, std::string_view fallback = {}) const;

private:
    std::vector<Param> m_items;
};

// --- items ----------------------------------------------------------------------------------------------------

enum class EItemKind { Video, Audio, Filter, Loop, TrackList, Theme, Effect, Picture };

struct TrackList;

struct Movie
{
    std::string src;
    std::string infileId;
};

struct Item
{
    EItemKind kind = EItemKind::Filter;
    std::string id;
    double duration = 0.0;

    // video, audio
    double startTime = 0.0;
    std::string src; // also the filter's source file, the theme file and the effect's uri
    std::string infileId;
    std::optional<std::array<int, 4>> clippingRect; // x, y, width, height in source pixels
    double rotation = 0.0;                          // radians, counter-clockwise; also the picture's
    bool mirrorVertical = false;
    bool mirrorHorizontal = false;
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    bool silent() const { return kind == EItemKind::Audio && src == "silent"; }

    // filter, effect, picture: the description's own parameters (a picture's are written as the Ken Burns
    // parameters: first, rotation, enableshadow, color, startx ... endz)
    CParams params;
    // set by resolution: the effect and the parameters it renders with (its defaults, then the above)
    std::shared_ptr<const IEffect> effect;
    CParams effectiveParams;

    std::shared_ptr<Item> child;     // loop
    std::shared_ptr<TrackList> list; // nested videotracklist
    std::vector<Movie> movies;       // theme
};

struct TrackRect
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0; // 0: to the frame's edge
    double height = 0.0;
};

struct Track
{
    double start = 0.0;
    double duration = 0.0;
    TrackRect rect;
    int index = 0;
    bool enabled = true;
    std::shared_ptr<Item> item; // none: the track shows nothing
};

struct TrackList
{
    std::string id;
    double duration = 0.0;
    std::vector<Track> tracks;
};

struct Description
{
    std::string id;
    std::shared_ptr<TrackList> video; // none: an empty show
    std::shared_ptr<TrackList> audio;
};

// Reads a render description: an `infile` root, or any root whose first child element is `infile`
// (`kestrel-xml`). Invalid UTF-8 bytes are read as Latin-1. Throws CRenderError: 1 for a text nested deeper
// than kMaxElementDepth (logged), 5 for anything that does not read. Effects are not resolved yet.
std::shared_ptr<Description> parseDescription(std::string_view text);

} // namespace kestrel::render
