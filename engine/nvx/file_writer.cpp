// "filewriter": writes the payload of every table it is fed to the file its write command names (the first pass's
// elementary stream). Stream headers are not written; a stream marked as pass 1 only creates the file.
#include "engine/nvx/builtins.h"

#include "engine/media/file_reference.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

namespace {

// Receives tables from its data queue and writes their payload to one file. The write command must
// come first: it supplies the path and passes the stream settings back as the data port's format.
// Each work call then takes at most one table, opens the file if needed, and either writes the
// payload, notes a stream header or closes the file at the end of the stream. The callbacks share
// this state through their user pointer, and the node's destroy callback deletes it.
struct FileWriter
{
    NVXGraph graph = nullptr;
    NVXId node = 0, commandPort = 0, dataPort = 0;
    NVXList in = nullptr; // borrowed
    std::string path;
    std::FILE* file = nullptr;
    // Set again by each stream header; while true, payloads are taken from the queue and dropped.
    bool firstPassOnly = false;
    bool ended = false;

    // Closes a file left open because no end of stream arrived. A failure to flush goes unreported
    // at this point.
    ~FileWriter()
    {
        if (file)
            std::fclose(file);
    }

    NVXContext context() const { return nvx_objectGetContext(graph); }

    // Reads errno, so it belongs directly after the failing call. It returns false so that it can
    // end a condition.
    bool failWith(const char* what)
    {
        nvx_setLastError(context(), "filewriter: %s %s: %s", what, path.c_str(), std::strerror(errno));
        return false;
    }

    // Called for each table; after the first success it returns at once.
    bool open()
    {
        if (file)
            return true;
        const int fd = kestrel::media::openWrittenFile(path, kestrel::media::kWorkFileMode);
        file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
        // fdopen takes over the descriptor when it succeeds; when it fails, the descriptor is
        // still ours to close.
        if (fd >= 0 && !file)
            ::close(fd);
        return file || failWith("cannot create");
    }
};

int32_t writerConnect(NVXGraph, NVXId port, NVXId, NVXList queue, void* user) noexcept
{
    auto* w = static_cast<FileWriter*>(user);
    // The command port uses this callback too, but its queue is not needed: commands arrive
    // through writerCommand.
    if (port == w->dataPort)
        w->in = queue;
    return 1;
}

int32_t writerCommand(NVXGraph graph, NVXId, NVXId, NVXTable cmd, void* user) noexcept
{
    auto* w = static_cast<FileWriter*>(user);
    const char* uri = nvx_tableGetString(cmd, "uri");
    if (!uri || !*uri) {
        nvx_setLastError(w->context(), "filewriter: the write command names no \"uri\"");
        return 0;
    }
    try {
        w->path = kestrel::media::targetPath(uri);
    } catch (...) {
        nvx_setLastError(w->context(), "filewriter: out of memory");
        return 0;
    }
    if (w->path.empty()) {
        nvx_setLastError(w->context(), "filewriter: \"%s\" names no local file", uri);
        return 0;
    }
    // The encoder in front of us configures itself from the stream table the write command carried.
    NVXList formats = nvx_newList(w->context(), -1);
    NVXTable stream = nvx_tableClone(cmd);
    // A null list or table stops the chain and gives 0. The list adds its own reference on the
    // table, so both local ones are released below.
    int32_t ok =
        formats && stream && nvx_listPushBack(formats, stream) && nvx_portSetFormats(graph, w->dataPort, formats);
    nvx_release(stream);
    nvx_release(formats);
    return ok;
}

// Returns 1 when there is nothing to do as well as after success, and 0 with the last error set on
// failure. The file is opened before the table is examined, so a stream holding just an end marker
// still creates it.
int32_t writerWork(NVXGraph graph, NVXId node, void* user) noexcept
{
    auto* w = static_cast<FileWriter*>(user);
    if (w->ended || !w->in)
        return 1;
    auto* t = static_cast<NVXTable>(nvx_listPopFront(w->in));
    if (!t)
        return 1;
    bool ok = true;
    int64_t flag = 0;
    if (w->path.empty()) {
        nvx_setLastError(w->context(), "filewriter: data arrived before a write command with a \"uri\"");
        ok = false;
    } else if (!w->open()) {
        ok = false;
    } else if (nvx_tableGetInt(t, "endofstream", &flag) && flag) {
        // fclose writes out what is still buffered, so a full disk may show up here first. The
        // pointer is cleared even on failure, because the FILE is gone either way and the
        // destructor must not close it again.
        ok = std::fclose(w->file) == 0 || w->failWith("cannot finish");
        w->file = nullptr;
        w->ended = true;
        nvx_nodeSetFinishedForNow(graph, node, 1);
    } else if (nvx_tableGetInt(t, "streamheader", &flag) && flag) {
        // A header without "twopass.pass" leaves 0, which counts as a stream to be written.
        int64_t pass = 0;
        w->firstPassOnly = nvx_tableGetInt(t, "twopass.pass", &pass) && pass == 1;
    } else if (!w->firstPassOnly) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        // A table with no data or an empty payload is passed over without an error; a short write
        // is a failure.
        if (nvx_tableGetData(t, "data", &data, &size) && size && std::fwrite(data, 1, size, w->file) != size)
            ok = w->failWith("cannot write");
    }
    // The popped table came with a reference, so the failing branches come through here as well.
    nvx_release(t);
    return ok ? 1 : 0;
}

void writerDestroy(void* user) noexcept
{
    delete static_cast<FileWriter*>(user);
}

} // namespace

// Until the node exists, w must be deleted here on failure. From then on writerDestroy is
// responsible for it, so a port that cannot be added just gives 0.
NVXId nvx::createFileWriter(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    auto* w = new (std::nothrow) FileWriter;
    if (!w) {
        nvx_setLastError(nvx_objectGetContext(graph), "filewriter: out of memory");
        return 0;
    }
    w->graph = graph;
    w->node = nvx_graphNewNode(graph, nodeName, w, writerWork, writerDestroy);
    if (!w->node) {
        delete w;
        return 0;
    }
    nvx_nodeSetCommandCallback(graph, w->node, writerCommand);
    w->commandPort = nvx_nodeAddPort(graph, w->node, "filewriter.commandin", NVX_PORT_IN, NVX_PORT_COMMAND, nullptr, 0,
                                     1, writerConnect);
    w->dataPort =
        nvx_nodeAddPort(graph, w->node, "filewriter.datain", NVX_PORT_IN, NVX_PORT_DATA, nullptr, 1, 1, writerConnect);
    return w->commandPort && w->dataPort ? w->node : 0;
}
