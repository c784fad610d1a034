// wav_probe_bench: the engine's probe (as the program asks it, with its 30 s limit) of 10 s WAVs whose samples lie
// past long runs of chunks, made in a folder: a million empty chunks, and a list of texts of 2 GiB (sparse zeros), its
// name in capitals and in lower case; the samples 44.1 kHz stereo PCM, IMA and Microsoft ADPCM, MP3, and 8 kHz mono
// GSM. For each: how long the probe took, the length it found or its error, and the bytes the process read meanwhile.
//
//   wav_probe_bench [--runs 3] [DIR]      DIR: where the files are made (the temporary folder by default)
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/include/kestrel_abi.h"
#include "engine/tests/media_gen/media_gen.h"

namespace {

namespace gen = kestrel::media::testgen;

long long bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    std::string folder = (std::filesystem::temp_directory_path() / "wav-probe-bench").string();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            folder = argv[i];
    }
    std::filesystem::create_directories(folder);

    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string bin = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string(".");
    bin = bin.substr(0, bin.rfind('/'));
    void* engine = dlopen((bin + "/kestrelplugin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* readInfo =
        engine ? reinterpret_cast<decltype(&Kestrel_readMediaInfoEx)>(dlsym(engine, "Kestrel_readMediaInfoEx"))
               : nullptr;
    auto* lastError =
        engine ? reinterpret_cast<decltype(&Kestrel_getLastError)>(dlsym(engine, "Kestrel_getLastError")) : nullptr;
    if (!readInfo || !lastError) {
        std::fprintf(stderr, "the engine does not load: %s\n", dlerror());
        return 1;
    }

    constexpr std::uint32_t tenSeconds = 10 * 44100 * 4;
    std::string junk;
    for (int i = 0; i < 1'000'000; ++i)
        junk += std::string("JUNK\0\0\0\0", 8);
    const struct
    {
        const char* name;
        std::string before;
        std::uint64_t zeros;
    } files[] = {
        {"empty-chunks.wav", junk, 0},
        {"long-texts.wav", std::string("LIST\xFC\xFF\xFF\x7FINFO", 12), 0x7FFFFFFCull - 4},
        {"long-texts-lower-case.wav", std::string("list\xFC\xFF\xFF\x7FINFO", 12), 0x7FFFFFFCull - 4},
    };
    const struct
    {
        const char* encoder; // nullptr: PCM as recorders write it
        gen::ToneSpec tone;
    } codings[] = {
        {nullptr, {}},
        {"adpcm_ima_wav", {44100, 2, 440.0, 0.5, 10.0}},
        {"adpcm_ms", {44100, 2, 440.0, 0.5, 10.0}},
        {"libgsm_ms", {8000, 1, 440.0, 0.5, 10.0}},
        {"libmp3lame", {44100, 2, 440.0, 0.5, 10.0}},
    };
    for (const auto& file : files)
        for (const auto& coding : codings) {
            const std::string path = folder + "/" + file.name;
            const std::string name = std::string(coding.encoder ? coding.encoder : "pcm") + " " + file.name;
            if (coding.encoder)
                gen::writeCodedWav(path, coding.tone, coding.encoder, {file.before, file.zeros, {}});
            else
                gen::writeRecording(path, {.riffSize = gen::kUnwrittenSize,
                                           .dataSize = tenSeconds,
                                           .dataBytes = tenSeconds,
                                           .before = file.before,
                                           .beforeZeros = file.zeros});
            for (int run = 0; run < runs; ++run) {
                KestrelMediaInfoRequest request{};
                request.size = sizeof request;
                request.pathUtf8 = path.c_str();
                const long long readBefore = bytesRead();
                const auto start = std::chrono::steady_clock::now();
                KestrelIMediaInfo* info = readInfo(&request);
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const long long read = bytesRead() - readBefore;
                std::string said;
                if (info) {
                    said = info->getXml();
                    info->release();
                } else if (kestrel::IError* error = lastError()) {
                    said = std::string("error: ") + error->getString();
                    error->release();
                }
                std::printf("%-40s run %d  %8.3f s  %10.1f MB read  %s\n", name.c_str(), run + 1, seconds, read / 1e6,
                            said.c_str());
            }
            std::filesystem::remove(path);
        }
    return 0;
}
