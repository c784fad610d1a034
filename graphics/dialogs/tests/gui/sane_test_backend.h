#pragma once
// SANE's "test" backend as the only scanner library configuration of the process: a private configuration
// folder whose dll.conf lists "test", with the test.conf a case writes. SANE reads both when it starts, which it
// does again once the last scanner of a set is gone.
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include <wx/filefn.h>

namespace sanetest {

struct TestScan
{
    std::string mode = "Color";
    int depth = 8;
    bool threePass = false;
    // The height unknown until the scan ends; 110 x 170 mm.
    bool handScanner = false;
    // 254 dpi: a tenth of a millimetre per pixel.
    int resolution = 254;
    int widthMm = 4;
    int heightMm = 3;
    std::string picture = "Color pattern";
    // Microseconds before each 64 KiB the backend sends; 0 for none.
    int delay = 0;
};

class CSaneTestBackend
{
public:
    // SANE reads where its configuration lies once per process: every case shares one folder, which goes with
    // the process's temporary folder.
    CSaneTestBackend()
    {
        static const std::string folder = [] {
            const char* temp = std::getenv("TMPDIR");
            const std::string path = std::string(temp ? temp : "/tmp") + "/sane-" + std::to_string(::getpid());
            wxMkdir(path, 0700);
            std::ofstream(path + "/dll.conf") << "test\n";
            ::setenv("SANE_CONFIG_DIR", path.c_str(), 1);
            return path;
        }();
        m_folder = folder;
        write(TestScan());
    }

    // Read by the next start of the library.
    void write(const TestScan& scan)
    {
        std::ofstream out(m_folder + "/test.conf");
        out << "number_of_devices 2\n"
            << "mode " << scan.mode << "\n"
            << "depth " << scan.depth << "\n"
            << "hand-scanner " << (scan.handScanner ? "true" : "false") << "\n"
            << "three-pass " << (scan.threePass ? "true" : "false") << "\n"
            << "three-pass-order GBR\n"
            << "resolution " << scan.resolution << "\n"
            << "test-picture \"" << scan.picture << "\"\n"
            << "read-limit false\n"
            << "read-delay " << (scan.delay > 0 ? "true" : "false") << "\n"
            << "read-delay-duration " << (scan.delay > 0 ? scan.delay : 1000) << "\n"
            << "tl_x 0\ntl_y 0\n"
            << "br_x " << scan.widthMm << "\n"
            << "br_y " << scan.heightMm << "\n";
    }

private:
    std::string m_folder;
};

} // namespace sanetest
