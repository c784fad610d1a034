// Writes a skin package (".grskn") from a plain description: make_skin_package <description> <package>.
#include <cstdio>
#include <exception>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "cmake/linked_services/linked_services.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "tools/skin_package/package_description.h"

// Builds the package in memory from the description and saves it while a wxInitializer keeps the
// toolkit running, returning 2 for wrong usage and 1 when the toolkit doesn't start or a caught
// error has been printed.
int main(int argc, char** argv)
{
    lumetta::registerLinkedServices();
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_skin_package <description> <package.grskn>\n");
        return 2;
    }
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 1;
    wxInitAllImageHandlers();
    // SetActiveTarget returns the log target it replaces and leaves it to the caller, hence the
    // delete; toolkit messages now go to stderr.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    try {
        const auto package = skinpackage::ReadDescription(wxFileName(wxString::FromUTF8(argv[1])));
        package->Save(wxFileName(wxString::FromUTF8(argv[2])));
    } catch (const peru::CException& error) {
        std::fprintf(stderr, "make_skin_package: %s\n", peru::toWxString(error.getText()).utf8_string().c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_skin_package: %s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
