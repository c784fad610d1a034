/*
 * Turns the producer's flags and its two track list texts into a disc content with a single infile
 * entry, so the display settings and the entry's size come from the same isBluray and isBluray720
 * answers.
 */
#include "authoring/producers/no_menu_content_producer.h"

namespace med {

peru::P<brm::discmenuxml::CContent> CNoMenuContentProducer::produceContent()
{
    namespace dm = brm::discmenuxml;
    peru::P<dm::CContent> content = dm::CContent::create();
    dm::CDisplaySettings& display = *content->getDisplaySettings();
    display.setDisplayFormat(isPal() ? dm::CDisplaySettings::kPal : dm::CDisplaySettings::kNtsc);
    display.setFormat(isBluray() ? dm::CDisplaySettings::kBluray : dm::CDisplaySettings::kDvd);
    display.setAspect(isWide() ? dm::CDisplaySettings::kAspect169 : dm::CDisplaySettings::kAspect43);

    peru::P<dm::CInfile> entry = dm::CInfile::create();
    entry->setId("slideshow");
    kestrel::infilexml::CInfile& description = *entry->getRenderDescription();
    description.setId("slideshow");
    // The toolkit holds the printed descriptions as characters; the reader wants their UTF-8 bytes.
    kestrel::infilexml::parseVideoTracklist(description, getVideoDescription().utf8_string());
    // Parsing has to come first, because the list that gets its id here is the one read from the
    // text.
    description.getVideoTracklist()->setListId("slideshow-video");
    kestrel::infilexml::parseAudioTracklist(description, getAudioDescription().utf8_string());
    description.getAudioTracklist()->setListId("slideshow-audio");

    // Only Blu-ray sets a size, and the entry and the display get the same one, for example 1280
    // by 720 for both. A DVD leaves both sizes as they were created.
    if (isBluray()) {
        const std::int32_t width = isBluray720() ? 1280 : 1920;
        const std::int32_t height = isBluray720() ? 720 : 1080;
        entry->setVideoWidth(width);
        entry->setVideoHeight(height);
        display.setWidth(width);
        display.setHeight(height);
    }
    content->getInfiles()->addInfile(entry);
    return content;
}

} // namespace med
