// One libFuzzer program per target of the program's readers; FUZZ_TARGET names the target's function. The toolkit
// starts as the program starts it, on the display of DISPLAY (a virtual one in CI).
#include "tests/fuzz/program_fuzz_targets.h"

#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>

#include "cmake/linked_services/linked_services.h"

namespace {

// A toolkit assertion is a fault of the input's reader: in the program it stops everything with a dialog.
void fuzzAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                const wxString& message)
{
    std::fprintf(stderr, "toolkit assertion at %s:%d in %s: %s %s\n", file.utf8_str().data(), line,
                 function.utf8_str().data(), condition.utf8_str().data(), message.utf8_str().data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    lumetta::registerLinkedServices();
    wxSetAssertHandler(&fuzzAssert);
    wxApp::SetInstance(new wxApp());
    int toolkitArgc = 1;
    char* toolkitArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz")), nullptr};
    if (!wxEntryStart(toolkitArgc, toolkitArgv) || !wxTheApp->CallOnInit())
        return 1;
    programfuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return programfuzz::FUZZ_TARGET(data, size);
}
