#include "graphics/dialogs/acquire/sane_scanner.h"

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <wx/choicdlg.h>
#include <wx/msgdlg.h>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "framework/core/object/singleton.h"
#include "framework/core/toolkit/glue.h"
#include "framework/platform/information.h"
#include "framework/platform/registry.h"
#include "graphics/dialogs/acquire/acquire_limits.h"
#include "graphics/dialogs/acquire/sane_frames.h"
#include "graphics/document/toolkit_helpers.h"

namespace graphics::components {

// The library's entries, and whether it is started: SANE is started once for all scanners that live at a time,
// and ended with the last one, so each new set of scanners reads the device configuration afresh.
struct CSaneLibrary
{
    void* module = nullptr;
    decltype(&sane_init) init = nullptr;
    decltype(&sane_exit) exit = nullptr;
    decltype(&sane_get_devices) getDevices = nullptr;
    decltype(&sane_open) open = nullptr;
    decltype(&sane_close) close = nullptr;
    decltype(&sane_get_option_descriptor) getOptionDescriptor = nullptr;
    decltype(&sane_control_option) controlOption = nullptr;
    decltype(&sane_get_parameters) getParameters = nullptr;
    decltype(&sane_start) start = nullptr;
    decltype(&sane_read) read = nullptr;
    decltype(&sane_cancel) cancel = nullptr;
    int users = 0;
    bool started = false;
};

namespace {

std::mutex g_librariesLock;

// Backends cancel their reader threads asynchronously. A thread cancelled while the C library loads its
// unwinder (on the first cancellation or thread exit of the process) dies holding the dynamic loader's lock,
// and the next dlclose or dlopen waits for ever. One thread that ends through pthread_exit has the unwinder
// loaded before any backend thread runs.
void loadThreadUnwinder()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_t thread;
        if (::pthread_create(&thread, nullptr, [](void*) -> void* { ::pthread_exit(nullptr); }, nullptr) == 0)
            ::pthread_join(thread, nullptr);
    });
}

// The kernel's ids of the threads of this process, sorted.
std::vector<long> processThreadIds()
{
    std::vector<long> ids;
    if (DIR* folder = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(folder))
            if (entry->d_name[0] != '.')
                ids.push_back(std::strtol(entry->d_name, nullptr, 10));
        ::closedir(folder);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool threadRuns(long id)
{
    return ::access(("/proc/self/task/" + std::to_string(id)).c_str(), F_OK) == 0;
}

template <class Entry> bool resolve(void* module, const char* name, Entry& entry)
{
    entry = reinterpret_cast<Entry>(::dlsym(module, name));
    return entry != nullptr;
}

// Loaded on first use and kept for the process: backends the library loads may leave threads and exit
// handlers behind. Null when the library or one of its entries is missing.
CSaneLibrary* loadLibrary(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<CSaneLibrary>>* libraries =
        new std::map<std::string, std::unique_ptr<CSaneLibrary>>();
    std::unique_ptr<CSaneLibrary>& entry = (*libraries)[name];
    if (entry)
        return entry->module ? entry.get() : nullptr;
    entry = std::make_unique<CSaneLibrary>();
    void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    CSaneLibrary& l = *entry;
    const bool complete = resolve(module, "sane_init", l.init) && resolve(module, "sane_exit", l.exit) &&
                          resolve(module, "sane_get_devices", l.getDevices) && resolve(module, "sane_open", l.open) &&
                          resolve(module, "sane_close", l.close) &&
                          resolve(module, "sane_get_option_descriptor", l.getOptionDescriptor) &&
                          resolve(module, "sane_control_option", l.controlOption) &&
                          resolve(module, "sane_get_parameters", l.getParameters) &&
                          resolve(module, "sane_start", l.start) && resolve(module, "sane_read", l.read) &&
                          resolve(module, "sane_cancel", l.cancel);
    if (!complete) {
        ::dlclose(module);
        entry = std::make_unique<CSaneLibrary>();
        return nullptr;
    }
    l.module = module;
    return &l;
}

peru::String settingsKey()
{
    std::string key = "Software\\";
    key.append(peru::win32::kProgramCompanyName).append("\\").append(peru::win32::kProgramProductName);
    return peru::String(key);
}

// Device texts are meant to be UTF-8; anything else is shown byte by byte.
wxString deviceText(const char* text)
{
    if (!text)
        return wxString();
    const wxString utf8 = wxString::FromUTF8(text);
    return utf8.empty() && *text ? wxString(text, wxConvISO8859_1) : utf8;
}

void showReceiveError()
{
    wxMessageBox(peru::localizeWx("ced.CTwain_MSW.CouldntReceiveImage",
                                  "Image could not be received from the scanner.\nPlease try a smaller resolution and "
                                  "try again."),
                 peru::localizeWx("ced.CTwain_MSW.Error", "Error"), wxOK | wxCENTRE, nullptr);
}

CSaneFrameParameters toFrameParameters(const SANE_Parameters& p)
{
    CSaneFrameParameters result;
    result.format = static_cast<int>(p.format);
    result.lastFrame = p.last_frame != SANE_FALSE;
    result.bytesPerLine = p.bytes_per_line;
    result.pixelsPerLine = p.pixels_per_line;
    result.lines = p.lines;
    result.depth = p.depth;
    return result;
}

// The frames of one picture, read on a worker thread. The GUI thread may cancel it at any time; then whatever
// was read is dropped.
class CSaneReader : public peru::CObject
{
public:
    enum Result { kRunning, kStartFailed, kPicture, kTooLarge, kUnreadable, kFailed, kCancelled };

    CSaneReader(const CSaneLibrary& library, SANE_Handle device) : m_library(library), m_device(device)
    {
        peru::createSignal(m_finished);
    }

    void run()
    {
        try {
            m_result = read();
        } catch (...) {
            m_result = kFailed;
        }
        if (m_cancelled)
            m_result = kCancelled;
        m_finished->set();
    }

    void cancel() { m_cancelled = true; }
    peru::ISignal& finished() { return *m_finished; }
    Result result() const { return m_result; }
    wxImage takeImage() { return std::move(m_image); }

private:
    // A three-pass scan has the most frames.
    static constexpr std::size_t kMaxFrames = 3;
    // Bytes asked for per read; growth step of a frame of unknown height.
    static constexpr std::size_t kChunk = 64 * 1024;

    Result read()
    {
        std::vector<CSaneFrame> frames;
        std::uint64_t total = 0;
        while (!m_cancelled) {
            const std::vector<long> before = processThreadIds();
            if (m_library.start(m_device) != SANE_STATUS_GOOD)
                return frames.empty() ? kStartFailed : kFailed;
            m_backendThreads.clear();
            const std::vector<long> after = processThreadIds();
            std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                                std::back_inserter(m_backendThreads));
            SANE_Parameters announced{};
            if (m_library.getParameters(m_device, &announced) != SANE_STATUS_GOOD)
                return kFailed;
            CSaneFrame frame;
            frame.parameters = toFrameParameters(announced);
            CSaneFrameParameters& p = frame.parameters;
            if (p.bytesPerLine <= 0 || p.pixelsPerLine <= 0 || (p.lines <= 0 && p.lines != -1))
                return kUnreadable;
            if (SaneExceedsLimit(p))
                return kTooLarge;
            const bool heightKnown = p.lines > 0;
            const std::uint64_t frameBytes = std::uint64_t(p.bytesPerLine) * std::uint64_t(std::max(p.lines, 0));
            if (heightKnown && total + frameBytes > std::uint64_t(kMaxAcquiredImageBytes))
                return kTooLarge;
            // A known frame is read up to its announced size; one of unknown height up to the limit, in its data
            // and in the picture its lines make, and a byte more tells that it went past it.
            const std::uint64_t most = std::min(std::uint64_t(kMaxAcquiredImageBytes) - total,
                                                SaneMostLines(p) * std::uint64_t(p.bytesPerLine));
            const std::uint64_t bound = heightKnown ? frameBytes : most + 1;
            const Result status = readFrame(frame, heightKnown, bound);
            if (status != kPicture)
                return status;
            if (!heightKnown) {
                p.lines = static_cast<int>(frame.bytes.size() / std::size_t(p.bytesPerLine));
                if (p.lines <= 0)
                    return kUnreadable;
                frame.bytes.resize(std::size_t(p.lines) * std::size_t(p.bytesPerLine));
            }
            total += frame.bytes.size();
            const bool last = p.lastFrame;
            frames.push_back(std::move(frame));
            if (last)
                break;
            if (frames.size() >= kMaxFrames)
                return kUnreadable;
        }
        if (m_cancelled)
            return kCancelled;
        m_image = SaneFramesToImage(frames);
        return m_image.IsOk() ? kPicture : kUnreadable;
    }

    Result readFrame(CSaneFrame& frame, bool heightKnown, std::uint64_t bound)
    {
        std::vector<std::uint8_t>& bytes = frame.bytes;
        // A short frame keeps zero bytes where the device sent nothing.
        bytes.assign(heightKnown ? std::size_t(bound) : std::min<std::size_t>(kChunk, std::size_t(bound)), 0);
        std::size_t filled = 0;
        while (!m_cancelled) {
            if (filled == bytes.size()) {
                if (heightKnown)
                    break;
                if (bytes.size() >= bound)
                    return kTooLarge;
                bytes.resize(std::min<std::size_t>(bytes.size() + kChunk * 16, std::size_t(bound)));
            }
            auto ask = static_cast<SANE_Int>(std::min<std::size_t>(bytes.size() - filled, kChunk));
            // The read that completes a frame makes a backend end the frame's reader thread, which some cancel
            // asynchronously: one cancelled while it frees its buffer dies holding the allocator's lock, and the
            // scan never ends. The last byte is taken once the threads the start made have ended on their own.
            if (heightKnown && filled + std::size_t(ask) == bytes.size()) {
                if (ask > 1)
                    --ask;
                else
                    waitForBackendThreads();
                if (m_cancelled)
                    continue;
            }
            SANE_Int got = 0;
            const SANE_Status status = m_library.read(m_device, bytes.data() + filled, ask, &got);
            if (status == SANE_STATUS_EOF)
                break;
            if (status != SANE_STATUS_GOOD || got < 0 || got > ask)
                return kFailed;
            filled += std::size_t(got);
            if (got == 0)
                peru::getThreadManager()->sleep(1);
        }
        if (m_cancelled)
            return kCancelled;
        if (!heightKnown)
            bytes.resize(filled);
        return kPicture;
    }

    // Up to a second: a backend may keep its thread until it is told to end.
    void waitForBackendThreads()
    {
        for (int waited = 0; waited < 1000 && !m_cancelled; ++waited) {
            if (std::none_of(m_backendThreads.begin(), m_backendThreads.end(), threadRuns))
                return;
            peru::getThreadManager()->sleep(1);
        }
    }

    const CSaneLibrary& m_library;
    SANE_Handle m_device;
    // The threads that came with the last start.
    std::vector<long> m_backendThreads;
    peru::P<peru::ISignal> m_finished;
    std::atomic<bool> m_cancelled{false};
    Result m_result = kRunning;
    wxImage m_image;
};

} // namespace

CSaneScanner::CSaneScanner(wxWindow* parent, const std::string& library) : m_parent(parent)
{
    std::lock_guard<std::mutex> lock(g_librariesLock);
    m_library = loadLibrary(library);
    if (!m_library)
        return;
    if (m_library->users == 0) {
        loadThreadUnwinder();
        SANE_Int version = 0;
        m_library->started = m_library->init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    ++m_library->users;
    m_started = m_library->started;
}

CSaneScanner::~CSaneScanner()
{
    closeDevice();
    m_bitmap.reset();
    if (!m_library)
        return;
    std::lock_guard<std::mutex> lock(g_librariesLock);
    if (--m_library->users == 0 && m_library->started) {
        m_library->exit();
        m_library->started = false;
    }
}

bool CSaneScanner::IsAvailable()
{
    return m_library && m_started;
}

std::string CSaneScanner::GetDefaultSource()
{
    try {
        const peru::P<peru::win32::CRegistryValueStore> store =
            peru::win32::newRegistryValueStore(peru::win32::kHKeyCurrentUser, settingsKey(), peru::kValueStoreRead);
        if (!store || !store->isOpen())
            return std::string();
        return store->getString(peru::String(kDefaultSourceValue), peru::String()).str();
    } catch (const peru::CException&) {
        return std::string();
    }
}

void CSaneScanner::SetDefaultSource(const std::string& device)
{
    try {
        const peru::P<peru::win32::CRegistryValueStore> store =
            peru::win32::newRegistryValueStore(peru::win32::kHKeyCurrentUser, settingsKey(), peru::kValueStoreWrite);
        if (store)
            store->setString(peru::String(kDefaultSourceValue), peru::String(device));
    } catch (const peru::CException&) {
        // The choice is then only not remembered.
    }
}

std::string CSaneScanner::firstDevice()
{
    const SANE_Device** devices = nullptr;
    if (m_library->getDevices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices)
        return std::string();
    for (int i = 0; devices[i]; ++i)
        if (devices[i]->name && *devices[i]->name)
            return devices[i]->name;
    return std::string();
}

bool CSaneScanner::SelectSource()
{
    if (!IsAvailable() || m_scanning)
        return false;
    const SANE_Device** devices = nullptr;
    if (m_library->getDevices(&devices, SANE_FALSE) != SANE_STATUS_GOOD)
        devices = nullptr;
    std::vector<std::string> names;
    wxArrayString labels;
    for (int i = 0; devices && devices[i]; ++i) {
        const SANE_Device& device = *devices[i];
        if (!device.name || !*device.name)
            continue;
        names.emplace_back(device.name);
        wxString label = (deviceText(device.vendor) + " " + deviceText(device.model)).Strip(wxString::both);
        labels.Add(label.empty() ? deviceText(device.name) : label + " (" + deviceText(device.name) + ")");
    }
    const std::string current = GetDefaultSource();
    // Without a choice of its own, the first device is the default.
    if (!m_sourceChosen)
        m_sourceChosen = !current.empty() || !names.empty();
    wxSingleChoiceDialog dialog(m_parent, peru::localizeWx("ced.CSaneScanner.Sources", "Scanners and cameras:"),
                                peru::localizeWx("ced.CSaneScanner.SelectSource", "Select Source"), labels);
    const auto found = std::find(names.begin(), names.end(), current);
    if (found != names.end())
        dialog.SetSelection(static_cast<int>(found - names.begin()));
    if (dialog.ShowModal() == wxID_OK) {
        const int selection = dialog.GetSelection();
        if (selection >= 0 && selection < static_cast<int>(names.size())) {
            SetDefaultSource(names[std::size_t(selection)]);
            m_sourceChosen = true;
        }
    }
    return m_sourceChosen;
}

void CSaneScanner::setScanMode(void* handle)
{
    SANE_Int count = 0;
    if (m_library->controlOption(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return;
    // Option counts come from the device: a bound keeps a broken one from running away.
    count = std::min<SANE_Int>(count, 4096);
    for (SANE_Int option = 1; option < count; ++option) {
        const SANE_Option_Descriptor* d = m_library->getOptionDescriptor(handle, option);
        if (!d || !d->name || std::strcmp(d->name, SANE_NAME_SCAN_MODE) != 0)
            continue;
        if (d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap) ||
            d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !d->constraint.string_list || d->size <= 0)
            return;
        for (const SANE_String_Const* value = d->constraint.string_list; *value; ++value) {
            const wxString text = deviceText(*value);
            const bool wanted = text.IsSameAs(deviceText(m_mode.c_str()), false) ||
                                (m_mode == SANE_VALUE_SCAN_MODE_COLOR && text.IsSameAs("Colour", false));
            if (!wanted || std::strlen(*value) >= std::size_t(d->size))
                continue;
            std::vector<char> buffer(std::size_t(d->size), '\0');
            std::memcpy(buffer.data(), *value, std::strlen(*value));
            SANE_Int info = 0;
            m_library->controlOption(handle, option, SANE_ACTION_SET_VALUE, buffer.data(), &info);
            return;
        }
        return;
    }
}

void CSaneScanner::closeDevice()
{
    if (!m_device)
        return;
    // Ends the acquisition (also after its last frame), then lets go of the device.
    m_library->cancel(m_device);
    m_library->close(m_device);
    m_device = nullptr;
}

bool CSaneScanner::RunMessageLoop(peru::ISignal* cancel)
{
    if (!IsAvailable() || m_scanning)
        return false;
    closeDevice();
    std::string name = GetDefaultSource();
    if (name.empty())
        name = firstDevice();
    if (name.empty())
        return false;
    SANE_Handle device = nullptr;
    if (m_library->open(name.c_str(), &device) != SANE_STATUS_GOOD || !device)
        return false;
    m_device = device;
    m_lastDevice = name;
    setScanMode(device);

    peru::P<CSaneReader> reader = peru::adoptPtr(new CSaneReader(*m_library, device));
    peru::P<peru::IThread> thread;
    try {
        peru::getThreadManager()->createThread(thread, peru::makeThreadFunction(reader.get(), &CSaneReader::run, true));
    } catch (const peru::CException&) {
        thread.reset();
    }
    if (!thread) {
        closeDevice();
        return false;
    }
    m_scanning = true;
    m_done = false;
    bool cancelled = false;
    // The nested loop: the toolkit's events (timers too) go on while the device delivers.
    while (!reader->finished().wait(0)) {
        if (!cancelled && cancel && cancel->isSet()) {
            cancelled = true;
            reader->cancel();
            m_library->cancel(device);
        }
        DispatchPendingEvents();
        reader->finished().wait(10);
    }
    thread->join();
    m_scanning = false;
    closeDevice();

    switch (reader->result()) {
    case CSaneReader::kStartFailed:
        return false;
    case CSaneReader::kTooLarge:
    case CSaneReader::kUnreadable:
        showReceiveError();
        return true;
    case CSaneReader::kPicture: {
        m_bitmap.reset();
        const wxImage image = reader->takeImage();
        auto bitmap = std::make_unique<wxBitmap>(image);
        if (!bitmap->IsOk()) {
            showReceiveError();
            return true;
        }
        m_bitmap = std::move(bitmap);
        m_done = true;
        if (m_listener)
            m_listener->OnImageScanned(m_bitmap.get());
        return true;
    }
    default:
        return true;
    }
}

// ---- the factory ----

namespace {

std::string& libraryName()
{
    static std::string name;
    return name;
}

} // namespace

void CScanManager::create(peru::P<CScanManager>& out)
{
    out = peru::adoptPtr(new CScanManager());
}

peru::P<CScanManager> CScanManager::GetInstance()
{
    return peru::singletonInstance<CScanManager, &CScanManager::create>();
}

void CScanManager::SetLibraryName(const std::string& name)
{
    libraryName() = name;
}

std::string CScanManager::GetLibraryName()
{
    return libraryName().empty() ? std::string(CSaneScanner::kSystemLibrary) : libraryName();
}

peru::P<IImageScanner> CScanManager::CreateScanner(wxWindow* window)
{
    peru::P<CSaneScanner> scanner = peru::adoptPtr(new CSaneScanner(window, GetLibraryName()));
    if (!scanner->IsAvailable())
        wxMessageBox(peru::localizeWx("ced.CScanManager.CouldntInitializeScanner",
                                      "Scanner could not be initialized. Scanning not possible."),
                     peru::localizeWx("ced.CScanManager.Information", "Information"), wxOK | wxCENTRE, nullptr);
    return peru::P<IImageScanner>(scanner.get());
}

} // namespace graphics::components
