// One libFuzzer program per target of the program's readers; FUZZ_TARGET names the target's function. The toolkit
// starts as the program starts it, on the display of DISPLAY (a virtual one in CI).
#include "tests/fuzz/program_fuzz_targets.h"

#include <wx/app.h>
#include <wx/init.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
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
