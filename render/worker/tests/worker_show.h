/*
 * Builds one small render job for the worker's tests: it writes three coloured picture files and a
 * tone into a fresh temp folder, describes them in a single infile, and keeps that infile as two
 * texts, one with the video tracks and one with the audio tracks. The files have to stay in the
 * folder, because both descriptions refer to them by file URI.
 */
#pragma once
// The test shows of the worker's tests: three moving pictures of equal length and a tone under them, as the
// two descriptions the encoder infos carry.
#include <cstdint>
#include <map>
#include <string>

#include "engine/tests/media_gen/media_gen.h"
#include "render/description/infile.h"
#include "render/description/node_text.h"
#include "render/description/track_items.h"

namespace workertest {

struct Show
{
    std::string folder;
    std::string video;
    std::string audio;
    double seconds = 0;
    int frames = 0; // at 25 fps
};

// Made once per length.
inline const Show& show(double pictureSeconds)
{
    // Keyed by the exact length. Map entries do not move when others are added, so references
    // handed out earlier stay valid.
    static std::map<double, Show> made;
    auto found = made.find(pictureSeconds);
    if (found != made.end())
        return found->second;
    namespace infile = kestrel::infilexml;
    namespace testgen = kestrel::media::testgen;
    Show s;
    s.seconds = 3 * pictureSeconds;
    // Adding 0.5 rounds to the nearest frame: 0.33 s per picture gives 0.99 s, 24.75 frames,
    // stored as 25.
    s.frames = static_cast<int>(s.seconds * 25 + 0.5);
    s.folder = testgen::makeTempFolder("worker_show");
    peru::P<infile::CInfile> description = infile::CInfile::create();
    peru::P<infile::CVideoTracklist> video = description->getVideoTracklist();
    video->setDuration(s.seconds);
    const std::uint32_t colours[] = {0x3366CC, 0xCC6633, 0x33CC66};
    for (int i = 0; i < 3; ++i) {
        const std::string path = s.folder + "/picture" + std::to_string(i) + ".png";
        testgen::writePicture(path, {160, 90, colours[i], 1});
        peru::P<infile::CPicture> picture = infile::CPicture::create();
        picture->setUri(peru::parseURI(peru::String("file://" + path)));
        picture->setStart({0, 0, 0});
        picture->setEnd({0.05, 0.05, 0.2});
        // The tracks follow each other without a gap: at 2 s per picture they start at 0, 2 and 4
        // and end at 6, the list's duration.
        peru::P<infile::CTrack> track = infile::CTrack::create(i, pictureSeconds * i, pictureSeconds);
        track->setItem(picture);
        video->addTrack(track);
    }
    const std::string tone = s.folder + "/tone.wav";
    testgen::writeWav(tone, {48000, 2, 440.0, 0.5, s.seconds});
    peru::P<infile::CAudioTracklist> audio = description->getAudioTracklist();
    audio->setDuration(s.seconds);
    peru::P<infile::CTrack> track = infile::CTrack::create(0, 0, s.seconds);
    track->setItem(infile::CAudio::create(0, s.seconds, peru::String("file://" + tone)));
    audio->addTrack(track);
    s.video = infile::textBytes(description->toVideoOnlyText());
    s.audio = infile::textBytes(description->toAudioOnlyText());
    // Returns the map's own entry; a reference to the local one would dangle.
    return made.emplace(pictureSeconds, s).first->second;
}

} // namespace workertest
