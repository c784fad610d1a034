/* An engine library that only keeps what the host hands it, for the tests to read back. */
#include <stdint.h>
#include <string.h>

#include "engine/include/kestrel_abi.h"

static KestrelHostServices g_services;
static char g_workFolder[4096];
static char g_programFolder[4096];
static uintptr_t g_focusWindow;

/* Null becomes an empty string. Longer text is cut to 4095 bytes, and as strncpy adds no
   terminator in that case, the last byte is set by hand. */
static void keep(char* out, const char* text)
{
    out[0] = 0;
    if (text) {
        strncpy(out, text, 4095);
        out[4095] = 0;
    }
}

KESTREL_API int32_t Kestrel_getInterfaceVersion(void)
{
    return 1;
}

KESTREL_API int32_t Kestrel_setHostServices(const KestrelHostServices* services)
{
    g_services = *services;
    keep(g_workFolder, services->workFolderUtf8);
    keep(g_programFolder, services->programFolderUtf8);
    /* The struct copy above still carries the host's own pointers; redirecting them here keeps the
       strings readable through recording_hostServices after the host has released its text. */
    g_services.workFolderUtf8 = g_workFolder;
    g_services.programFolderUtf8 = g_programFolder;
    return 1;
}

KESTREL_API void Kestrel_setFocusWindow(uintptr_t window)
{
    g_focusWindow = window;
}

KESTREL_API uintptr_t recording_focusWindow(void)
{
    return g_focusWindow;
}

KESTREL_API const KestrelHostServices* recording_hostServices(void)
{
    return &g_services;
}
