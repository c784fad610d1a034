#pragma once
// The audio service. LUMETTA_AUDIO_DEVICE chooses the output: "null" is our own null device
// (the only device then), any other value names the ALSA PCM of the default device; unset, the
// default device is ALSA's "default". Devices 0 to count - 1 are the playback PCMs of the sound
// cards, opened through ALSA's plug layer, which converts every format.
#include <string>
#include <vector>

#include "framework/platform/audio_out_device.h"

namespace peru::media::win32 {

class CSystem : public CObject, public virtual ISystem
{
public:
    std::int32_t getDeviceCount() override;
    P<IAudioOutDevice> createDevice(std::int32_t id) override;
    P<IAudioOutDevice> getDefaultDevice() override { return createDevice(-1); }
    bool hasDefaultDevice(bool test) override;
    String writeDeviceReport() override;

    struct CardDevice
    {
        std::string pcmName;
        std::string name;
    };
    // The playback PCMs of the sound cards, in card and device order.
    static std::vector<CardDevice> listCardDevices();
};

} // namespace peru::media::win32
