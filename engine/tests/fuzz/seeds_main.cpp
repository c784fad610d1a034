// Writes the fuzzers' first inputs into <folder>/description, <folder>/media_info, <folder>/context,
// <folder>/slideshow_picture and <folder>/wav_header: the golden render descriptions, small media of the test generator
// whole and cut short, context texts made of the descriptions, and pictures as the slideshow reads them: one of each
// kind the program lists, an animated GIF among them.
#include "engine/tests/media_gen/media_gen.h"
#include "tests/support/crafted_pictures.h"

#include <FreeImage.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace testgen = kestrel::media::testgen;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string seedsRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read back at once.
void seedsWrite(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// In element text only these two characters have to be replaced. An entity already in the text has
// its ampersand escaped too, so &lt; becomes &amp;lt; and the parser gives back exactly the
// original description.
std::string seedsEscaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // A wrong call returns 2, a failure while making the seeds 1, so a build script can tell them
    // apart.
    if (argc != 3) {
        std::cerr << "usage: engine_fuzz_seeds <golden folder> <corpus folder>\n";
        return 2;
    }
    const fs::path golden = argv[1];
    const fs::path corpus = argv[2];
    // Folders that already exist are no error, so the seeds can be written again into a corpus
    // that has grown.
    for (const char* target : {"description", "media_info", "context", "slideshow_picture", "wav_header"})
        fs::create_directories(corpus / target);
    try {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(golden)) {
            const std::string text = seedsRead(entry.path());
            seedsWrite(corpus / "description" / entry.path().filename(), text);
            // The context target turns away any root not named kestrel-context, so the seed has to
            // carry that name to reach the engine. The number in the id follows the directory's
            // order, which is unspecified and may differ between machines.
            seedsWrite(corpus / "context" / entry.path().filename(),
                       "<kestrel-context kind=\"2\" plainfile=\"1\"><infile id=\"n" + std::to_string(n++) + "\">" +
                           seedsEscaped(text) + "</infile></kestrel-context>");
        }
        const fs::path media = corpus / "media_info";
        // The media writers and FreeImage_Save work on paths, so their files are made here, read
        // back and copied into the corpus.
        const fs::path scratch = fs::temp_directory_path() / "engine-fuzz-seeds";
        fs::create_directories(scratch);
        testgen::writePicture((scratch / "p.jpg").string(), {48, 32, 0x3366CC, 1});
        testgen::writePicture((scratch / "p.png").string(), {48, 32, 0xCC6633, 1});
        testgen::writeWav((scratch / "t.wav").string(), {8000, 1, 440.0, 0.5, 0.2});
        testgen::ClipSpec clip;
        clip.width = 32;
        clip.height = 32;
        clip.seconds = 0.4;
        clip.gop = 5;
        testgen::writeClip((scratch / "c.mp4").string(), clip);
        // The same clip again with only the container changed; writeClip picks other encoders to
        // go with it.
        clip.container = testgen::EContainer::Avi;
        testgen::writeClip((scratch / "c.avi").string(), clip);
        for (const char* name : {"p.jpg", "p.png", "t.wav", "c.mp4", "c.avi"}) {
            const std::string bytes = seedsRead(scratch / name);
            seedsWrite(media / name, bytes);
            // Half the bytes, rounded down: 101 bytes leave 50. The cut MP4 loses its index, which
            // the muxer writes last, while the others keep their header and miss part of their
            // data.
            seedsWrite(media / (std::string("half-") + name), bytes.substr(0, bytes.size() / 2));
        }
        // The shapes of WAV header the engine reads itself: an RF64 with its ds64 chunk, an extensible format, sizes
        // never written, a chunk of texts after the samples followed by more zeros than the demuxer is let walk, and
        // before the samples more chunks than the demuxer walks, texts claiming 2 GiB, and chunks of an odd size.
        const std::string texts("LIST\x12\0\0\0INFOINAM\x06\0\0\0Sunday", 26);
        // 5000 empty chunks of 8 bytes make 40000 bytes. The length is passed because the literal
        // holds zeros, at which the string would otherwise end.
        std::string junk;
        for (int i = 0; i < 5000; ++i)
            junk += std::string("JUNK\0\0\0\0", 8);
        // The first chunk states 3 bytes and is followed by one of padding, as RIFF chunks start
        // at even offsets: 8 + 3 + 1, then 8 + 4, gives 24.
        const std::string odd("JUNK\x03\0\0\0abc\0JUNK\x04\0\0\0wxyz", 24);
        // Sizes stated in a header and bytes really written are set apart. In texts-then-zeros.wav
        // the RIFF size counts 4 bytes of WAVE, 24 of the format chunk, 8 of the data header, 400
        // of samples and 26 of texts, so the RIFF ends at byte 470 while the file runs on to
        // 40000. In adpcm-texts.wav the fact chunk holds 0x3F2, or 1010: two blocks of 256 bytes
        // with 505 samples each.
        const struct
        {
            const char* name;
            testgen::RecordingSpec spec;
        } recordings[] = {
            {"rf64.wav",
             {.riff = "RF64",
              .riffSize = testgen::kUnwrittenSize,
              .ds64DataSize = 400,
              .dataSize = testgen::kUnwrittenSize,
              .dataBytes = 400}},
            {"extensible.wav",
             {.riffSize = 0, .extensible = true, .channels = 1, .rate = 8000, .bits = 24, .dataBytes = 300}},
            {"unwritten.wav",
             {.riffSize = testgen::kUnwrittenSize,
              .formatCode = 3,
              .bits = 32,
              .dataSize = testgen::kUnwrittenSize,
              .dataBytes = 256}},
            {"texts-then-zeros.wav",
             {.riffSize = 36 + 400 + 26, .dataSize = 400, .dataBytes = 400, .after = texts, .fileBytes = 40000}},
            {"many-chunks-before.wav", {.dataSize = 400, .dataBytes = 400, .before = junk}},
            {"long-texts-before.wav",
             {.dataSize = 400, .dataBytes = 400, .before = std::string("list\xFC\xFF\xFF\x7FINFO", 12)}},
            {"odd-chunks-before.wav", {.dataSize = 400, .dataBytes = 400, .before = odd}},
            {"adpcm-texts.wav",
             {.riffSize = testgen::kUnwrittenSize,
              .formatCode = 0x11,
              .channels = 1,
              .bits = 4,
              .blockAlign = 256,
              .samplesPerBlock = 505,
              .dataSize = 512,
              .dataBytes = 512,
              .before = std::string("fact\x04\0\0\0\xF2\x03\0\0", 12) + texts + junk}},
        };
        for (const auto& recording : recordings) {
            // Each recording is made once and goes to both targets: through the engine's media
            // information, and straight to the header reader.
            testgen::writeRecording((scratch / recording.name).string(), recording.spec);
            seedsWrite(media / recording.name, seedsRead(scratch / recording.name));
            seedsWrite(corpus / "wav_header" / recording.name, seedsRead(scratch / recording.name));
        }
        seedsWrite(corpus / "wav_header" / "t.wav", seedsRead(scratch / "t.wav"));
        for (const char* name : {"p.jpg", "p.png"})
            seedsWrite(corpus / "slideshow_picture" / name, seedsRead(scratch / name));
        seedsWrite(corpus / "slideshow_picture" / "frames.gif", testsupport::solidFramesGif(24, 16, 3));
        seedsWrite(corpus / "slideshow_picture" / "raw.psd", testsupport::photoshopBytes(false));
        seedsWrite(corpus / "slideshow_picture" / "packed.psd", testsupport::photoshopBytes(true));
        // The kinds FreeImage writes itself, of a small picture with a gradient.
        FIBITMAP* small = FreeImage_Allocate(16, 16, 24); // square: icons are
        for (unsigned y = 0; y < 12; ++y)
            for (unsigned x = 0; x < 16; ++x) {
                // On little-endian machines RGBQUAD starts with blue, then green, so blue grows
                // with x and green with y. The largest value is 15 * 16 = 240, which fits a byte.
                RGBQUAD colour{static_cast<BYTE>(x * 16), static_cast<BYTE>(y * 16), 128, 0};
                FreeImage_SetPixelColor(small, x, y, &colour);
            }
        const struct
        {
            FREE_IMAGE_FORMAT format;
            const char* name;
        } kinds[] = {{FIF_BMP, "p.bmp"}, {FIF_TIFF, "p.tif"}, {FIF_TARGA, "p.tga"}, {FIF_ICO, "p.ico"}};
        FIBITMAP* withAlpha = FreeImage_ConvertTo32Bits(small); // what icons are written from
        // A kind that FreeImage fails to save is passed over, which leaves one seed fewer and does
        // not end the run.
        for (const auto& kind : kinds)
            if (FreeImage_Save(kind.format, kind.format == FIF_ICO ? withAlpha : small,
                               (scratch / kind.name).string().c_str(), 0))
                seedsWrite(corpus / "slideshow_picture" / kind.name, seedsRead(scratch / kind.name));
        // The conversion made a bitmap of its own, so both have to be unloaded.
        FreeImage_Unload(withAlpha);
        FreeImage_Unload(small);
        fs::remove_all(scratch);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
