// mge_slv <program pid> <pipe name> <log file URI>: the encoding worker. The program starts it, listens on the
// pipe's socket and talks to it until it closes the link.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmake/linked_services/linked_services.h"
#include "engine/include/nvx.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/uri.h"
#include "framework/core/text/native_path.h"
#include "framework/platform/folders.h"
#include "framework/platform/pipe_client.h"
#include "render/encode/kestrel_handler.h"
#include "render/encode/nvx_ref.h"
#include "render/worker/slv_worker.h"
#include "render/worker/worker_log.h"

namespace {

// A positive decimal process id, nothing else.
bool parsePid(const char* text, pid_t& pid)
{
    if (!text || !*text)
        return false;
    long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9' || value > 4194304)
            return false;
        value = value * 10 + (*c - '0');
    }
    pid = static_cast<pid_t>(value);
    return value > 0;
}

std::string logPathOf(const char* uriText)
{
    try {
        peru::P<peru::IURI> uri = peru::parseFileURIText(peru::String(std::string(uriText)));
        peru::String path;
        if (uri)
            peru::uriToPath(path, *uri, false);
        return peru::toNativePath(path);
    } catch (const peru::CException&) {
        return {};
    }
}

int serveProgram(const std::string& pipeName, pid_t parent)
{
    using mge::slv::workerLog;
    peru::P<peru::win32::CPipeClient> client = peru::adoptPtr(new peru::win32::CPipeClient(peru::String(pipeName)));
    if (!client->connect()) {
        workerLog("could not connect to the pipe " + pipeName);
        return 1;
    }
    // The socket folder is ours alone, but only the program that started us may give us work.
    std::int32_t serverPid = 0;
    std::uint32_t serverUid = 0;
    if (!client->getPeerCredentials(serverPid, serverUid) || serverUid != ::getuid() || serverPid != parent) {
        workerLog("the pipe's server (process " + std::to_string(serverPid) + ", user " + std::to_string(serverUid) +
                  ") is not the program that started this worker");
        return 1;
    }
    // Destroyed last, after the worker and the streams.
    mge::kestrel::CContextRef context;
    if (nvx_create(context.put()) != 1) {
        context.release();
        workerLog("could not create the media-graph context");
        return 1;
    }
    for (const char* module : {"zvk_ffmpeg05.dll", "zvk_wmf.dll", "zvk_m2tsmux.dll"})
        if (nvx_loadPluginModule(context.get(), module) != 1)
            workerLog(std::string("could not load the module ") + module);
    workerLog("connected to process " + std::to_string(parent));
    // The program may already have closed the link: then there are no streams to serve.
    const peru::P<peru::IPipeInStream> in = client->getInStream();
    const peru::P<peru::IPipeOutStream> out = client->getOutStream();
    int exitCode = 1;
    if (!in || !out) {
        workerLog("the program closed the link before the first request");
    } else {
        mge::slv::CWorker worker(*in, *out, context.get());
        exitCode = worker.serve();
    }
    client->close();
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    lumetta::registerLinkedServices();
    using mge::slv::workerLog;
    ::signal(SIGPIPE, SIG_IGN);
    if (argc != 4) {
        std::fprintf(stderr, "usage: mge_slv <process id> <pipe name> <log file URI>\n");
        return 2;
    }
    const std::string logPath = logPathOf(argv[3]);
    if (logPath.empty() || !mge::slv::openWorkerLog(logPath))
        workerLog(std::string("could not open the log file ") + argv[3]);
    mge::slv::installCrashHandlers();
    // The engine's log goes into the program's work folder, found by the program's rule.
    try {
        const char* tmp = std::getenv("TMPDIR");
        kestrel::setHostWorkFolder(peru::win32::sharedPrivateFolder(tmp && *tmp == '/' ? tmp : "/tmp", "zvk_tmp"));
    } catch (const peru::CException& error) {
        workerLog("no work folder: " + error.getText().str());
    }

    pid_t parent = 0;
    if (!parsePid(argv[1], parent)) {
        workerLog(std::string("invalid process id: ") + argv[1]);
        return 2;
    }
    // The name becomes a path: only the program's own form is taken.
    const std::string pipeName = argv[2];
    if (!mge::slv::isWorkerPipeName(pipeName)) {
        workerLog("invalid pipe name: " + pipeName);
        return 2;
    }
    // Set before the check, so that a parent dying in between is still noticed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) {
        workerLog("not started by process " + std::to_string(parent));
        return 1;
    }
    try {
        return serveProgram(pipeName, parent);
    } catch (const peru::CException& error) {
        workerLog("failed: " + error.getText().str());
    }
    return 1;
}
