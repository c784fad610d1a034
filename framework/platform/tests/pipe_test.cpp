/*
 * Tests local pipes built on Unix domain sockets: connecting, streams, aborted reads, accepting
 * and polling clients, the checks on peers and names, and the place of the socket file. The
 * fixture points XDG_RUNTIME_DIR at a fresh folder, so tests can reuse the name "pipe" without
 * meeting each other. Mostly one thread plays both ends: waitForClient calls a listener once the
 * pipe exists, the listener connects the clients, and the server then accepts them from its
 * backlog. Real threads appear only for the blocked read and the server's own loop. The last test
 * needs no pipe and checks security descriptor text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/platform/pipe_server.h"

namespace {

using peru::P;
using peru::String;
using peru::win32::CPipeServer;

std::string pipeMakeTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/pipe-XXXXXX";
    // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
    // value.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    return pattern;
}

// Every test gets a runtime folder of its own; the environment is put back afterwards.
class PipeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        saveEnv("XDG_RUNTIME_DIR", m_savedRuntime);
        // SetUp leaves TMPDIR alone, but one test replaces it, so it is saved here and put back
        // with the other.
        saveEnv("TMPDIR", m_savedTmp);
        m_runtime = pipeMakeTempFolder();
        ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }
    void TearDown() override
    {
        restoreEnv("XDG_RUNTIME_DIR", m_savedRuntime);
        restoreEnv("TMPDIR", m_savedTmp);
    }

    static P<peru::IPipeServer> server(const char* name = "pipe")
    {
        P<peru::IPipeServer> result;
        peru::getPipeManager()->createServer(result, String(name));
        return result;
    }
    static P<peru::IPipeClient> client(const char* name = "pipe")
    {
        P<peru::IPipeClient> result;
        peru::getPipeManager()->createClient(result, String(name));
        return result;
    }
    // A connected pair: the client end and the server's end.
    struct Pair
    {
        P<peru::IPipeServer> server;
        P<peru::IPipeClient> client;
        P<peru::IPipeClient> accepted;
    };
    static Pair connectedPair(const char* name = "pipe")
    {
        // The members are filled in declaration order, so the server object is made before the
        // client, though the pipe itself only appears in waitForClient.
        Pair pair{server(name), client(name), nullptr};
        struct Created : peru::CObject, peru::IPipeServer::IPipeCreatedListener
        {
            P<peru::IPipeClient> client;
            // connect completes as soon as the connection sits in the backlog, before anyone
            // accepts it, so it can run inside waitForClient on the same thread without a
            // deadlock.
            bool onPipeCreated() override { return client->connect(); }
        };
        P<Created> created = peru::adoptPtr(new Created);
        created->client = pair.client;
        pair.accepted = pair.server->waitForClient(created.get(), 10000);
        EXPECT_TRUE(pair.accepted);
        return pair;
    }

    std::string m_runtime;

private:
    struct SavedEnv
    {
        // Tells an unset variable from one set to empty text, because the first must be unset
        // again and the second set to "".
        bool set = false;
        std::string value;
    };
    static void saveEnv(const char* name, SavedEnv& saved)
    {
        const char* value = std::getenv(name);
        saved.set = value != nullptr;
        // The text is copied because a later setenv may make the pointer from getenv invalid.
        saved.value = value ? value : "";
    }
    static void restoreEnv(const char* name, const SavedEnv& saved)
    {
        if (saved.set)
            ::setenv(name, saved.value.c_str(), 1);
        else
            ::unsetenv(name);
    }
    SavedEnv m_savedRuntime;
    SavedEnv m_savedTmp;
};

// Connects its clients once the pipe exists.
struct ConnectOnCreation : peru::CObject, peru::IPipeServer::IPipeCreatedListener
{
    std::vector<P<peru::IPipeClient>> clients;
    // Then the server accepts nobody.
    bool giveUp = false;
    // Clients connect in list order, which is also the order the server accepts them in. The first
    // failure returns false and ends the server's wait; with giveUp set, the clients are connected
    // but still unaccepted when the wait ends.
    bool onPipeCreated() override
    {
        for (const P<peru::IPipeClient>& c : clients)
            if (!c->connect())
                return false;
        return !giveUp;
    }
};

// Callers often write connecting(...).get() inside the call to waitForClient; the temporary keeps
// the listener alive until that call returns.
P<ConnectOnCreation> connecting(std::vector<P<peru::IPipeClient>> clients)
{
    P<ConnectOnCreation> listener = peru::adoptPtr(new ConnectOnCreation);
    listener->clients = std::move(clients);
    return listener;
}

// Blocks until count bytes have come, so count must not exceed what the other end sends. If the
// pipe closes first, the exception goes on to the test.
std::string pipeReadAll(peru::IPipeClient& end, std::int32_t count)
{
    std::string data(static_cast<std::size_t>(count), '\0');
    end.readExactly(data.data(), count);
    return data;
}

TEST_F(PipeTest, ConnectingToAMissingPipeFails)
{
    // Creating a client needs no server; only connect finds out that nobody listens, and says so
    // with false instead of an exception.
    P<peru::IPipeClient> c = client("nobody-offers-this");
    EXPECT_FALSE(c->connect());
    EXPECT_FALSE(c->isConnected());
    EXPECT_FALSE(c->getInStream());
    EXPECT_THROW(c->getBytesAvailable(), peru::CException);
}

TEST_F(PipeTest, BytesArriveInOrderWhateverTheWritesWere)
{
    Pair pair = connectedPair();
    EXPECT_EQ(pair.server->getClientCount(), 1);
    // Two writes of 4 and 6 bytes, one direct and one through the stream, are read back as one run
    // of 10: the pipe keeps no message boundaries.
    pair.client->write("abcd", 4);
    pair.client->getOutStream()->write("efghij", 6);
    EXPECT_EQ(pipeReadAll(*pair.accepted, 10), "abcdefghij");

    // And the other way, through the streams.
    P<peru::IPipeOutStream> out = pair.accepted->getOutStream();
    out->write("xy", 2);
    EXPECT_TRUE(pair.accepted->writeByte('z'));
    char buffer[3] = {};
    EXPECT_EQ(pair.client->getInStream()->readFully(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
    // A pipe has no position or length, hence -1 for both, and no URI.
    EXPECT_EQ(out->getPosition(), -1);
    EXPECT_EQ(out->getSize(), -1);
    EXPECT_FALSE(out->getURI());
}

TEST_F(PipeTest, ReadAvailableTakesWhatIsWaitingAndNeverWaits)
{
    Pair pair = connectedPair();
    P<peru::IPipeInStream> in = pair.accepted->getInStream();
    char buffer[10] = {};
    // Zero here means nothing is waiting, not the end of the stream; isAtEnd is still false
    // further down, when the buffer has been drained.
    EXPECT_EQ(in->readAvailable(buffer, 10), 0);
    EXPECT_EQ(in->read(buffer, 10), 0);

    pair.client->write("abc", 3);
    // The bytes are in the socket once write returns (a local socket has no wire).
    EXPECT_EQ(in->getBytesAvailable(), 3);
    // The three bytes are taken as two and then one: a small buffer leaves the rest waiting, and a
    // large one returns short instead of blocking.
    EXPECT_EQ(in->readAvailable(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(in->readAvailable(buffer, 10), 1);
    EXPECT_EQ(buffer[0], 'c');
    EXPECT_EQ(in->getBytesAvailable(), 0);
    EXPECT_FALSE(in->isAtEnd());
    EXPECT_EQ(in->skip(5), 0);
}

TEST_F(PipeTest, StreamsKeepTheirClientAlive)
{
    P<peru::IPipeInStream> in;
    {
        Pair pair = connectedPair();
        in = pair.client->getInStream();
        pair.accepted->write("q", 1);
        // When this block ends, the test's own references to the client are gone and only the
        // stream can keep the connection open. The byte was written before the stop, so it must
        // still be readable.
        pair.server->stop();
    }
    char c = 0;
    EXPECT_EQ(in->readFully(&c, 1), 1);
    EXPECT_EQ(c, 'q');
}

TEST_F(PipeTest, ThePeerClosingFinishesReads)
{
    Pair pair = connectedPair();
    pair.accepted->write("last", 4);
    P<peru::IPipeInStream> in = pair.client->getInStream();
    pair.accepted->close();
    pair.server->stop();
    // What was sent before the close is still read.
    EXPECT_TRUE(pair.client->isConnected());
    EXPECT_EQ(pipeReadAll(*pair.client, 4), "last");
    char c;
    EXPECT_THROW(pair.client->readExactly(&c, 1), peru::CFinishedError);
    // The second attempt shows that the end is lasting: the same error comes again, and this time
    // its text is checked.
    try {
        pair.client->readExactly(&c, 1);
    } catch (const peru::CFinishedError& e) {
        EXPECT_EQ(e.getText().str(), "Pipe was closed");
    }
    EXPECT_FALSE(pair.client->isConnected());
    // The stream fetched earlier reports itself closed, while asking the client for a new one
    // gives null.
    EXPECT_TRUE(in->isClosed());
    EXPECT_FALSE(pair.client->getInStream());
    EXPECT_THROW(pair.client->write("x", 1), peru::CException);
}

TEST_F(PipeTest, ABlockedReadCanBeAborted)
{
    Pair pair = connectedPair();
    // Each outcome returns a text of its own, so a failing comparison shows whether the read ended
    // normally, with another error or by the abort.
    auto reader = std::async(std::launch::async, [&] {
        char buffer[4];
        try {
            pair.client->readExactly(buffer, 4);
        } catch (const peru::CAbortedError& e) {
            return e.getText().str();
        } catch (const peru::CException& e) {
            return "wrong error: " + e.getText().str();
        }
        return std::string("read returned");
    });
    // Two of the four bytes leave the read half done, so the abort has to break off a read that
    // has already taken data.
    pair.accepted->write("ab", 2);
    // Once the reader has taken the two bytes it waits for the other two.
    while (pair.client->getBytesAvailable() > 0)
        std::this_thread::yield();
    // An empty socket proves only that the two bytes were taken, not that the reader is already
    // waiting again; the abort has to work at either moment.
    pair.client->abortRead();
    EXPECT_EQ(reader.get(), "Read was aborted");
}

TEST_F(PipeTest, WaitingWithoutAClientEndsAfterItsTime)
{
    P<peru::IPipeServer> s = server();
    EXPECT_FALSE(s->waitForClient(nullptr, 100));
    EXPECT_FALSE(s->run(nullptr, 0));
    EXPECT_EQ(s->getClientCount(), 0);
}

TEST_F(PipeTest, AFullBacklogIsABusyPipe)
{
    P<peru::IPipeServer> s = server();
    // The backlog holds two connections nobody has accepted yet; a third finds the pipe busy.
    P<peru::IPipeClient> first = client(), second = client(), third = client();
    P<ConnectOnCreation> connectOnly = connecting({first, second});
    connectOnly->giveUp = true;
    // The wait returns no client, but the server goes on listening, so both connections stay in
    // the backlog.
    EXPECT_FALSE(s->waitForClient(connectOnly.get(), 0));
    EXPECT_TRUE(first->isConnected() && second->isConnected());
    // connect has to return false when the backlog is full. If it blocked, the test would hang,
    // since this thread is also the one that accepts.
    EXPECT_FALSE(third->connect());
    EXPECT_TRUE(s->waitForClient(nullptr, 10000));
    EXPECT_TRUE(third->connect()) << "a place became free";
    EXPECT_TRUE(first->isConnected());
}

TEST_F(PipeTest, ACreatedListenerThatGivesUpEndsTheWait)
{
    struct GiveUp : peru::CObject, peru::IPipeServer::IPipeCreatedListener
    {
        bool onPipeCreated() override { return false; }
    };
    P<GiveUp> listener = peru::adoptPtr(new GiveUp);
    // Nobody connects here; the listener's false must end the wait even with a time of -1.
    EXPECT_FALSE(server()->waitForClient(listener.get(), -1));
}

TEST_F(PipeTest, BroadcastSkipsClientsThatAreGone)
{
    P<peru::IPipeServer> s = server();
    EXPECT_THROW(s->writeToAllClients("x", 1), peru::CException);
    EXPECT_FALSE(s->getOutStream());
    P<peru::IPipeClient> dead = client();
    P<peru::IPipeClient> live = client();
    // Each wait gets a listener with just one client, so dead is accepted before live. The second
    // wait has to call its listener too, although the pipe already exists by then.
    for (const P<peru::IPipeClient>& c : {dead, live})
        ASSERT_TRUE(s->waitForClient(connecting({c}).get(), 10000));
    dead->close();
    EXPECT_EQ(s->writeToAllClients("hi", 2), 2);
    s->getOutStream()->write("!", 1);
    EXPECT_EQ(pipeReadAll(*live, 3), "hi!");
    EXPECT_EQ(s->getClientCount(), 2) << "gone clients are skipped, not removed";
}

TEST_F(PipeTest, APollPassRemovesTheDeadClientAndReportsIt)
{
    struct Recorder : peru::CObject, peru::IPipeServerListener
    {
        // One letter per event, so a single text shows both which events came and in what order.
        std::string events;
        void onClientConnected(peru::IPipeServer*, peru::IPipeClient*) override { events += "c"; }
        void onClientDisconnected(peru::IPipeServer*, peru::IPipeClient*) override { events += "d"; }
        void onDataAvailable(peru::IPipeServer*, peru::IPipeClient*) override { events += "a"; }
    };
    P<Recorder> recorder = peru::adoptPtr(new Recorder);
    Pair first = connectedPair();
    // Added after the first client was accepted, so only the second one's connection is recorded
    // and the events start with a single "c".
    first.server->addListener(recorder.get());
    P<peru::IPipeClient> second = client();
    ASSERT_TRUE(second->connect());
    ASSERT_TRUE(first.server->waitForClient(nullptr, 10000));
    EXPECT_EQ(recorder->events, "c");

    first.client->write("x", 1);
    second->close();
    // Both clients have something to report: the older one a waiting byte, the newer one its
    // close. This pass handles only the close, and the next one finds the byte and adds the "a".
    first.server->pollClients();
    EXPECT_EQ(recorder->events, "cd") << "the newest connection first, one event per pass";
    EXPECT_EQ(first.server->getClientCount(), 1);
    EXPECT_TRUE(first.server->getClientGoneSignal()->isSet());
    first.server->pollClients();
    EXPECT_EQ(recorder->events, "cda");
    first.server->removeListener(recorder.get());
}

// A server whose peers claim the credentials the test scripts.
class CScriptedServer : public CPipeServer
{
public:
    using CPipeServer::CPipeServer;
    // Holds one entry per connection checked, used from the front. Once it is empty the kernel's
    // real credentials apply again.
    std::deque<PeerCredentials> script;

protected:
    bool getPeerCredentials(int socket, PeerCredentials& out) override
    {
        if (script.empty())
            return CPipeServer::getPeerCredentials(socket, out);
        out = script.front();
        script.pop_front();
        return true;
    }
};

TEST_F(PipeTest, AWrongPeerIsClosedAndTheServerKeepsWaiting)
{
    struct Case
    {
        const char* what;
        uid_t uid;
        pid_t pid;
        std::int32_t expectedPid;
    };
    // Each intruder is wrong in just one point: a foreign user with the right process, then the
    // right user with a foreign process. The expected pid 0 of the first case leaves the process
    // unchecked, as the rightful client, whose pid is not 0, still gets in.
    const Case cases[] = {
        {"another user", ::geteuid() + 1, ::getpid(), 0},
        {"an unexpected process", ::geteuid(), ::getpid() + 1, ::getpid()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        P<CScriptedServer> s = peru::adoptPtr(new CScriptedServer(String("guarded")));
        // The credentials take the pid first, while Case lists the uid first.
        s->script.push_back({c.pid, c.uid});
        s->setExpectedPeerPid(c.expectedPid);
        P<peru::IPipeClient> intruder = client("guarded");
        P<peru::IPipeClient> rightful = client("guarded");
        // The intruder connects first, so it uses up the single scripted entry, and the rightful
        // client is judged by its real credentials. One call must close the first connection and
        // go on to return the second.
        P<peru::IPipeClient> accepted = s->waitForClient(connecting({intruder, rightful}).get(), 10000);
        ASSERT_TRUE(accepted);
        EXPECT_EQ(s->getClientCount(), 1);
        char byte;
        EXPECT_THROW(intruder->readExactly(&byte, 1), peru::CFinishedError) << "the server closed it";
        rightful->write("r", 1);
        EXPECT_EQ(pipeReadAll(*accepted, 1), "r");
    }
}

TEST_F(PipeTest, TheExpectedProcessIsCheckedByTheKernelsCredentials)
{
    P<peru::IPipeServer> s = server();
    // Both ends live in this process, so the peer's real pid is getpid() and one more can never
    // match.
    s->setExpectedPeerPid(::getpid() + 1);
    P<peru::IPipeClient> c = client();
    EXPECT_FALSE(s->waitForClient(connecting({c}).get(), 100));
    char byte;
    EXPECT_THROW(c->readExactly(&byte, 1), peru::CFinishedError);

    s->setExpectedPeerPid(::getpid());
    P<peru::IPipeClient> ours = client();
    ASSERT_TRUE(ours->connect());
    // The client is already in the backlog, so no listener is needed. This also shows that the
    // server kept listening after the wait that found nobody acceptable.
    EXPECT_TRUE(s->waitForClient(nullptr, 10000));
}

TEST_F(PipeTest, NamesThatCouldLeaveTheFolderAreRefused)
{
    const std::string tooLong(120, 'n');
    // The explicit length keeps the zero byte inside the name; without it the string would end at
    // "a" and be an ordinary name. The 120 letters cannot fit a socket address, whose path holds
    // 108 bytes on Linux.
    const std::string refused[] = {"", "a/b", "/abs", ".hidden", "..", std::string("a\0b", 3), tooLong};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        P<peru::IPipeServer> s;
        // Both ends refuse the name when they are created, before any socket is touched.
        EXPECT_THROW(peru::getPipeManager()->createServer(s, String(name)), peru::CInvalidArgError);
        P<peru::IPipeClient> c;
        EXPECT_THROW(peru::getPipeManager()->createClient(c, String(name)), peru::CInvalidArgError);
    }
    P<peru::IPipeServer> s = server("mge_slv-1");
    EXPECT_EQ(s->getFullPipeName().str(), m_runtime + "/mge_slv-1");
}

TEST_F(PipeTest, TheSocketIsPrivateToTheUser)
{
    struct Inspect : peru::CObject, peru::IPipeServer::IPipeCreatedListener
    {
        std::string path;
        mode_t mode = 0;
        bool onPipeCreated() override
        {
            // The word struct is needed because stat is also the name of a function.
            struct stat info
            {
            };
            // lstat does not follow links, so the path itself has to be the socket. Otherwise mode
            // stays 0 and the comparison with 0600 fails.
            if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
                mode = info.st_mode & 07777;
            // Returning false ends the wait right after the look at the file.
            return false;
        }
    };
    P<Inspect> inspect = peru::adoptPtr(new Inspect);
    P<peru::IPipeServer> s = server();
    inspect->path = s->getFullPipeName().str();
    EXPECT_FALSE(s->waitForClient(inspect.get(), 100));
    EXPECT_EQ(inspect->mode, 0600u);
    s->stop();
    struct stat info
    {
    };
    EXPECT_NE(::lstat(inspect->path.c_str(), &info), 0) << "the socket file goes with the server";
}

TEST_F(PipeTest, WithoutAPrivateRuntimeFolderTheWorkFolderServes)
{
    const std::string tmp = pipeMakeTempFolder();
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // With TMPDIR pointing at a fresh folder, the work folder's name, which ends in the user's
    // number, is known and does not exist yet.
    const std::string work = tmp + "/zvk_tmp-" + std::to_string(::getuid());
    for (const char* runtime : {"", "relative", "link"}) {
        SCOPED_TRACE(runtime);
        if (std::string(runtime) == "link") {
            // The link leads to a folder that would be accepted under its own path, so being a
            // link is the only reason to pass it over.
            const std::string link = tmp + "/runtime-link";
            ::symlink(m_runtime.c_str(), link.c_str());
            ::setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
        } else {
            ::setenv("XDG_RUNTIME_DIR", runtime, 1);
        }
        EXPECT_EQ(peru::win32::pipeFolder(), work);
        struct stat info
        {
        };
        ASSERT_EQ(::lstat(work.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    // A work folder of ours that others may enter is made private again; a link in its place is passed over
    // for the next name.
    ::chmod(work.c_str(), 0755);
    EXPECT_EQ(peru::win32::pipeFolder(), work);
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(work.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ::rmdir(work.c_str());
    ::symlink(m_runtime.c_str(), work.c_str());
    // The real folder had to be removed before the link could take its name. The next name tried
    // is the same one with ".1" added.
    EXPECT_EQ(peru::win32::pipeFolder(), work + ".1");
}

TEST_F(PipeTest, AStaleSocketIsReplacedButALiveOneOrAnotherFileIsNot)
{
    const std::string path = m_runtime + "/pipe";
    {
        // Binding creates the socket file and closing the descriptor does not delete it, which
        // leaves what a crashed server would: a file with no listener behind it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy adds no terminating zero; the zeroed address supplies it, as long as the path is
        // shorter than sun_path.
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    Pair pair = connectedPair();
    ASSERT_TRUE(pair.accepted) << "the left-over socket file was removed";

    P<peru::IPipeServer> second = server();
    EXPECT_FALSE(second->waitForClient(nullptr, 100)) << "somebody listens on the name";
    // The second server is destroyed before the file is looked at, so its clean-up must not delete
    // a socket it never owned.
    second = nullptr;
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << "the live server keeps its file";

    const std::string plain = m_runtime + "/plain";
    ::close(::open(plain.c_str(), O_CREAT | O_WRONLY, 0600));
    // An ordinary file is neither replaced nor deleted; the server just gets no client.
    EXPECT_FALSE(server("plain")->waitForClient(nullptr, 100));
    EXPECT_EQ(::lstat(plain.c_str(), &info), 0);
}

TEST_F(PipeTest, TheServerThreadAcceptsAndReportsClients)
{
    struct Recorder : peru::CObject, peru::IPipeServerListener
    {
        // Atomic because the server's thread counts while the test's thread reads.
        std::atomic<int> connected{0};
        void onClientConnected(peru::IPipeServer*, peru::IPipeClient*) override { ++connected; }
        void onClientDisconnected(peru::IPipeServer*, peru::IPipeClient*) override {}
        void onDataAvailable(peru::IPipeServer*, peru::IPipeClient*) override {}
    };
    P<Recorder> recorder = peru::adoptPtr(new Recorder);
    P<peru::IPipeServer> s = server();
    s->addListener(recorder.get());
    s->setWaitTimeout(20);
    s->start();
    EXPECT_TRUE(s->isRunning());
    // The signal is already set when start returns, so a client may connect at once without
    // waiting.
    EXPECT_TRUE(s->getListeningSignal()->isSet());
    P<peru::IPipeClient> c = client();
    ASSERT_TRUE(c->connect());
    ASSERT_TRUE(s->getClientConnectedSignal()->wait(10000));
    // The count is read straight after the signal, so the listener has to be called before the
    // signal is set.
    EXPECT_EQ(recorder->connected.load(), 1);
    c->close();
    EXPECT_TRUE(s->getClientGoneSignal()->wait(10000)) << "a poll pass of the thread found it gone";
    s->stop();
    EXPECT_FALSE(s->isRunning());
    EXPECT_EQ(s->getClientCount(), 0);

    // A name another server listens on cannot be started, however often it is tried.
    P<peru::IPipeServer> holder = server("held");
    // A wait of no length is enough to make the holder listen on the name without a thread.
    EXPECT_FALSE(holder->waitForClient(nullptr, 0));
    P<peru::IPipeServer> other = server("held");
    // The second round checks that a failed start leaves nothing behind that would change the next
    // result. ADD_FAILURE does not throw, so the catch cannot hide it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            other->start();
            ADD_FAILURE() << "started on a name in use";
        } catch (const peru::CException& e) {
            EXPECT_EQ(e.getText().str(), "Error starting Pipe Server");
        }
        EXPECT_FALSE(other->isRunning());
    }
    s->removeListener(recorder.get());
}

TEST(PipeSecurityDescriptor, TextOfEntries)
{
    using peru::win32::SecurityEntry;
    // An entry holds a number for the account, allow (A) or deny (D), and bits for the rights. 1 |
    // 4 gives GRGX, while 2 | 8 gives only GA, because 8 replaces the single right. The number 9
    // matches no account, so that field stays empty but the entry is kept.
    const struct
    {
        std::vector<SecurityEntry> entries;
        const char* text;
    } cases[] = {
        {{{1, true, 8}, {0, true, 8}}, "D:(A;OICI;GA;;;AU)(A;OICI;GA;;;BA)"},
        {{{2, false, 1 | 4}}, "D:(D;OICI;GRGX;;;AN)"},
        {{{3, true, 2 | 8}}, "D:(A;OICI;GA;;;BG)"},
        {{{9, true, 0}}, "D:(A;OICI;;;;)"},
        {{}, "D:"},
    };
    // For the case without entries data() may be null, so the function must go by the count of 0
    // and return just "D:".
    for (const auto& c : cases)
        EXPECT_EQ(
            peru::win32::buildSecurityDescriptor(c.entries.data(), static_cast<std::int32_t>(c.entries.size())).str(),
            c.text);
}

} // namespace
