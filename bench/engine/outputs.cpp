/*
 * Reads finished video files back and measures how alike their pictures are. Probing only demuxes
 * and counts packets, while fetching luma planes runs the decoder and matches frames by their
 * output position. The similarity score works on plain byte planes, so a frame that could not be
 * fetched arrives as an empty plane and scores 0. Each file reader opens and closes its own libav
 * contexts, and nothing is shared between calls.
 */
#include "bench/engine/outputs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace bench {

Probed probeOutput(const std::string& path)
{
    Probed p;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) {
        p.error = "cannot open " + path;
        return p;
    }
    if (avformat_find_stream_info(f, nullptr) < 0) {
        p.error = "no stream information in " + path;
        avformat_close_input(&f);
        return p;
    }
    p.container = f->iformat->name;
    int video = -1;
    // Stands in when the container gives no average rate, and keeps the division for the seconds
    // away from zero. 250 packets at 25/1 make 10 s.
    AVRational rate{25, 1};
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVCodecParameters* c = f->streams[i]->codecpar;
        if (c->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) {
            video = static_cast<int>(i);
            p.videoCodec = avcodec_get_name(c->codec_id);
            p.width = c->width;
            p.height = c->height;
            if (f->streams[i]->avg_frame_rate.num > 0)
                rate = f->streams[i]->avg_frame_rate;
        } else if (c->codec_type == AVMEDIA_TYPE_AUDIO && p.audioCodec.empty()) {
            p.audioCodec = avcodec_get_name(c->codec_id);
        }
    }
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(f, pkt) >= 0) {
        // Without a video stream the index stays -1, which matches no packet, so the count stays 0
        // and the probe fails.
        if (pkt->stream_index == video)
            ++p.frames;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&f);
    p.seconds = static_cast<double>(p.frames) * rate.den / rate.num;
    p.ok = video >= 0 && p.frames > 0;
    if (!p.ok)
        p.error = "no video in " + path;
    return p;
}

std::vector<std::vector<unsigned char>> lumaFrames(const std::string& path, const std::vector<int>& frames,
                                                   int& width, int& height)
{
    // One slot per requested index, in the caller's order; a repeated index fills each of its
    // slots, and a frame in another pixel format than YUV420P leaves its slot empty.
    std::vector<std::vector<unsigned char>> out(frames.size());
    width = height = 0;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(f, nullptr);
    const int video = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = video >= 0 ? avcodec_find_decoder(f->streams[video]->codecpar->codec_id) : nullptr;
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c || avcodec_parameters_to_context(c, f->streams[video]->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        avformat_close_input(&f);
        return out;
    }
    // Decoding can stop once this index is out; an empty request gives -1, so no packet is read.
    const int last = frames.empty() ? -1 : *std::max_element(frames.begin(), frames.end());
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int index = 0;
    // One packet can yield no frame or several, so this drains the decoder and numbers every
    // frame, requested or not.
    auto take = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            for (size_t i = 0; i < frames.size(); ++i)
                if (frames[i] == index && frame->format == AV_PIX_FMT_YUV420P) {
                    width = frame->width;
                    height = frame->height;
                    out[i].resize(static_cast<size_t>(width) * height);
                    // Copied row by row because linesize may include padding beyond the width.
                    for (int y = 0; y < height; ++y)
                        std::memcpy(&out[i][static_cast<size_t>(y) * width], frame->data[0] + y * frame->linesize[0],
                                    static_cast<size_t>(width));
                }
            ++index;
        }
    };
    while (index <= last && av_read_frame(f, pkt) >= 0) {
        if (pkt->stream_index == video && avcodec_send_packet(c, pkt) == 0)
            take();
        av_packet_unref(pkt);
    }
    // The null packet makes the decoder hand out frames it still holds back for reordering;
    // without it the last ones of a file would be missing.
    avcodec_send_packet(c, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    avformat_close_input(&f);
    return out;
}

double ssim(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width, int height)
{
    if (a.size() != b.size() || a.size() != static_cast<size_t>(width) * height || width < 8 || height < 8)
        return 0.0;
    // These constants keep the quotient defined for flat or black windows.
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double sum = 0.0;
    long windows = 0;
    // Windows overlap by half: 16 x 16 pixels give starts 0, 4 and 8 each way, so 9 windows.
    for (int y = 0; y + 8 <= height; y += 4)
        for (int x = 0; x + 8 <= width; x += 4) {
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const double va = a[static_cast<size_t>(y + j) * width + x + i];
                    const double vb = b[static_cast<size_t>(y + j) * width + x + i];
                    sa += va;
                    sb += vb;
                    saa += va * va;
                    sbb += vb * vb;
                    sab += va * vb;
                }
            const double ma = sa / 64, mb = sb / 64;
            // Variance is the mean of squares minus the squared mean. Flat windows of 100 and 110
            // have none, and score about 0.995 on brightness alone.
            const double va = saa / 64 - ma * ma, vb = sbb / 64 - mb * mb, cov = sab / 64 - ma * mb;
            sum += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    return windows ? sum / static_cast<double>(windows) : 0.0;
}

} // namespace bench
