#pragma once
// The client end of a pipe, and the server's side of an accepted connection.
//
// A pipe named N is the Unix-domain socket file N in the user's private folder: $XDG_RUNTIME_DIR
// when it is a folder of ours, else the work folder $TMPDIR/zvk_tmp-<uid> (created 0700). Both
// folders admit nobody else, so the socket file cannot be reached, taken or replaced by another
// user; the server checks its peers besides (pipe_server.h). The abstract namespace is never used:
// it has no permission check.
#include <atomic>
#include <mutex>
#include <string>

#include "framework/platform/pipe.h"

namespace peru::win32 {

// The private folder of the pipes; CError when neither folder can be ours.
std::string pipeFolder();
// The socket file of a pipe. A name that is empty, holds "/" or NUL, starts with "." or makes a
// path too long for a socket address raises CInvalidArgError: it could point outside the folder.
std::string pipeSocketPath(const String& name);

class CPipeClient : public CObject, public virtual IPipeClient
{
public:
    // A client that connects to the pipe of this name.
    explicit CPipeClient(const String& name);
    // The server's end of an accepted connection; takes over the socket.
    explicit CPipeClient(int acceptedSocket);
    ~CPipeClient() override;
    CPipeClient(const CPipeClient&) = delete;
    CPipeClient& operator=(const CPipeClient&) = delete;

    bool connect() override;
    bool close() override;
    bool isConnected() override;
    bool write(const void* buffer, std::int32_t count) override;
    bool writeByte(std::uint8_t value) override;
    void readExactly(void* buffer, std::int32_t count) override;
    std::int32_t getBytesAvailable() override;
    P<IPipeInStream> getInStream() override;
    P<IPipeOutStream> getOutStream() override;
    P<IBase> getAttachment() override;
    void setAttachment(const P<IBase>& attachment) override;
    void abortRead() override;
    // The process at the other end as the kernel reports it; for a client that connected, the process
    // that made the server's socket. False when unconnected or the kernel cannot tell.
    bool getPeerCredentials(std::int32_t& pid, std::uint32_t& uid);

private:
    // The streams are parts of their client: their references are the client's, so a stream
    // handed out keeps its client alive.
    class CStreamPart : public virtual IStreamBase
    {
    public:
        explicit CStreamPart(CPipeClient& client) : m_client(client) {}
        void addRef() const noexcept override { m_client.addRef(); }
        void release() const noexcept override { m_client.release(); }
        bool getInterfaceInfo(const std::type_info&, IBase*&, AggregateNode*&) override { return true; }
        String toString() const override;
        std::int64_t getPosition() override { return -1; }
        std::int64_t getSize() override { return -1; }
        bool isClosed() override { return !m_client.isConnected(); }
        void close() override { m_client.close(); }
        P<IURI> getURI() override { return nullptr; }

    protected:
        CPipeClient& m_client;
    };

    class CInStream final : public CStreamPart, public virtual IPipeInStream
    {
    public:
        using CStreamPart::CStreamPart;
        std::int32_t readFully(void* buffer, std::int32_t count) override;
        // Never waits: what is waiting, up to count.
        std::int32_t read(void* buffer, std::int32_t count) override;
        std::int32_t readAvailable(void* buffer, std::int32_t count) override { return read(buffer, count); }
        void skipFully(std::int32_t) override {}
        std::int32_t skip(std::int32_t) override { return 0; }
        std::int32_t skipAvailable(std::int32_t) override { return 0; }
        bool isAtEnd() override { return false; }
        void setTimeout(std::int32_t) override {}
        std::int32_t getBytesAvailable() override { return m_client.getBytesAvailable(); }
    };

    class COutStream final : public CStreamPart, public virtual IPipeOutStream
    {
    public:
        using CStreamPart::CStreamPart;
        void write(const void* buffer, std::int32_t count) override;
        std::int32_t writeAvailable(const void* buffer, std::int32_t count) override;
        void flush() override {}
    };

    // The socket, or -1; raises "Invalid pipe handle" when there is none or it broke.
    int checkedSocket();
    void markBroken() noexcept;

    std::string m_path;
    // Guards the socket's number against a concurrent abortRead.
    std::mutex m_socketGuard;
    std::atomic<int> m_socket{-1};
    // Set once the other side is found gone; the socket stays open until close.
    std::atomic<bool> m_broken{false};
    std::atomic<bool> m_aborted{false};
    P<IBase> m_attachment;
    CInStream m_inStream{*this};
    COutStream m_outStream{*this};
};

} // namespace peru::win32
