// A scanner library with one grey 4 x 4 device whose reader thread, as many backends' do, fills the frame and
// then still has work of its own before it ends; the read that completes the frame ends the thread as such
// backends do, and counts whether it was still running then.
#include <sane/sane.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kSide = 4;
constexpr int kBytes = kSide * kSide;

struct Device
{
    std::thread reader;
    std::atomic<bool> filled{false};
    std::atomic<bool> running{false};
    int delivered = 0;
    bool started = false;
};

Device g_device;
std::atomic<int> g_endedWhileRunning{0};
const SANE_Device g_entry{"lingering:0", "Lingering", "frame", "virtual device"};
const SANE_Device* g_list[] = {&g_entry, nullptr};

void endReader()
{
    if (g_device.reader.joinable())
        g_device.reader.join();
}

} // namespace

#pragma GCC visibility push(default)
extern "C" {

// How many frames were completed while their reader thread still ran.
int lingering_frames_ended_while_running()
{
    return g_endedWhileRunning.load();
}

SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback)
{
    if (version)
        *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

void sane_exit() {}

SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool)
{
    *list = g_list;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_open(SANE_String_Const, SANE_Handle* handle)
{
    *handle = &g_device;
    return SANE_STATUS_GOOD;
}

void sane_close(SANE_Handle)
{
    endReader();
}

const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle, SANE_Int)
{
    return nullptr;
}

SANE_Status sane_control_option(SANE_Handle, SANE_Int option, SANE_Action action, void* value, SANE_Int*)
{
    if (option != 0 || action != SANE_ACTION_GET_VALUE)
        return SANE_STATUS_INVAL;
    *static_cast<SANE_Int*>(value) = 1;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters* p)
{
    *p = SANE_Parameters{SANE_FRAME_GRAY, SANE_TRUE, kSide, kSide, kSide, 8};
    return SANE_STATUS_GOOD;
}

SANE_Status sane_start(SANE_Handle)
{
    endReader();
    g_device.filled = false;
    g_device.running = true;
    g_device.delivered = 0;
    g_device.started = true;
    g_device.reader = std::thread([] {
        g_device.filled = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g_device.running = false;
    });
    return SANE_STATUS_GOOD;
}

SANE_Status sane_read(SANE_Handle, SANE_Byte* data, SANE_Int max, SANE_Int* length)
{
    *length = 0;
    if (!g_device.started || g_device.delivered == kBytes)
        return SANE_STATUS_EOF;
    while (!g_device.filled)
        std::this_thread::yield();
    const int count = max < kBytes - g_device.delivered ? max : kBytes - g_device.delivered;
    for (int i = 0; i < count; ++i)
        data[i] = static_cast<SANE_Byte>(16 * (g_device.delivered + i));
    g_device.delivered += count;
    *length = count;
    if (g_device.delivered == kBytes) {
        if (g_device.running)
            ++g_endedWhileRunning;
        endReader();
    }
    return SANE_STATUS_GOOD;
}

void sane_cancel(SANE_Handle)
{
    endReader();
    g_device.started = false;
}

} // extern "C"
#pragma GCC visibility pop
