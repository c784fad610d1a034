#pragma once
// A file system whose reads (and, when asked, look-ups and stats) never return until the test lets go, as a hung
// network share's: the kernel's FUSE,
// served by a thread of this process. A read of a held file waits in the kernel (a signal does not end it) until
// release() answers it or the file system ends. Mounting needs the right to mount (root, or a user namespace that
// allows it); where the machine refuses, mount() says why and the test skips.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class CHeldFileSystem
{
public:
    // Mounted on a new folder under parent; null with the reason when the machine allows no such mount.
    static std::unique_ptr<CHeldFileSystem> mount(const std::string& parent, std::string& reason);
    // Lets every waiting read go, then unmounts.
    ~CHeldFileSystem();
    CHeldFileSystem(const CHeldFileSystem&) = delete;
    CHeldFileSystem& operator=(const CHeldFileSystem&) = delete;

    // A file at the root; its reads wait while it is held. Added before the file is looked up.
    void addFile(const std::string& name, std::string bytes, bool held);
    // From now on the file is not found, as one another machine removed from the share.
    void removeFile(const std::string& name);
    std::string pathOf(const std::string& name) const { return m_folder + "/" + name; }
    const std::string& folder() const { return m_folder; }

    // How many reads wait now.
    int waitingReads() const;
    // True once that many reads wait, false when they did not come within the time.
    bool waitForWaitingReads(int count, std::chrono::milliseconds within) const;
    // From now on a new file made at the root (a write's first step) waits as a held read does, and is refused once
    // let go: a share that hangs on writes.
    void holdNewFiles();
    // How many makes of a new file wait now.
    int waitingNewFiles() const;
    // From now on a look-up of that name at the root (a stat, an access or an open's first step) and a stat of its
    // file wait in the kernel, as a hung share's metadata does; reads of the file are then held or not as it was added.
    void holdLookupsOf(const std::string& name);
    // From now on every look-up, every stat (of the root too) and every listing of the root waits.
    void holdEveryLookup();
    // How many look-ups, stats and listings wait now.
    int waitingLookups() const;
    // True once that many look-ups wait, false when they did not come within the time.
    bool waitForWaitingLookups(int count, std::chrono::milliseconds within) const;
    // Answers the waiting reads, makes and look-ups, and lets every later one through.
    void release();

private:
    struct File
    {
        std::string name;
        std::string bytes;
        bool held = false;
        bool removed = false;
    };
    struct Waiting
    {
        std::uint64_t unique = 0;
        std::uint64_t node = 0;
        std::uint64_t offset = 0;
        std::uint32_t size = 0;
    };

    CHeldFileSystem(std::string folder, int device, int stop);
    void serve();
    void answer(const char* request, std::size_t length);
    void reply(std::uint64_t unique, int error, const void* data, std::size_t size);
    void replyRead(const Waiting& read);
    // Whether this look-up, stat or listing waits; the caller holds the lock.
    bool holdsLookup(std::uint32_t opcode, std::uint64_t node, const std::string& name) const;
    const File* fileOf(std::uint64_t node) const;

    std::string m_folder;
    int m_device = -1;
    // Written to end the serving thread.
    int m_stop = -1;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<File> m_files;
    std::vector<Waiting> m_waiting;
    std::vector<std::uint64_t> m_waitingNew;
    bool m_holdNew = false;
    // Each held look-up's whole request, answered as it came once let go.
    std::vector<std::vector<char>> m_waitingLookups;
    std::vector<std::string> m_heldNames;
    bool m_holdEveryLookup = false;
    bool m_released = false;
    std::thread m_server;
};

} // namespace testsupport
