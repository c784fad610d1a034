/*
 * Serves a small set of in-memory files through a FUSE mount and leaves chosen requests
 * unanswered, so that a program using the folder hangs as it would on a dead share. After mount, a
 * thread in serve reads the kernel's requests one at a time and passes them to answer, which
 * either replies at once or queues the request and returns, so a held request does not stop the
 * others. Queued requests wait until release answers them from the caller's thread. The files, the
 * queues and the hold switches are shared by both threads under m_lock, and m_changed wakes those
 * who wait for a queue to grow.
 */
#include "tests/support/held_file_system.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr std::uint64_t kRootNode = FUSE_ROOT_ID;
// Big enough for any request the kernel sends a file system that takes no writes.
constexpr std::size_t kRequestBytes = 256 * 1024;

// The size is rounded up to blocks of 512 bytes: 1000 bytes give (1000 + 511) / 512 = 2 blocks, an
// empty file gives 0. Owner and group are those of this process, and the file mode 0444 grants no
// write.
fuse_attr attributesOf(std::uint64_t node, bool folder, std::uint64_t size)
{
    fuse_attr attr{};
    attr.ino = node;
    attr.size = size;
    attr.blocks = (size + 511) / 512;
    attr.mode = folder ? (S_IFDIR | 0755) : (S_IFREG | 0444);
    attr.nlink = folder ? 2 : 1;
    attr.uid = ::getuid();
    attr.gid = ::getgid();
    attr.blksize = 4096;
    return attr;
}

} // namespace

// Each failure undoes the steps before it, and the reason is composed first, because close and
// rmdir may overwrite errno. On failure the caller gets null and the reason; on success the reason
// is left as it was.
std::unique_ptr<CHeldFileSystem> CHeldFileSystem::mount(const std::string& parent, std::string& reason)
{
    // mkdtemp replaces the six X in place, so from here on pattern holds the real folder name.
    std::string pattern = parent + "/held-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        reason = "no folder to mount on: " + std::string(std::strerror(errno));
        return nullptr;
    }
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) {
        reason = "/dev/fuse cannot be opened: " + std::string(std::strerror(errno));
        ::rmdir(pattern.c_str());
        return nullptr;
    }
    // The fd option ties the mount to the device opened above: its requests are read from that
    // descriptor and answered on it. rootmode is octal, 40000 being the folder bit of a mode.
    const std::string options = "fd=" + std::to_string(device) +
                                ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                ",group_id=" + std::to_string(::getgid());
    if (::mount("lumetta-held", pattern.c_str(), "fuse.lumetta-held", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        reason = "this machine allows no FUSE mount here: " + std::string(std::strerror(errno));
        ::close(device);
        ::rmdir(pattern.c_str());
        return nullptr;
    }
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    std::unique_ptr<CHeldFileSystem> system(new CHeldFileSystem(pattern, device, stop));
    // The thread starts once the object is fully built. It keeps a plain pointer, which stays good
    // because the destructor joins it before the members go.
    system->m_server = std::thread([raw = system.get()] { raw->serve(); });
    // Answered once the kernel has the file system's first answer: a look-up begun before it takes its folder whole
    // (the kernel has not heard yet that names are looked up in parallel), and one held then would hold the others.
    struct stat root
    {
    };
    ::stat(system->m_folder.c_str(), &root);
    return system;
}

CHeldFileSystem::CHeldFileSystem(std::string folder, int device, int stop)
    : m_folder(std::move(folder)), m_device(device), m_stop(stop)
{}

// The order matters: held requests are answered while the device is still open, then the thread is
// stopped and joined, and only then is the device closed, so no thread uses a closed descriptor.
// The unmount is lazy (MNT_DETACH), so a file still open in the folder does not make it fail.
CHeldFileSystem::~CHeldFileSystem()
{
    release();
    const std::uint64_t one = 1;
    if (::write(m_stop, &one, sizeof one) < 0) {
        // The serving thread then ends when the device closes under it.
    }
    if (m_server.joinable())
        m_server.join();
    // Closing the device ends the connection: whatever still asks it gets an error at once.
    ::close(m_device);
    ::umount2(m_folder.c_str(), MNT_DETACH);
    ::rmdir(m_folder.c_str());
    ::close(m_stop);
}

// A file's place in m_files decides its node number, so files are appended and never moved. Of two
// present files with one name, a look-up finds the first.
void CHeldFileSystem::addFile(const std::string& name, std::string bytes, bool held)
{
    std::lock_guard lock(m_lock);
    m_files.push_back(File{name, std::move(bytes), held});
}

// The entry is marked, not erased: erasing would shift the later files to other node numbers.
// Look-ups then answer ENOENT, while a read of a node already open still gets the bytes. Adding
// the name again makes a new node.
void CHeldFileSystem::removeFile(const std::string& name)
{
    std::lock_guard lock(m_lock);
    for (File& file : m_files)
        if (file.name == name)
            file.removed = true;
}

int CHeldFileSystem::waitingReads() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_waiting.size());
}

// True at once when enough reads are already held, false when the time runs out first. Reads that
// release has answered no longer count.
bool CHeldFileSystem::waitForWaitingReads(int count, std::chrono::milliseconds within) const
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, within, [this, count] { return static_cast<int>(m_waiting.size()) >= count; });
}

void CHeldFileSystem::holdNewFiles()
{
    std::lock_guard lock(m_lock);
    m_holdNew = true;
}

int CHeldFileSystem::waitingNewFiles() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_waitingNew.size());
}

void CHeldFileSystem::holdLookupsOf(const std::string& name)
{
    std::lock_guard lock(m_lock);
    m_heldNames.push_back(name);
}

void CHeldFileSystem::holdEveryLookup()
{
    std::lock_guard lock(m_lock);
    m_holdEveryLookup = true;
}

int CHeldFileSystem::waitingLookups() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_waitingLookups.size());
}

bool CHeldFileSystem::waitForWaitingLookups(int count, std::chrono::milliseconds within) const
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, within,
                              [this, count] { return static_cast<int>(m_waitingLookups.size()) >= count; });
}

// Called with m_lock held. A look-up carries a name and matches only directly under the root; an
// attribute request carries just a node, so its name is taken from the file. Opening a folder is
// held only by holdEveryLookup.
bool CHeldFileSystem::holdsLookup(std::uint32_t opcode, std::uint64_t node, const std::string& name) const
{
    if (m_released)
        return false;
    if (m_holdEveryLookup)
        return true;
    if (opcode == FUSE_LOOKUP)
        return node == kRootNode && std::find(m_heldNames.begin(), m_heldNames.end(), name) != m_heldNames.end();
    if (opcode == FUSE_GETATTR)
        if (const File* file = fileOf(node))
            return std::find(m_heldNames.begin(), m_heldNames.end(), file->name) != m_heldNames.end();
    return false;
}

// The queues are emptied under the lock but answered after it, since replyRead and answer take
// m_lock themselves. m_released is set first: the held look-ups go through answer again and would
// otherwise be queued once more, and requests arriving later are not held.
void CHeldFileSystem::release()
{
    std::vector<Waiting> waiting;
    std::vector<std::uint64_t> made;
    std::vector<std::vector<char>> lookups;
    {
        std::lock_guard lock(m_lock);
        m_released = true;
        waiting.swap(m_waiting);
        made.swap(m_waitingNew);
        lookups.swap(m_waitingLookups);
    }
    for (const Waiting& read : waiting)
        replyRead(read);
    for (const std::uint64_t unique : made)
        reply(unique, EROFS, nullptr, 0);
    for (const std::vector<char>& request : lookups)
        answer(request.data(), request.size());
    m_changed.notify_all();
}

// Node 1 is the root, so node 2 is m_files[0] and node 3 is m_files[1]; the root and unknown nodes
// give null. Call it with m_lock held and drop the pointer with the lock, as addFile may move the
// entries.
const CHeldFileSystem::File* CHeldFileSystem::fileOf(std::uint64_t node) const
{
    if (node < kRootNode + 1 || node - kRootNode - 1 >= m_files.size())
        return nullptr;
    return &m_files[node - kRootNode - 1];
}

void CHeldFileSystem::serve()
{
    std::vector<char> request(kRequestBytes);
    for (;;) {
        // The stop event is watched beside the device, so the destructor can wake a thread that
        // has no request to read.
        pollfd watched[2] = {{m_device, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents)
            return;
        const ssize_t length = ::read(m_device, request.data(), request.size());
        if (length < 0) {
            // ENOENT: the request was taken back (interrupted) before it was read.
            if (errno == EINTR || errno == ENOENT || errno == EAGAIN)
                continue;
            return;
        }
        if (static_cast<std::size_t>(length) >= sizeof(fuse_in_header))
            answer(request.data(), static_cast<std::size_t>(length));
    }
}

// One write carries one whole answer, so the serving thread and release can both reply without
// mixing their bytes. The kernel matches it to its request by unique and expects the error
// negated: EROFS goes out as -EROFS, with the header alone and no data.
void CHeldFileSystem::reply(std::uint64_t unique, int error, const void* data, std::size_t size)
{
    std::vector<char> out(sizeof(fuse_out_header) + (error == 0 ? size : 0));
    fuse_out_header header{};
    header.len = static_cast<std::uint32_t>(out.size());
    header.error = -error;
    header.unique = unique;
    std::memcpy(out.data(), &header, sizeof header);
    if (error == 0 && size > 0)
        std::memcpy(out.data() + sizeof header, data, size);
    // A reader that gave up (its process ended) leaves an answer nobody takes: ENOENT, which is no fault here.
    if (::write(m_device, out.data(), out.size()) < 0) {
    }
}

// An offset at or past the end gives an empty answer, which the reader sees as end of file; of a
// 10-byte file, 4096 bytes asked from offset 8 give the last 2. The bytes are copied under the
// lock and sent after it.
void CHeldFileSystem::replyRead(const Waiting& read)
{
    std::string bytes;
    {
        std::lock_guard lock(m_lock);
        if (const File* file = fileOf(read.node))
            if (read.offset < file->bytes.size())
                bytes = file->bytes.substr(read.offset, read.size);
    }
    reply(read.unique, 0, bytes.data(), bytes.size());
}

void CHeldFileSystem::answer(const char* request, std::size_t length)
{
    fuse_in_header header;
    std::memcpy(&header, request, sizeof header);
    const char* body = request + sizeof header;
    const std::size_t bodyLength = length - sizeof header;
    // Copies instead of casting, so alignment does not matter. A body shorter than the struct, as
    // another protocol minor may send, leaves the rest zero.
    const auto bodyAs = [&](auto& value) {
        std::memset(&value, 0, sizeof value);
        std::memcpy(&value, body, std::min(sizeof value, bodyLength));
    };
    // Holding is decided before the switch, and the lock is let go before the cases take it again.
    // The whole request is copied because serve reuses its buffer for the next one, and release
    // needs it to run answer anew.
    if (header.opcode == FUSE_LOOKUP || header.opcode == FUSE_GETATTR || header.opcode == FUSE_OPENDIR) {
        const std::string name = header.opcode == FUSE_LOOKUP ? std::string(body, strnlen(body, bodyLength)) : "";
        std::lock_guard lock(m_lock);
        if (holdsLookup(header.opcode, header.nodeid, name)) {
            m_waitingLookups.emplace_back(request, request + length);
            m_changed.notify_all();
            return;
        }
    }
    switch (header.opcode) {
    case FUSE_INIT: {
        fuse_init_in in;
        bodyAs(in);
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        // Both sides speak the lower of the two minor versions.
        out.minor = std::min<std::uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
        out.max_readahead = in.max_readahead;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.max_write = 128 * 1024;
        out.time_gran = 1;
        // As a network share, one name's held look-up does not hold the others of its folder.
        out.flags = in.flags & FUSE_PARALLEL_DIROPS;
        reply(header.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_LOOKUP: {
        const std::string name(body, strnlen(body, bodyLength));
        std::lock_guard lock(m_lock);
        if (header.nodeid == kRootNode)
            for (std::size_t i = 0; i < m_files.size(); ++i)
                if (m_files[i].name == name && !m_files[i].removed) {
                    // The validity times stay zero here and in the attribute answer, so the kernel
                    // does not rely on cached names or sizes: it asks again, and a hold or a
                    // removal takes effect at the next look-up.
                    fuse_entry_out out{};
                    out.nodeid = kRootNode + 1 + i;
                    out.attr = attributesOf(out.nodeid, false, m_files[i].bytes.size());
                    reply(header.unique, 0, &out, sizeof out);
                    return;
                }
        reply(header.unique, ENOENT, nullptr, 0);
        return;
    }
    case FUSE_GETATTR: {
        fuse_attr_out out{};
        std::lock_guard lock(m_lock);
        if (header.nodeid == kRootNode) {
            out.attr = attributesOf(kRootNode, true, 0);
        } else if (const File* file = fileOf(header.nodeid); file && !file->removed) {
            out.attr = attributesOf(header.nodeid, false, file->bytes.size());
        } else {
            reply(header.unique, ENOENT, nullptr, 0);
            return;
        }
        reply(header.unique, 0, &out, sizeof out);
        return;
    }
    // Opening a held file succeeds at once; its reads are what hang. No handle is set, as reads
    // are told apart by node.
    case FUSE_OPEN:
    case FUSE_OPENDIR: {
        fuse_open_out out{};
        // Every read comes here, none from a cache.
        out.open_flags = header.opcode == FUSE_OPEN ? FOPEN_DIRECT_IO : 0;
        reply(header.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_READ: {
        fuse_read_in in;
        bodyAs(in);
        // These four values are all that replyRead needs later, so the request itself is not kept.
        const Waiting read{header.unique, header.nodeid, in.offset, in.size};
        {
            std::lock_guard lock(m_lock);
            const File* file = fileOf(header.nodeid);
            if (file && file->held && !m_released) {
                m_waiting.push_back(read);
                m_changed.notify_all();
                return;
            }
        }
        replyRead(read);
        return;
    }
    case FUSE_READDIR: {
        fuse_read_in in;
        bodyAs(in);
        std::vector<char> out;
        std::lock_guard lock(m_lock);
        // The offset is the index of the next entry: 0 and 1 are the dot entries, 2 is m_files[0],
        // whose node is 1 + 2 - 1 = 2. Each entry states index + 1 as the place to resume, so a
        // listing cut short by in.size goes on where it stopped, and an offset past the end gives
        // an empty answer, which ends it.
        for (std::uint64_t index = in.offset; index < m_files.size() + 2; ++index) {
            const std::string name = index == 0 ? "." : index == 1 ? ".." : m_files[index - 2].name;
            // Entries are padded to 8 bytes: a 5-letter name after the 24-byte head takes 29,
            // rounded up to 32. The zero-filled entry keeps the padding clean.
            const std::size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size());
            if (out.size() + size > in.size)
                break;
            std::vector<char> entry(size, 0);
            fuse_dirent dirent{};
            dirent.ino = index < 2 ? kRootNode : kRootNode + index - 1;
            dirent.off = index + 1;
            dirent.namelen = static_cast<std::uint32_t>(name.size());
            dirent.type = index < 2 ? DT_DIR : DT_REG;
            std::memcpy(entry.data(), &dirent, FUSE_NAME_OFFSET);
            std::memcpy(entry.data() + FUSE_NAME_OFFSET, name.data(), name.size());
            out.insert(out.end(), entry.begin(), entry.end());
        }
        reply(header.unique, 0, out.data(), out.size());
        return;
    }
    case FUSE_CREATE:
    case FUSE_MKNOD: {
        // Files are only ever made by a write: held where writes hang, else refused as on a share mounted read-only.
        std::lock_guard lock(m_lock);
        // Only the request's number is kept, because release refuses it with EROFS, which needs
        // nothing else of the request.
        if (m_holdNew && !m_released) {
            m_waitingNew.push_back(header.unique);
            m_changed.notify_all();
            return;
        }
        reply(header.unique, EROFS, nullptr, 0);
        return;
    }
    case FUSE_RELEASE:
    case FUSE_RELEASEDIR:
    case FUSE_FLUSH:
    case FUSE_DESTROY:
        reply(header.unique, 0, nullptr, 0);
        return;
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
        // No answer: an interrupted read that is held stays held, as a hung share's does.
        return;
    // ENOSYS says the operation is not implemented; for optional ones, such as access checks, the
    // kernel then goes on without asking.
    default:
        reply(header.unique, ENOSYS, nullptr, 0);
        return;
    }
}

} // namespace testsupport
