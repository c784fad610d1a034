// Test media made at test time: pictures, sine tones and frame-numbered clips. Small and quick to write.
#pragma once

#include "engine/media/bgra_frame.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrel::media::testgen {

// --- frame codes ----------------------------------------------------------------------------------------------
// A frame's number is drawn as a row of 8 x 8 blocks from (8, 8): 12 bits (white 1, black 0, lowest bit left),
// then a white and a black guard block. Needs a picture at least 120 x 16.
constexpr int kCodeBits = 12;
void drawFrameCode(CBgraFrame& frame, int number);
// The number in a displayed picture, or -1 when the blocks are not there (wrong turn, no code).
int readFrameCode(const CBgraFrame& frame);

// --- pictures -------------------------------------------------------------------------------------------------

struct PictureSpec
{
    int width = 320; // displayed size
    int height = 180;
    uint32_t rgb = 0x3366CC; // the picture's colour, as 0xRRGGBB
    int exifOrientation = 1; // JPEG only: stored turned so that it displays upright with this tag
};

// The displayed picture: `rgb` under a horizontal brightness ramp and a 16 px grid, a white block over the
// top-left sixteenth and a black block at the top, right of the middle (so every turn and mirror shows).
CBgraFrame makePicture(const PictureSpec& spec);
// Writes JPEG or PNG by the file's extension.
void writePicture(const std::string& path, const PictureSpec& spec);

// --- sound ----------------------------------------------------------------------------------------------------

struct ToneSpec
{
    int rate = 48000;
    int channels = 2;
    double frequency = 440.0;
    double amplitude = 0.5;
    double seconds = 3.0;
};

// Sample `index` of the tone (the same in every channel); index 0 is the first sample of the stream.
float toneSample(const ToneSpec& tone, int64_t index);

void writeWav(const std::string& path, const ToneSpec& tone);
// MP3; `vbr` writes variable bit rate, `xingHeader` false leaves out the Xing/Info header (the duration then
// comes only from the bit rate).
void writeMp3(const std::string& path, const ToneSpec& tone, bool vbr, bool xingHeader);

// Chunks around a WAV's samples: `before` them (and `beforeZeros` sparse zeros after those, the body of the last of
// them) and `after` them.
struct WavChunks
{
    std::string before{};
    uint64_t beforeZeros = 0;
    std::string after{};
};
// The tone coded by `encoder` ("adpcm_ima_wav", "libmp3lame", ...) in a WAV of its format chunk (and fact chunk),
// `chunks` and its samples, as the WAV muxer codes them.
void writeCodedWav(const std::string& path, const ToneSpec& tone, const char* encoder, const WavChunks& chunks = {});

// --- recordings -----------------------------------------------------------------------------------------------

// A WAV file as recorders write it: `riff` ("RIFF", "RF64"), its size field, an optional ds64 chunk with a 64-bit data
// size, the format chunk (`extensible`: the 40-byte form), the data chunk's size field and `dataBytes` of silence.
// The file is grown to `fileBytes` when that is larger (a sparse file: no disk is used).
struct RecordingSpec
{
    const char* riff = "RIFF";
    uint32_t riffSize = 0;
    std::optional<uint64_t> ds64DataSize = std::nullopt;
    uint16_t formatCode = 1;
    bool extensible = false;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint16_t blockAlign = 0;      // 0: channels x bytes per sample
    uint16_t samplesPerBlock = 0; // ADPCM: the 20-byte format chunk that carries it
    uint32_t byteRate = 0;        // 0: rate x block
    uint32_t dataSize = 0;
    uint64_t dataBytes = 0;
    std::string before{};     // written between the format chunk and the samples: further chunks
    uint64_t beforeZeros = 0; // zeros (sparse) after those, the body of the last of them
    std::string after{};      // written after the samples: further chunks
    uint64_t fileBytes = 0;
};

// The size a recorder leaves in the RIFF and data chunks until it closes the file.
constexpr uint32_t kUnwrittenSize = 0xFFFFFFFF;

void writeRecording(const std::string& path, const RecordingSpec& spec);
// IMA ADPCM, 44.1 kHz stereo in blocks of 2048 bytes, whose sizes were never written, `seconds` long (sparse): no
// header says how long it is, so a probe can only read it through.
RecordingSpec unfinishedAdpcmRecording(double seconds);

// --- clips ----------------------------------------------------------------------------------------------------

enum class EContainer {
    Mp4, // H.264 + AAC
    Avi  // MPEG-4 Part 2 + MP3
};

struct ClipSpec
{
    EContainer container = EContainer::Mp4;
    int width = 160;
    int height = 90;
    int fps = 25;
    double seconds = 10.0;
    double startTime = 0.0; // presentation time of the first frame and the first sample
    int rotation = 0;       // clockwise degrees the display matrix asks for (0, 90, 180, 270)
    int gop = 50;           // key frame distance, so seeks land between key frames
    bool audio = true;
    ToneSpec tone{48000, 2, 440.0, 0.5, 0.0}; // seconds: the clip's length
};

// Frame n carries code n; the tone starts with the first frame.
void writeClip(const std::string& path, const ClipSpec& spec);

// MJPEG in AVI, full-range yuvj420p: frame n is flat grey with luma levels[n] (chroma neutral), so a decoder's
// range handling shows in every pixel.
void writeFullRangeGreyClip(const std::string& path, const int* levels, int count, int width = 64, int height = 64);

// H.264 in MP4, full-range BT.709 and lossless: frame n is flat in the colour rgb[n] (0xRRGGBB), so a
// converter's matrix and range handling shows in every pixel.
void writeFullRangeColourClip(const std::string& path, const uint32_t* rgb, int count, int width = 64, int height = 64);

// A fresh temporary folder for one test (removed by the caller if wanted); ends without '/'.
std::string makeTempFolder(const std::string& name);

} // namespace kestrel::media::testgen
