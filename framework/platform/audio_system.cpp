/*
 * Builds wave-out devices from an environment variable and ALSA's card list, and describes them as
 * XML. Id -1 stands for the default device, and ids from 0 index the card list. That list is read
 * anew on each call, so an id keeps its meaning only while the cards stay the same. Each call of
 * createDevice makes a new device around its own sink, and a null result means that there is no
 * such device.
 */
#include "framework/platform/audio_system.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/core/object/singleton.h"

namespace peru::media::win32 {

namespace {

// The twelve bits 0x1 to 0x800. They are offered for every device, whatever the card itself
// supports.
constexpr std::uint32_t kAllFormats = 0xFFF;
constexpr std::uint32_t kAllFunctions =
    IAudioOutDevice::kLeftRightVolume | IAudioOutDevice::kVolume | IAudioOutDevice::kSampleAccurate;

// The value of LUMETTA_AUDIO_DEVICE; empty when unset.
std::string chosenDevice()
{
    const char* value = std::getenv("LUMETTA_AUDIO_DEVICE");
    // A std::string must not be built from a null pointer. A variable set to nothing therefore
    // counts as unset.
    return value ? value : "";
}

bool isNullChosen()
{
    return chosenDevice() == "null";
}

// True when the PCM exists; a PCM that another program holds exists.
bool pcmExists(const char* name)
{
    quietAlsa();
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, because a plain open may wait for as long as another program holds the PCM.
    const int error = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error == 0)
        snd_pcm_close(pcm);
    return error == 0 || error == -EBUSY;
}

P<IAudioOutDevice> makeDevice(std::int32_t id, const std::string& name, const P<CAudioSink>& sink)
{
    return adoptPtr<IAudioOutDevice>(
        new CAudioOutDevice(id, String(name), formatsFromWaveBits(kAllFormats), kAllFunctions, sink));
}

} // namespace

std::vector<CSystem::CardDevice> CSystem::listCardDevices()
{
    quietAlsa();
    std::vector<CardDevice> devices;
    // ALSA's walk starts from -1 and gives -1 again after the last card; the device walk below
    // works the same way.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* control = nullptr;
        const std::string hw = "hw:" + std::to_string(card);
        // A card that cannot be opened is skipped and takes up no id, and there is no handle to
        // close.
        if (snd_ctl_open(&control, hw.c_str(), 0) < 0)
            continue;
        snd_ctl_card_info_t* info = nullptr;
        snd_ctl_card_info_alloca(&info);
        snd_pcm_info_t* pcm = nullptr;
        snd_pcm_info_alloca(&pcm);
        if (snd_ctl_card_info(control, info) == 0) {
            int device = -1;
            while (snd_ctl_pcm_next_device(control, &device) == 0 && device >= 0) {
                snd_pcm_info_set_device(pcm, static_cast<unsigned>(device));
                snd_pcm_info_set_subdevice(pcm, 0);
                snd_pcm_info_set_stream(pcm, SND_PCM_STREAM_PLAYBACK);
                // The query fails for a device without a playback stream, so devices that only
                // capture are left out.
                if (snd_ctl_pcm_info(control, pcm) < 0)
                    continue;
                // The card is named by its id text, not its number, as in plughw:CARD=PCH,DEV=0.
                devices.push_back(
                    {"plughw:CARD=" + std::string(snd_ctl_card_info_get_id(info)) + ",DEV=" + std::to_string(device),
                     snd_ctl_card_info_get_longname(info)});
            }
        }
        snd_ctl_close(control);
    }
    return devices;
}

std::int32_t CSystem::getDeviceCount()
{
    // With the null device chosen, no card is looked at, and ids -1 and 0 both lead to it.
    if (isNullChosen())
        return 1;
    return static_cast<std::int32_t>(listCardDevices().size());
}

P<IAudioOutDevice> CSystem::createDevice(std::int32_t id)
{
    if (isNullChosen()) {
        if (id != -1 && id != 0)
            return nullptr;
        return makeDevice(id, "null", adoptPtr<CAudioSink>(new CNullAudioSink));
    }
    if (id == -1) {
        const std::string chosen = chosenDevice();
        // A PCM named by the user is taken as named; opening it tells whether it exists.
        if (chosen.empty() && !pcmExists("default"))
            return nullptr;
        const std::string pcm = chosen.empty() ? "default" : chosen;
        return makeDevice(id, pcm, adoptPtr<CAudioSink>(new CAlsaAudioSink(pcm)));
    }
    const std::vector<CardDevice> devices = listCardDevices();
    // The sign is tested before the cast to size_t below, which would turn a negative id into a
    // huge index.
    if (id < 0 || id >= static_cast<std::int32_t>(devices.size()))
        return nullptr;
    const CardDevice& device = devices[static_cast<std::size_t>(id)];
    return makeDevice(id, device.name, adoptPtr<CAudioSink>(new CAlsaAudioSink(device.pcmName)));
}

bool CSystem::hasDefaultDevice(bool test)
{
    P<IAudioOutDevice> device = getDefaultDevice();
    if (!device)
        return false;
    if (!test)
        return true;
    // Any failure to open means no usable device. A PCM held by another program can thus be
    // present without the test and absent with it.
    try {
        device->open(device->getPreferredFormat());
        device->close();
        return true;
    } catch (...) {
        return false;
    }
}

String CSystem::writeDeviceReport()
{
    std::string text = "<audiodeviceinfos>\n";
    text += std::string("\t<hasdefault valueWithTest=\"") + (hasDefaultDevice(true) ? "true" : "false") +
            "\" valueWithoutTest=\"" + (hasDefaultDevice(false) ? "true" : "false") + "\">\n";
    if (P<IAudioOutDevice> device = getDefaultDevice())
        text += device->writeDeviceInfoXml().str();
    text += "\t</hasdefault>";
    text += "\t<outdevices>";
    const std::int32_t count = getDeviceCount();
    // The cards are listed again for each id, so one may have gone since the count was taken; its
    // null device is skipped.
    for (std::int32_t id = 0; id < count; ++id)
        if (P<IAudioOutDevice> device = createDevice(id))
            text += device->writeDeviceInfoXml().str();
    text += "\t</outdevices>";
    text += "</audiodeviceinfos>\n";
    return String(text);
}

} // namespace peru::media::win32

namespace peru::media {

void createSystem(P<ISystem>& out)
{
    createInto<win32::CSystem>(out);
}

P<ISystem>& getSystem()
{
    return singletonInstance<ISystem, &createSystem>();
}

} // namespace peru::media
