// Writes the first inputs of the program's fuzz targets into <folder>/<target>: program_fuzz_seeds <folder>.
#include "cmake/linked_services/linked_services.h"
#include "tests/fuzz/program_fuzz_seeds.h"
#include "tests/fuzz/program_fuzz_targets.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include <wx/app.h>
#include <wx/init.h>

// Runs in a fixed order: argument check, toolkit start, `setUp`, then one pass over the targets.
// Exits with 2 on a wrong argument count and 1 when the toolkit fails to start.
int main(int argc, char** argv)
{
    lumetta::registerLinkedServices();
    if (argc != 2) {
        std::cerr << "usage: program_fuzz_seeds <folder>\n";
        return 2;
    }
    // Must be in place before `wxEntryStart`, which takes the application object it finds;
    // `wxEntryCleanup` deletes it.
    wxApp::SetInstance(new wxApp());
    // The toolkit reads no arguments of ours.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(toolkitArgc, toolkitArgv) || !wxTheApp->CallOnInit()) {
        std::cerr << "the toolkit does not start (no display?)\n";
        return 1;
    }
    programfuzz::setUp();
    const std::filesystem::path folder(argv[1]);
    // The theme, skin, menu theme and language targets are absent: the replay test feeds those
    // from the build's own files.
    for (const char* target : {"project_file", "document", "clipboard_document", "credits", "ken_burns_templates",
                               "http_response", "jpeg_end", "numbers_and_nesting", "zip_animation", "picture",
                               "settings_file", "file_drop_list", "clipboard_text", "rich_text"}) {
        std::filesystem::create_directories(folder / target);
        // Binary mode keeps every byte as made; a seed of the same name from an earlier run is
        // overwritten.
        for (const auto& [name, bytes] : programfuzz::makeSeeds(target, folder.string()))
            std::ofstream(folder / target / name, std::ios::binary) << bytes;
    }
    wxEntryCleanup();
    return 0;
}
