#include "app/project/files/project_render_description.h"

#include "app/core/catalogues/plugin_manager.h"
#include "render/model/extra_params.h"
#include "render/writers/tracklist_writer.h"

namespace med {

namespace {

// The fade's "fadein" value, which its default parameters share with the descriptor.
peru::P<CExtraParamsStringValue> projectRenderFadeInValue(const CPluginItem& fade)
{
    const peru::P<IExtraParams> params = fade.createDefaultParams();
    auto* set = dynamic_cast<CExtraParamsImpl*>(params.get());
    if (!set)
        return nullptr;
    const peru::P<CExtraParamsValue> value = set->findByName("fadein");
    return peru::P<CExtraParamsStringValue>(dynamic_cast<CExtraParamsStringValue*>(value.get()));
}

} // namespace

wxString composeRenderDescriptionText(ITracklistWriter& writer, const ProjectRenderSources& sources)
{
    if (sources.writeTrackList)
        sources.writeTrackList(writer);
    if (sources.hasMusic && sources.writeMusic) {
        writer.resetAudioTracklist(false);
        sources.writeMusic(writer);
    }
    if (sources.globalFadeInOut && sources.fade) {
        const peru::P<CExtraParamsStringValue> fadeIn = projectRenderFadeInValue(*sources.fade);
        // The value belongs to the descriptor: put its default back afterwards, so no later use of the
        // filter inherits the last fade's direction.
        const wxString original = fadeIn ? fadeIn->getValue() : wxString();
        if (fadeIn)
            fadeIn->setValue("true");
        writer.writeTransition(sources.fade, 0.0, 1.0, false, false, 100);
        if (fadeIn)
            fadeIn->setValue("false");
        writer.writeTransition(sources.fade, writer.getCurrentTime() - 1.0, 1.8, false, false, 100);
        if (fadeIn)
            fadeIn->setValue(original);
    }
    return writer.getXml();
}

} // namespace med
