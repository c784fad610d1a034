// Descriptions prepared once for every node and extractor of the same text, size and rate, and the host's
// rasteriser as the painter of their graphic documents.
#pragma once

#include "engine/render/documents.h"
#include "engine/render/renderer.h"

#include <functional>
#include <memory>
#include <string>

namespace kestrel::engine {

// A document source that paints through the host's rasteriser (KestrelHostServices), one per description.
std::shared_ptr<render::CDocumentSource> hostDocuments();

// The prepared renderer of `key` while anything still holds it and the archives its documents were painted
// from are unchanged; otherwise `prepare(documents)`'s, with a new source of the host's documents. `prepare` is
// called on this thread with no engine lock held (the host's rasteriser may create nodes from inside it).
using PrepareFunction = std::function<std::shared_ptr<render::CRenderer>(std::shared_ptr<render::CDocumentSource>)>;
std::shared_ptr<render::CRenderer> sharedRenderer(const std::string& key, const PrepareFunction& prepare);

// The key of a description text prepared for a size and rate (and the bases its effects were resolved from).
std::string preparedKey(const char* text, const char* filterBase, const char* animationBase,
                        const render::RenderFormat& format);

} // namespace kestrel::engine
