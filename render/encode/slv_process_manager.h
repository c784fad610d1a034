#pragma once
// The encoding worker's process and its link: the worker is spawned with the name of a socket in the
// user's private folder, must connect from its own process id within 30 s, and then answers the
// packets of slv_packets.h. Its log file doubles as the crash report.
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "framework/core/io/uri.h"
#include "framework/platform/pipe.h"
#include "render/encode/slv_packets.h"
#include "render/encode/status_images.h"

namespace mge::slv {

class CProcessManager : public peru::CObject, public peru::IPipeServer::IPipeCreatedListener
{
public:
    // Creates the worker's empty log file in the temporary folder.
    explicit CProcessManager(const peru::P<peru::IURI>& executable);
    // Closes the link (the worker ends at the end of its stream) and reaps the worker. The worker's log is
    // removed when the worker ended normally; after a failure it stays and the program's log names it.
    ~CProcessManager() override;
    CProcessManager(const CProcessManager&) = delete;
    CProcessManager& operator=(const CProcessManager&) = delete;

    // Starts the worker and waits for it; CSlvError when it does not connect.
    void connect();
    // Spawns the worker; called by the pipe server once the socket listens.
    bool onPipeCreated() override { return start(); }
    bool start();
    std::string getPipeName() const;
    bool isRunning();

    void sendPacket(const IDataPacket& packet);
    peru::P<IDataPacket> receivePacket();
    // Sends and requires a "CAckPacket" as the answer.
    void sendPacketBlocking(const IDataPacket& packet);
    // Raises the worker's log as CSlvError; false (raising nothing) when there is no log file.
    bool raiseWorkerCrash();

    // Read from the link; CSlvError for a size no picture of the link may have.
    peru::P<::kestrel::nvxstatus::IYUV420Image> readYUV420Image();
    peru::P<::kestrel::nvxstatus::IRGBImage> readRGBImage();

    // The wait for the worker's connection; 30 s unless a test shortens it.
    void setConnectTimeout(std::int32_t milliseconds) { m_connectTimeoutMs = milliseconds; }

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

    peru::P<peru::IURI> getLogFileUri() const { return m_logFileUri; }
    pid_t getWorkerPid() const { return m_workerPid; }

private:
    peru::IPipeInStream& inStream();
    // The worker's log when the link was made and has gone, else "no slave process running"; raises always.
    [[noreturn]] void raiseNotRunning();
    void close() noexcept;
    void reapWorker() noexcept;
    void finishLog() noexcept;

    peru::P<peru::IURI> m_executable;
    peru::P<peru::IPipeServer> m_server;
    peru::P<peru::IPipeClient> m_client;
    peru::P<peru::IURI> m_logFileUri;
    std::string m_logPath;
    std::recursive_mutex m_mutex;
    pid_t m_workerPid = 0;
    bool m_workerFailed = false;
    std::int32_t m_connectTimeoutMs = 30000;
};

// The picture header as the link carries it, checked: both sides positive and the pixels within
// kMaxPayloadBytes; CSlvError otherwise.
void checkPictureSize(std::int32_t width, std::int32_t height, bool yuv);

} // namespace mge::slv
