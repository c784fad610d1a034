/*
 * Catches only CRenderError and records it without ending the calling test, so callers must check
 * for null before using the result; any other exception passes through.
 */
#include "engine/tests/description_support/engine_reads.h"

#include <gtest/gtest.h>

#include "engine/render/render_error.h"

namespace kestrel::render::testing {

std::shared_ptr<Description> engineReads(std::string_view text)
{
    try {
        std::shared_ptr<Description> read = parseDescription(text);
        EXPECT_TRUE(read) << "the engine read no description";
        return read;
    } catch (const CRenderError& error) {
        ADD_FAILURE() << "the engine refuses the description (" << error.code() << "): " << error.what();
    }
    return nullptr;
}

} // namespace kestrel::render::testing
