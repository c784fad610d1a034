/* Media-graph library (libzvk_nvx.so): contexts, tables, lists, plug-ins, graphs.
 *
 * Rules shared by every function:
 * - Handles are opaque, reference-counted pointers; each kind is its own type so a handle passed in the wrong
 *   place does not compile. NVXObject stands for any handle.
 * - Unless stated otherwise a function returns 1 for success and 0 for failure. On failure the calling thread's
 *   and the context's last error are set (nvx_getLastError) and a line goes to the context log. Ordinary misses
 *   (an absent key, a full queue, a name or connection not found, no downstream format) only return 0 or NULL:
 *   they leave the last error as it is.
 * - No exception leaves the library; every function and every callback is noexcept in C++.
 * - A context and its graphs are driven by one thread at a time. The functions marked "any thread" may be called
 *   from any thread, including threads that nodes own.
 * - Texts are UTF-8 and NUL-terminated.
 */
#ifndef ZVK_NVX_H
#define ZVK_NVX_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define NVX_API __attribute__((visibility("default")))
#define NVX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define NVX_API
#define NVX_PRINTF(fmt, args)
#endif

#ifdef __cplusplus
#define NVX_NOEXCEPT noexcept
extern "C" {
#else
#define NVX_NOEXCEPT
#endif

#define NVX_VERSION 1

typedef struct nvx_context* NVXContext;
typedef struct nvx_graph* NVXGraph;
typedef struct nvx_table* NVXTable;
typedef struct nvx_value* NVXValue;
typedef struct nvx_string* NVXString;
typedef struct nvx_log* NVXLog;
typedef struct nvx_plugin* NVXPlugin;
typedef struct nvx_list* NVXList;
typedef struct nvx_node* NVXNode;
typedef struct nvx_data* NVXData;
typedef void* NVXObject;
typedef uint64_t NVXId; /* 0 = none */

/* Log levels of nvx_logWrite and of the log sinks. */
enum { NVX_LOG_ERROR = 1, NVX_LOG_WARNING = 2, NVX_LOG_INFO = 3, NVX_LOG_DEBUG = 4 };

/* Port directions and classes of nvx_nodeAddPort. */
enum { NVX_PORT_IN = 0, NVX_PORT_OUT = 1 };
enum { NVX_PORT_DATA = 0, NVX_PORT_COMMAND = 1 };

/* Callbacks. */
typedef void (*NVXPluginDestroyFn)(NVXPlugin plugin, void* user) NVX_NOEXCEPT;
typedef NVXId (*NVXCreateNodeFn)(NVXPlugin plugin, NVXGraph graph, const char* nodeName, int32_t flags,
                                 void* user) NVX_NOEXCEPT;
typedef int32_t (*NVXWorkFn)(NVXGraph graph, NVXId node, void* nodeUser) NVX_NOEXCEPT; /* 1 ok, 0 failure */
typedef void (*NVXNodeDestroyFn)(void* nodeUser) NVX_NOEXCEPT;
typedef int32_t (*NVXCommandFn)(NVXGraph graph, NVXId node, NVXId port /* 0 = node command */, NVXTable cmd,
                                void* nodeUser) NVX_NOEXCEPT;
typedef int32_t (*NVXConnectFn)(NVXGraph graph, NVXId port, NVXId peerPort, NVXList queue, void* nodeUser) NVX_NOEXCEPT;
typedef void (*NVXDataFreeFn)(void* user) NVX_NOEXCEPT;
typedef void (*NVXLogSinkFn)(void* user, int32_t level, const char* utf8) NVX_NOEXCEPT;

/* ---- Contexts, modules, objects ---------------------------------------------------------------------------- */

/* New context (one reference): plug-in registry with the built-ins "filewriter" and "framerateconvert", a log of
 * the last 1 MiB of text, the last error. */
NVX_API int32_t nvx_create(NVXContext* out) NVX_NOEXCEPT;
/* Releases the caller's reference; the context lives on while graphs, plug-ins or tables hold it. */
NVX_API void nvx_destroy(NVXContext ctx) NVX_NOEXCEPT;
/* Any thread. A trailing ".dll" (any case) becomes ".so". Searched in $ZVK_ENGINE_DIR, the folder of
 * libzvk_nvx.so, the folder of the executable, then by the system. Calls the module's nvx_moduleInit once per
 * context; loading it again returns 1 and does nothing. Modules stay loaded until the process ends. */
NVX_API int32_t nvx_loadPluginModule(NVXContext ctx, const char* moduleFileName) NVX_NOEXCEPT;
NVX_API int32_t nvx_getVersion(void) NVX_NOEXCEPT;
/* Any thread. The licence the linked codec library reports of itself; never NULL, empty when it says none. */
NVX_API const char* nvx_codecLicense(void) NVX_NOEXCEPT;

/* Any thread; atomic counts. NULL is ignored. */
NVX_API void nvx_addRef(const void* object) NVX_NOEXCEPT;
NVX_API void nvx_release(const void* object) NVX_NOEXCEPT;
/* Borrowed. */
NVX_API NVXContext nvx_objectGetContext(const void* object) NVX_NOEXCEPT;
/* Borrowed view of a table or data object (or of a value handed out by the library) as a value. */
NVX_API NVXValue nvx_asValue(NVXObject object) NVX_NOEXCEPT;

/* ---- Strings, errors, logs ---------------------------------------------------------------------------------- */

/* Borrowed; valid while the string lives. "" for NULL. */
NVX_API const char* nvx_stringGetValue(NVXString str) NVX_NOEXCEPT;
/* New reference to the last error of the calling thread in this context (or of the context when this thread
 * has none); the text is "" when there is none. ctx may be NULL (errors without a context). */
NVX_API NVXString nvx_getLastError(NVXContext ctx) NVX_NOEXCEPT;
/* Sets the last error of the calling thread and of the context, and logs it at NVX_LOG_ERROR (for modules and
 * nodes that fail). Any thread. */
NVX_API void nvx_setLastError(NVXContext ctx, const char* fmt, ...) NVX_NOEXCEPT NVX_PRINTF(2, 3);
/* New reference to the context's log. */
NVX_API NVXLog nvx_getLog(NVXContext ctx) NVX_NOEXCEPT;
/* New string holding the log's current text. */
NVX_API NVXString nvx_logGetText(NVXLog log) NVX_NOEXCEPT;
/* Any thread. ctx NULL: the process sink. */
NVX_API void nvx_logWrite(NVXContext ctx, int32_t level, const char* fmt, ...) NVX_NOEXCEPT NVX_PRINTF(3, 4);

/* Process-wide log routing of FFmpeg's and FreeImage's messages; any thread.
 * The calling thread's current context; returns the previous one (borrowed). NULL = process sink. */
NVX_API NVXContext nvx_setThreadLogContext(NVXContext ctx) NVX_NOEXCEPT;
/* Lines that FFmpeg's own threads log for this codec, format or scaler context go to ctx's log. The binding holds
 * a reference to ctx until nvx_logUnbindObject. */
NVX_API void nvx_logBindObject(NVXContext ctx, const void* ffmpegObject) NVX_NOEXCEPT;
NVX_API void nvx_logUnbindObject(const void* ffmpegObject) NVX_NOEXCEPT;
/* Lines with no context. Without a sink, errors and warnings go to stderr. */
NVX_API void nvx_setProcessLogSink(NVXLogSinkFn fn, void* user) NVX_NOEXCEPT;

/* ---- Tables ------------------------------------------------------------------------------------------------- */

/* Empty table, keys kept in insertion order. */
NVX_API NVXTable nvx_newTable(NVXContext ctx) NVX_NOEXCEPT;
/* Setters replace any value under the key (keeping its position). */
NVX_API int32_t nvx_tableSetString(NVXTable table, const char* key, const char* utf8) NVX_NOEXCEPT;
NVX_API int32_t nvx_tableSetInt(NVXTable table, const char* key, int64_t value) NVX_NOEXCEPT;
NVX_API int32_t nvx_tableSetDouble(NVXTable table, const char* key, double value) NVX_NOEXCEPT;
/* value = whole + num / den; den must not be 0. */
NVX_API int32_t nvx_tableSetFract(NVXTable table, const char* key, int64_t whole, int64_t num,
                                  int64_t den) NVX_NOEXCEPT;
/* A table or data value is stored by reference (the table takes its own). A table cannot contain itself. */
NVX_API int32_t nvx_tableSet(NVXTable table, const char* key, NVXValue value) NVX_NOEXCEPT;
NVX_API int32_t nvx_tableSetData(NVXTable table, const char* key, NVXData data) NVX_NOEXCEPT;
NVX_API int32_t nvx_tableRemove(NVXTable table, const char* key) NVX_NOEXCEPT;
NVX_API int32_t nvx_tableHas(NVXTable table, const char* key) NVX_NOEXCEPT;
/* Converts double (truncating) and fract (whole + num / den, truncating). */
NVX_API int32_t nvx_tableGetInt(NVXTable table, const char* key, int64_t* out) NVX_NOEXCEPT;
/* Converts int and fract. */
NVX_API int32_t nvx_tableGetDouble(NVXTable table, const char* key, double* out) NVX_NOEXCEPT;
/* Converts int (n + 0/1) and double (0 + nearest fraction). */
NVX_API int32_t nvx_tableGetFract(NVXTable table, const char* key, int64_t* whole, int64_t* num,
                                  int64_t* den) NVX_NOEXCEPT;
/* Borrowed; NULL when absent or not a string. */
NVX_API const char* nvx_tableGetString(NVXTable table, const char* key) NVX_NOEXCEPT;
/* Borrowed; NULL when absent or not a table. */
NVX_API NVXTable nvx_tableGetTable(NVXTable table, const char* key) NVX_NOEXCEPT;
NVX_API int32_t nvx_tableGetData(NVXTable table, const char* key, const uint8_t** ptr, size_t* size) NVX_NOEXCEPT;
/* Shallow copy: nested tables and data are shared. */
NVX_API NVXTable nvx_tableClone(NVXTable table) NVX_NOEXCEPT;
NVX_API int32_t nvx_tableGetKeyCount(NVXTable table) NVX_NOEXCEPT;
/* Borrowed; NULL when out of range. */
NVX_API const char* nvx_tableGetKeyAt(NVXTable table, int32_t index) NVX_NOEXCEPT;
/* <table><value key=… type="int|double|fract|string|table|data">…</value></table>; data shows its size only. */
NVX_API NVXString nvx_tableToXMLString(NVXContext ctx, NVXTable table) NVX_NOEXCEPT;

/* ---- Data (any thread) -------------------------------------------------------------------------------------- */

/* Zero-filled, 64-byte aligned. */
NVX_API NVXData nvx_newData(NVXContext ctx, size_t size) NVX_NOEXCEPT;
/* Wraps memory the caller owns; freeFn(user) runs on the last release, on whatever thread that happens. */
NVX_API NVXData nvx_wrapData(NVXContext ctx, void* ptr, size_t size, NVXDataFreeFn freeFn, void* user) NVX_NOEXCEPT;
NVX_API uint8_t* nvx_dataGetPointer(NVXData data) NVX_NOEXCEPT;
NVX_API size_t nvx_dataGetSize(NVXData data) NVX_NOEXCEPT;

/* ---- Bounded lists (queues and format lists; a mutex per list) ----------------------------------------------- */

NVX_API NVXList nvx_newList(NVXContext ctx, int32_t capacity /* -1 unbounded */) NVX_NOEXCEPT;
/* Adds a reference; 0 when full or frozen (format lists given to a port). */
NVX_API int32_t nvx_listPushBack(NVXList list, NVXObject object) NVX_NOEXCEPT;
/* Hands the reference over; NULL when empty. */
NVX_API NVXObject nvx_listPopFront(NVXList list) NVX_NOEXCEPT;
/* Borrowed. */
NVX_API NVXObject nvx_listPeekFront(NVXList list) NVX_NOEXCEPT;
NVX_API int32_t nvx_listGetCount(NVXList list) NVX_NOEXCEPT;
NVX_API int32_t nvx_listGetCapacity(NVXList list) NVX_NOEXCEPT;
/* Entries beyond a smaller capacity stay; pushes fail until the count is below it. */
NVX_API void nvx_listSetCapacity(NVXList list, int32_t capacity) NVX_NOEXCEPT;
/* Borrowed; NULL when out of range. */
NVX_API NVXObject nvx_listGetAt(NVXList list, int32_t index) NVX_NOEXCEPT;

/* ---- Plug-ins ----------------------------------------------------------------------------------------------- */

NVX_API NVXPlugin nvx_newPlugin(NVXContext ctx, const char* name) NVX_NOEXCEPT;
NVX_API void nvx_pluginSetUserData(NVXPlugin plugin, void* user) NVX_NOEXCEPT;
NVX_API void* nvx_pluginGetUserData(NVXPlugin plugin) NVX_NOEXCEPT;
/* Runs once: on nvx_removePlugin, when the context dies, or on the last release of a plug-in never added. */
NVX_API void nvx_pluginSetDestroyCallback(NVXPlugin plugin, NVXPluginDestroyFn fn) NVX_NOEXCEPT;
NVX_API void nvx_pluginSetCreateNodeCallback(NVXPlugin plugin, NVXCreateNodeFn fn) NVX_NOEXCEPT;
/* The registry takes its own reference; 0 when the name is taken. */
NVX_API int32_t nvx_addPlugin(NVXContext ctx, NVXPlugin plugin) NVX_NOEXCEPT;
/* New reference; NULL when unknown. */
NVX_API NVXPlugin nvx_findPluginWithName(NVXContext ctx, const char* name) NVX_NOEXCEPT;
/* Runs the destroy callback; nodes the plug-in made stay until their graph dies. */
NVX_API int32_t nvx_removePlugin(NVXContext ctx, NVXPlugin plugin) NVX_NOEXCEPT;

/* Static codec table: video and audio codec names of an nvx format name (static strings; either out may be
 * NULL). Unknown name: 0. Any thread. */
NVX_API int32_t nvx_formatGetCodecs(const char* formatName, const char** video, const char** audio) NVX_NOEXCEPT;

/* ---- Graphs ------------------------------------------------------------------------------------------------- */

/* Mode 0 encodes, mode 1 grabs (no stall detection, no status timing). */
NVX_API NVXGraph nvx_newGraph(NVXContext ctx, int32_t mode) NVX_NOEXCEPT;
/* Calls the plug-in's create callback; flags is 0. Unknown plug-in: 0. "InBox" behaves exactly like direct. */
NVX_API NVXId nvx_graphDirectCreateNode(NVXGraph graph, const char* pluginName, int32_t flags) NVX_NOEXCEPT;
NVX_API NVXId nvx_graphDirectCreateNodeInBox(NVXGraph graph, const char* pluginName, int32_t flags) NVX_NOEXCEPT;
/* First node with that name. */
NVX_API NVXId nvx_graphFindNode(NVXGraph graph, const char* nodeName) NVX_NOEXCEPT;
/* Exact, case-sensitive. */
NVX_API NVXId nvx_graphFindNodePort(NVXGraph graph, NVXId node, const char* portName) NVX_NOEXCEPT;
/* Either order. One queue per connection (capacity 1 unless a connect callback raises it). A static command
 * node's table reaches the peer's command callback before this returns. When one end (or the command) refuses,
 * every connect callback that had accepted is called once more with queue NULL: the connection did not come
 * about, and the node keeps nothing of it. */
NVX_API int32_t nvx_graphCreateConnection(NVXGraph graph, NVXId portA, NVXId portB) NVX_NOEXCEPT;
/* Node nodeName with one command-output port of that name, holding a copy of the table with "command" added;
 * finished for now from its creation on. *outOrNull gets a new reference. */
NVX_API int32_t nvx_graphAddNewStaticCommandNode(NVXGraph graph, const char* command, NVXTable table,
                                                 const char* nodeName, NVXNode* outOrNull) NVX_NOEXCEPT;
NVX_API NVXId nvx_nodeGetID(NVXNode node) NVX_NOEXCEPT;
/* 1 when every node is finished for now. */
NVX_API int32_t nvx_graphGetFinishedForNow(NVXGraph graph) NVX_NOEXCEPT;
/* One work step over every unfinished node, sources first. 0 once the graph has failed or stalled. */
NVX_API int32_t nvx_graphWork(NVXGraph graph) NVX_NOEXCEPT;
/* New string / new table. */
NVX_API NVXString nvx_graphToXMLString(NVXGraph graph) NVX_NOEXCEPT;
NVX_API NVXTable nvx_graphGetStatusTable(NVXGraph graph) NVX_NOEXCEPT;

/* Nodes. */
NVX_API NVXId nvx_graphNewNode(NVXGraph graph, const char* nodeName, void* nodeUser, NVXWorkFn work,
                               NVXNodeDestroyFn destroy) NVX_NOEXCEPT;
NVX_API void nvx_nodeSetCommandCallback(NVXGraph graph, NVXId node, NVXCommandFn fn) NVX_NOEXCEPT;
NVX_API void* nvx_nodeGetUserData(NVXGraph graph, NVXId node) NVX_NOEXCEPT;
NVX_API void nvx_nodeSetFinishedForNow(NVXGraph graph, NVXId node, int32_t finished) NVX_NOEXCEPT;
NVX_API int32_t nvx_nodeGetFinishedForNow(NVXGraph graph, NVXId node) NVX_NOEXCEPT;
NVX_API void nvx_graphSetAllFinishedForNow(NVXGraph graph, int32_t finished) NVX_NOEXCEPT;
/* "Not stalled: waiting on my threads." */
NVX_API void nvx_nodeReportWaiting(NVXGraph graph, NVXId node) NVX_NOEXCEPT;
/* Synchronous: calls the node's command callback. */
NVX_API int32_t nvx_graphDoNodeCommand(NVXGraph graph, NVXId node, NVXTable cmd) NVX_NOEXCEPT;

/* Ports and connectors. formats: list of tables, frozen from here on; NULL = any. maxConnections -1 = any. */
NVX_API NVXId nvx_nodeAddPort(NVXGraph graph, NVXId node, const char* portName, int32_t direction, int32_t portClass,
                              NVXList formats, int32_t minConnections, int32_t maxConnections,
                              NVXConnectFn onConnect) NVX_NOEXCEPT;
/* Borrowed. */
NVX_API NVXList nvx_portGetFormats(NVXGraph graph, NVXId port) NVX_NOEXCEPT;
NVX_API int32_t nvx_portSetFormats(NVXGraph graph, NVXId port, NVXList formats) NVX_NOEXCEPT;
NVX_API int32_t nvx_portGetConnectionCount(NVXGraph graph, NVXId port) NVX_NOEXCEPT;
NVX_API NVXId nvx_portGetPeer(NVXGraph graph, NVXId port, int32_t index) NVX_NOEXCEPT;
/* Borrowed. */
NVX_API NVXList nvx_portGetQueue(NVXGraph graph, NVXId port, int32_t index) NVX_NOEXCEPT;
/* Walks the single chain downstream for the first format list that names key; *out is borrowed. */
NVX_API int32_t nvx_portFindDownstreamFormat(NVXGraph graph, NVXId outPort, const char* key,
                                             NVXValue* out) NVX_NOEXCEPT;
/* Default open (1). */
NVX_API int32_t nvx_portSetDemand(NVXGraph graph, NVXId inPort, int32_t open) NVX_NOEXCEPT;
/* 0 as soon as an input on the single chain downstream is closed. */
NVX_API int32_t nvx_portHasDownstreamDemand(NVXGraph graph, NVXId outPort) NVX_NOEXCEPT;

/* ---- Modules ------------------------------------------------------------------------------------------------ */

/* Every plug-in module exports this; it registers the module's plug-ins in ctx. 1 ok, 0 failure. */
NVX_API int32_t nvx_moduleInit(NVXContext ctx) NVX_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
