/*
 * Runs a worker as a child process and talks to it over a pipe, turning a broken link into an
 * error that carries the worker's log text. connect() has to come first: it creates the pipe
 * server, which calls back into start() to spawn the worker, and it keeps the client whose streams
 * the packet and picture methods then use. Those methods pass a CSlvError on unchanged and treat
 * other framework exceptions as a sign that the worker died. m_workerFailed collects each failure
 * seen on the way, and teardown reads it last to decide whether the log file is deleted.
 */
#include "render/encode/slv_process_manager.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/core/io/pathes.h"
#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"
#include "framework/core/text/native_path.h"

extern char** environ;

namespace mge::slv {

namespace {

std::string pathOf(const peru::IURI& uri)
{
    peru::String path;
    peru::uriToPath(path, uri, false);
    return peru::toNativePath(path);
}

std::string tempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp");
}

// Hands an already read picture header on ahead of the rest of the link, so that the picture
// classes read their usual form after the header has been checked.
class CHeaderReplayStream final : public peru::CObject, public virtual peru::IInStream
{
public:
    // Keeps only a reference to the source, which must outlive this stream. The two values go back
    // into the byte order they arrived in, low byte first: a width of 640 (0x280) becomes 80 02 00
    // 00.
    CHeaderReplayStream(peru::IInStream& source, std::int32_t width, std::int32_t height) : m_source(source)
    {
        const std::int32_t values[2] = {width, height};
        for (int v = 0; v < 2; ++v)
            for (int i = 0; i < 4; ++i)
                m_header[v * 4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(values[v]) >> (8 * i));
    }
    std::int64_t getPosition() override { return -1; }
    std::int64_t getSize() override { return -1; }
    bool isClosed() override { return m_source.isClosed(); }
    void close() override {}
    peru::P<peru::IURI> getURI() override { return nullptr; }
    // A request may straddle the header and the link: with 6 header bytes already used, a read of
    // 10 takes the last 2 from m_header and 8 from the source.
    std::int32_t readFully(void* buffer, std::int32_t count) override
    {
        const std::int32_t head = takeHeader(buffer, count);
        if (head < count)
            m_source.readFully(static_cast<std::uint8_t*>(buffer) + head, count - head);
        return count;
    }
    std::int32_t read(void* buffer, std::int32_t count) override { return readFully(buffer, count); }
    std::int32_t readAvailable(void* buffer, std::int32_t count) override { return readFully(buffer, count); }
    // Skips by reading, so that header bytes count as skipped before any of the link's bytes do. A
    // count of 0 or less skips nothing.
    void skipFully(std::int32_t count) override
    {
        std::vector<std::uint8_t> scratch(static_cast<std::size_t>(count > 0 ? count : 0));
        readFully(scratch.data(), count);
    }
    std::int32_t skip(std::int32_t count) override
    {
        skipFully(count);
        return count;
    }
    std::int32_t skipAvailable(std::int32_t count) override { return skip(count); }
    bool isAtEnd() override { return false; }

private:
    std::int32_t takeHeader(void* buffer, std::int32_t count)
    {
        std::int32_t taken = 0;
        while (taken < count && m_used < sizeof m_header)
            static_cast<std::uint8_t*>(buffer)[taken++] = m_header[m_used++];
        return taken;
    }

    peru::IInStream& m_source;
    std::uint8_t m_header[8] = {};
    std::size_t m_used = 0;
};

// Takes the size off the link and checks it before the image allocates pixel buffers from it. The
// image's own read() expects the size first, hence the replay stream; it also applies the limits
// of CImage::readSize.
template <class Image, class Interface> peru::P<Interface> readCheckedImage(peru::IInStream& stream, bool yuv)
{
    const std::int32_t width = readInt32(stream);
    const std::int32_t height = readInt32(stream);
    checkPictureSize(width, height, yuv);
    peru::P<Image> image = peru::adoptPtr(new Image());
    peru::P<CHeaderReplayStream> replay = peru::adoptPtr(new CHeaderReplayStream(stream, width, height));
    image->read(*replay);
    return image;
}

// Separates a complaint about the data, which callers rethrow as it is, from a failure of the link
// itself, for which they raise the worker's log.
bool isSlvError(const peru::CException& error)
{
    return dynamic_cast<const CSlvError*>(&error) != nullptr;
}

} // namespace

void checkPictureSize(std::int32_t width, std::int32_t height, bool yuv)
{
    bool valid = width > 0 && height > 0;
    if (valid) {
        const std::int64_t w = width;
        const std::int64_t h = height;
        // Odd sides round up for chroma: 5 x 3 in YUV needs 15 + 2 * 3 * 2 = 27 bytes. The limit
        // itself is allowed, so 4096 x 4096 RGB, exactly 64 MiB, passes.
        const std::int64_t bytes = yuv ? w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2) : w * h * 4;
        valid = bytes <= kMaxPayloadBytes;
    }
    if (!valid)
        throw CSlvError(
            peru::String("Picture size invalid: " + std::to_string(width) + " x " + std::to_string(height)));
}

CProcessManager::CProcessManager(const peru::P<peru::IURI>& executable)
    : m_executable(executable ? peru::P<peru::IURI>(peru::adoptPtr<peru::IURI>(new peru::CURI(*executable))) : nullptr)
{
    std::string pattern = tempFolder() + "/mgeslv_XXXXXXXX_log";
    // The 4 is the length of "_log", which mkstemps leaves in place behind the characters it
    // replaces. The call also creates the file, which start() relies on because it opens the log
    // without O_CREAT.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0)
        throw CSlvError(peru::String("Error creating unique file name."));
    ::close(fd);
    m_logPath = pattern;
    m_logFileUri = peru::parseURI(peru::String("file://") + peru::fromNativePath(m_logPath));
}

// The order matters: close() reaps the worker and so settles m_workerFailed, which finishLog()
// then reads.
CProcessManager::~CProcessManager()
{
    close();
    finishLog();
}

void CProcessManager::finishLog() noexcept
{
    if (m_logPath.empty())
        return;
    if (!m_workerFailed) {
        ::unlink(m_logPath.c_str());
        return;
    }
    // The log of a failed worker is what tells why: it stays, and the program's log says where.
    try {
        // There may be no log manager, and an exception from logging is dropped because this runs
        // in the destructor and must not throw.
        if (peru::P<peru::ILogManager>& log = peru::getLogManager())
            log->error(peru::String("mge_slv"), peru::String("the encoding worker failed; its log is kept: " + m_logPath));
    } catch (...) {
    }
}

void CProcessManager::close() noexcept
{
    // The link goes first, since its end is what tells the worker to finish. Reaping stands
    // outside the try, so the child is collected even when closing the link throws.
    try {
        if (m_client)
            m_client->close();
        m_client = nullptr;
        if (m_server)
            m_server->stop();
        m_server = nullptr;
    } catch (...) {
    }
    reapWorker();
}

void CProcessManager::reapWorker() noexcept
{
    // Must stay ahead of the calls below: to waitpid and kill a pid of 0 means the caller's whole
    // process group, not "no worker".
    if (m_workerPid <= 0)
        return;
    // A worker that does not end within a grace period is killed.
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the worker still runs. The 500 rounds of 10 ms give
        // it about 5 s before SIGKILL.
        if (const pid_t ended = ::waitpid(m_workerPid, &status, WNOHANG); ended != 0) {
            // A failed waitpid leaves the exit status unknown and counts as a failure, as do death
            // by a signal and a nonzero exit code.
            if (ended < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                m_workerFailed = true;
            // Forgets the pid once it is reaped, because the system may give the number to another
            // process.
            m_workerPid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_workerPid, SIGKILL);
    ::waitpid(m_workerPid, nullptr, 0);
    m_workerPid = 0;
    m_workerFailed = true;
}

// Built from the process id, the calling thread's id and the low 32 bits of this object's address.
// connect() and start() each build the name anew, so both must run on the same thread for the
// worker to be given the name the server listens on.
std::string CProcessManager::getPipeName() const
{
    char name[64];
    std::snprintf(name, sizeof name, "mge_slv-%08x-%08x-%08x", static_cast<unsigned>(::getpid()),
                  static_cast<unsigned>(::syscall(SYS_gettid)),
                  static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)));
    return name;
}

void CProcessManager::connect()
{
    peru::P<peru::IPipeServer> server;
    peru::getPipeManager()->createServer(server, peru::String(getPipeName()));
    // Stored before run(), because start() is called from within it and uses m_server.
    m_server = server;
    m_client = server->run(this, m_connectTimeoutMs);
    if (m_client)
        return;
    // A worker that was spawned but never connected is asked to end and then reaped, which can
    // take the full grace period. Without a worker the other error below applies.
    if (m_workerPid > 0) {
        ::kill(m_workerPid, SIGTERM);
        reapWorker();
        throw CSlvError(peru::String("mge_slv did not connect within 30 s"));
    }
    throw CSlvError(peru::String("Client connection disappeared after connecting."));
}

bool CProcessManager::start()
{
    const std::string executable = m_executable ? pathOf(*m_executable) : std::string();
    const std::string pid = std::to_string(::getpid());
    const std::string pipe = getPipeName();
    const std::string log = m_logFileUri->toASCIIString().str();
    // The argument pointers refer to the local strings above, which have to live until posix_spawn
    // returns.
    char* argv[] = {const_cast<char*>("mge_slv"), const_cast<char*>(pid.c_str()), const_cast<char*>(pipe.c_str()),
                    const_cast<char*>(log.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard output goes to the log and standard error is then duplicated from it, so the dup2
    // has to follow this open. O_APPEND puts each write at the current end of the file instead of
    // over text already there.
    posix_spawn_file_actions_addopen(&actions, 1, m_logPath.c_str(), O_WRONLY | O_APPEND, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    // posix_spawn returns the error number itself, so the message uses the result and not errno.
    const int result = ::posix_spawn(&child, executable.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        // There is no process whose exit status could show the failure, so the flag is set here to
        // keep the log.
        m_workerFailed = true;
        throw CSlvError(peru::String("Error while executing slave. Errorcode: " + std::to_string(result)));
    }
    m_workerPid = child;
    // Tells the server which process may connect; it has to be known before the server accepts the
    // worker.
    m_server->setExpectedPeerPid(static_cast<std::int32_t>(child));
    return true;
}

// Looks at the link only, not at the process: it asks whether a client exists and still has both
// streams.
bool CProcessManager::isRunning()
{
    return m_client && m_client->getOutStream() && m_client->getInStream();
}

peru::IPipeInStream& CProcessManager::inStream()
{
    peru::P<peru::IPipeInStream> in = m_client ? m_client->getInStream() : nullptr;
    if (!in)
        raiseNotRunning();
    return *in; // a part of the client, which lives as long as the manager holds it
}

void CProcessManager::raiseNotRunning()
{
    // A link that was made and is gone means the worker has ended, whichever call sees it first: its log
    // tells why.
    if (m_client)
        raiseWorkerCrash();
    // Reached when no link was ever made, or when raiseWorkerCrash() returned because the log file
    // is gone.
    throw CSlvError(peru::String("Can't send packet, because there is no slave process running"));
}

void CProcessManager::sendPacket(const IDataPacket& packet)
{
    if (!isRunning())
        raiseNotRunning();
    try {
        writePacket(*m_client->getOutStream(), packet);
    } catch (const peru::CException& error) {
        // Normally raiseWorkerCrash() throws and its error replaces this one. If it finds no log
        // file it returns, and the original exception goes on to the caller.
        if (!isSlvError(error))
            raiseWorkerCrash();
        throw;
    }
}

peru::P<IDataPacket> CProcessManager::receivePacket()
{
    if (!isRunning())
        raiseNotRunning();
    try {
        return readPacket(inStream());
    } catch (const peru::CException& error) {
        if (!isSlvError(error))
            raiseWorkerCrash();
        throw;
    }
}

// Reads exactly one packet as the answer, so a different packet is consumed and reported as an
// error. No lock is taken here; callers on several threads hold lock() across the whole exchange
// to keep another thread from reading the answer.
void CProcessManager::sendPacketBlocking(const IDataPacket& packet)
{
    sendPacket(packet);
    peru::P<IDataPacket> answer = receivePacket();
    if (!answer || !(answer->getTypeName() == peru::String("CAckPacket")))
        throw CSlvError(peru::String("sendPacketBlocking, no ack packet returned"));
}

bool CProcessManager::raiseWorkerCrash()
{
    if (m_logPath.empty() || ::access(m_logPath.c_str(), F_OK) != 0)
        return false;
    // Set before anything can throw, so that the log is kept even if the worker later exits with
    // code 0.
    m_workerFailed = true;
    std::fprintf(stderr, "mge_slv: crash crashlogfile: %s\n", m_logFileUri->toASCIIString().str().c_str());
    std::FILE* file = nullptr;
    // Tries up to 10 times with half a second after each failure, about 5 s in all.
    for (int attempt = 0; attempt < 10 && !file; ++attempt) {
        file = std::fopen(m_logPath.c_str(), "rb");
        if (!file)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (!file)
        throw CSlvError(peru::String("crash in slave, but errorfile could not be opened!" + m_logPath));
    std::string text;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    std::fclose(file);
    throw CSlvError(peru::String("Error in mge_slv:\n\n") +
                    peru::fromUTF8Bytes(text.data(), static_cast<std::int32_t>(text.size())));
}

// The picture is raw data on the link, not a packet: whatever follows the last bytes read is taken
// as its width. Calls therefore have to match the order in which the worker sends.
peru::P<::kestrel::nvxstatus::IYUV420Image> CProcessManager::readYUV420Image()
{
    peru::IInStream& stream = inStream();
    try {
        return readCheckedImage<::kestrel::nvxstatus::CYUV420Image, ::kestrel::nvxstatus::IYUV420Image>(stream, true);
    } catch (const peru::CException& error) {
        if (!isSlvError(error))
            raiseWorkerCrash();
        throw;
    }
}

peru::P<::kestrel::nvxstatus::IRGBImage> CProcessManager::readRGBImage()
{
    peru::IInStream& stream = inStream();
    try {
        // Inside the try, so that an exception from this call is handled like a failed read of the
        // picture.
        m_client->availableChecked();
        return readCheckedImage<::kestrel::nvxstatus::CRGBImage, ::kestrel::nvxstatus::IRGBImage>(stream, false);
    } catch (const peru::CException& error) {
        if (!isSlvError(error))
            raiseWorkerCrash();
        throw;
    }
}

} // namespace mge::slv
