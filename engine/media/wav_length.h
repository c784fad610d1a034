// The play length of a PCM WAV file from its header and its size, without reading its samples.
//
// Long recordings are written as they are made: their RIFF and data sizes are 0xFFFFFFFF (or 0) until the recorder
// closes the file, and a cut-short file keeps the sizes of the whole; a plain RIFF grown past 4 GiB keeps sizes that
// cannot tell its length. The demuxer then measures nothing, or stops short, and the length would have to be read
// through the file; here such a size stands for the rest of the file. And how far a WAV's chunks go where the demuxer
// would walk gigabytes for more, where the samples of a WAV of any coding lie when the demuxer would walk that far to
// them, and the texts of a WAV's list of texts.
#pragma once

#include "engine/media/file_view.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::media {

struct WavLength
{
    double seconds = 0;
    int sampleRate = 0;
    int channels = 0;
};

// Where the demuxer would find a WAV's list of texts (LIST INFO): the first one before its samples or else the first
// after them.
struct WavTextsPlace
{
    // The list before the samples no larger than any the demuxer reads (16 MiB), or -1.
    int64_t before = -1;
    // Where the chunks after the samples begin.
    int64_t samplesEnd = 0;
};

// Where a PCM WAV's samples lie and how they are stored.
struct WavLayout
{
    // 1 integer PCM, 3 IEEE float, 6 A-law, 7 mu-law.
    int formatCode = 0;
    int sampleRate = 0;
    int channels = 0;
    // Bytes of one sample of all channels, and of one channel's.
    int blockAlign = 0;
    int sampleBytes = 0;
    int64_t dataOffset = 0;
    // The samples taken: what the sizes say, or the rest of the file where they cannot say it.
    uint64_t dataBytes = 0;
    // The samples run on past the size the data chunk declares, to the file's end: a plain RIFF larger than 4 GiB,
    // whose 32-bit sizes cannot tell its length. A reader that trusts the declared size stops short of them.
    bool beyondDeclaredSize = false;
    // The data chunk lies past what the demuxer may walk to: thousands of chunks before it, or a chunk the demuxer
    // would read through gigabytes long. A reader of the samples as such need not walk there.
    bool beyondDemuxerWalk = false;
    WavTextsPlace texts;
};

// RIFF, RF64 or BW64 with integer PCM, float PCM, A-law or mu-law samples (plain or in an extensible format chunk);
// nothing for any other file, or one whose header does not hold together.
std::optional<WavLayout> readWavLayout(const std::string& path);
std::optional<WavLength> readWavLength(const std::string& path);

// Where a RIFF, RF64 or BW64 WAV file's chunks end when the demuxer, walking them, would go on into a stretch of
// zeros far longer than any header (a recording cut short in a file made gigabytes long before it), or through
// millions of chunks: only this far is the file a WAV. It ends where 32 KiB of zeros stand for headers, before a
// chunk of texts (LIST or list INFO, bext) larger than 16 MiB, and where the walk, which reads headers only, has gone
// through four million chunks or read 32 MiB. Nothing when the chunks run to the file's end sooner, or for any other
// file.
std::optional<int64_t> readWavChunksEnd(const std::string& path);

// A WAV of any coding as the demuxer is to see it where the walk to its samples is too long: its RIFF header (its size
// that of the view), its ds64, format and fact chunks, and its data chunk with the samples, nothing else; the bytes
// are the file's but for the sizes. Nothing for a file that is no WAV or whose header does not hold together.
struct WavSoundView
{
    std::vector<FilePiece> pieces;
    // As in WavLayout.
    bool beyondDeclaredSize = false;
    bool beyondDemuxerWalk = false;
    WavTextsPlace texts;
};
std::optional<WavSoundView> readWavSoundView(const std::string& path);

// The texts of a WAV's list of texts at `place` (of its layout or view), named as the demuxer names them ("title",
// "artist", ...; one it has no name for by its own four letters). Sound read other than by the demuxer, or through a
// view, keeps them so.
std::vector<std::pair<std::string, std::string>> readWavInfoTags(const std::string& path, const WavTextsPlace& place);

} // namespace kestrel::media
