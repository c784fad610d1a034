// "ffmpeg05.imageconverter" and "ffmpeg05.imageresizer": pixel format and size from downstream (2.7).
#include "engine/ffmpeg_support/support.h"
#include "engine/nvx_ffmpeg/nodes.h"

#include "engine/media/kernels.h"
#include "engine/media/media_error.h"
#include "engine/media/scaler.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace zvk {

namespace {

using kestrel::media::ColorInfo;
using kestrel::media::EColorMatrix;
using kestrel::media::EColorRange;

struct VideoIn
{
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
};

// Fills v even when it fails, since the message prints the size. It reads the format string again
// because an unknown name has already become AV_PIX_FMT_NONE in v.format.
bool readVideo(NVXContext ctx, const char* label, NVXTable t, VideoIn& v)
{
    v.format = pixelFormatOf(nvx_tableGetString(t, "format"));
    v.width = static_cast<int>(tableInt(t, "width", 0));
    v.height = static_cast<int>(tableInt(t, "height", 0));
    if (v.format == AV_PIX_FMT_NONE || v.width <= 0 || v.height <= 0) {
        const char* f = nvx_tableGetString(t, "format");
        nvx_setLastError(ctx, "%s: not a video frame (format %s, %dx%d)", label, f ? f : "none", v.width, v.height);
        return false;
    }
    return true;
}

void setColorKeys(NVXTable t, ColorInfo c)
{
    nvx_tableSetString(t, "colorspace", kestrel::media::matrixName(c.matrix));
    nvx_tableSetString(t, "colorrange", kestrel::media::rangeName(c.range));
}

struct ImageConverter final : FilterNode
{
    // Set before downstream is asked, so the question is put once, on the first table, and an
    // unknown format name is warned about once.
    bool resolved = false;
    AVPixelFormat target = AV_PIX_FMT_NONE; // NONE: pass through
    kestrel::media::CScaler scaler;

    // Uses up the reference to t on success and on failure. convert returns a reference of its
    // own, to a new table or to t itself, so the release is right in both cases.
    bool transform(NVXTable t, std::deque<NVXTable>& outbox) override
    {
        NVXTable r = convert(t);
        nvx_release(t);
        if (!r)
            return false;
        outbox.push_back(r);
        return true;
    }

    NVXTable convert(NVXTable t)
    {
        if (!resolved) {
            resolved = true;
            if (auto name = downstreamString(graph, outPort, "format")) {
                target = pixelFormatOf(name->c_str());
                if (target == AV_PIX_FMT_NONE)
                    nvx_logWrite(context(), NVX_LOG_WARNING, "%s: unknown target format %s; passing frames on", label,
                                 name->c_str());
            }
        }
        VideoIn v;
        if (!readVideo(context(), label, t, v))
            return nullptr;
        if (target == AV_PIX_FMT_NONE || target == v.format) {
            // transform releases t after this, so handing the same table on needs a second
            // reference.
            nvx_addRef(t);
            return t;
        }
        const bool srcRgb = kestrel::media::isRgbFormat(v.format);
        const bool dstRgb = kestrel::media::isRgbFormat(target);
        // RGB <-> YUV takes the size rule; a YUV source says what it is, or the size rule.
        const ColorInfo src = srcRgb ? ColorInfo{EColorMatrix::Unspecified, EColorRange::Full}
                                     : tableColor(t, v.format, v.width, v.height);
        // The output's colour: RGB is full range without a matrix, YUV made from RGB takes the
        // matrix for its size, and YUV made from YUV keeps its matrix and changes only to limited
        // range. BGRA at 1280x720 thus becomes bt709 limited, at 720x576 bt601 limited.
        const ColorInfo dst = dstRgb ? ColorInfo{EColorMatrix::Unspecified, EColorRange::Full}
                              : srcRgb
                                  ? ColorInfo{kestrel::media::matrixForSize(v.width, v.height), EColorRange::Limited}
                                  : ColorInfo{src.matrix, EColorRange::Limited};
        if (v.format == AV_PIX_FMT_BGRA && target == AV_PIX_FMT_YUV420P) {
            // Planes that are already there cost no pixel work, so they are tried first. A null
            // here is no error: the code below then converts the picture itself.
            if (NVXTable alt = fromAltPlanes(t, dst.matrix))
                return alt;
        }
        uint8_t* planes[4];
        int strides[4];
        NVXTable out = newVideoTable(context(), t, target, v.width, v.height, planes, strides);
        if (!out) {
            nvx_setLastError(context(), "%s: out of memory", label);
            return nullptr;
        }
        if (v.format == AV_PIX_FMT_BGRA && target == AV_PIX_FMT_YUV420P) {
            const uint8_t* data = nullptr;
            size_t size = 0;
            const int64_t stride = tableInt(t, "linedelta", 0);
            // The last row needs only its pixels, not a whole stride: 320x180 with a linedelta of
            // 1344 needs 1344 * 179 + 1280 = 241856 bytes. The stride is tested first, so a zero
            // or negative one does not reach the unsigned multiplication.
            if (!nvx_tableGetData(t, "data", &data, &size) || stride < v.width * 4 ||
                size < static_cast<size_t>(stride) * (v.height - 1) + v.width * 4) {
                nvx_release(out);
                nvx_setLastError(context(), "%s: the frame's picture is missing or too small", label);
                return nullptr;
            }
            kestrel::media::kernels::ImageView view(data, v.width, v.height, static_cast<int>(stride));
            kestrel::media::kernels::YuvPlanes yuv{planes[0], planes[1], planes[2], strides[0], strides[1], strides[2]};
            kestrel::media::kernels::bgraToYuv420p(view, yuv, dst.matrix);
        } else {
            kestrel::media::AvFramePtr in, frame;
            try {
                in = frameFromTable(t, "", v.format, v.width, v.height);
                frame = kestrel::media::allocFrame();
            } catch (const std::exception& e) {
                nvx_release(out);
                nvx_setLastError(context(), "%s: %s", label, e.what());
                return nullptr;
            }
            if (!in) {
                nvx_release(out);
                nvx_setLastError(context(), "%s: the frame's planes are missing or too small", label);
                return nullptr;
            }
            // This frame only describes the planes of out, so the scaler writes straight into the
            // output table. It holds no buffer reference, and freeing it leaves the pixels alone.
            frame->format = target;
            frame->width = v.width;
            frame->height = v.height;
            for (int i = 0; i < 4; ++i) {
                frame->data[i] = planes[i];
                frame->linesize[i] = strides[i];
            }
            try {
                scaler.scale(in.get(), src, frame.get(), dst);
            } catch (const std::exception& e) {
                // Nobody else owns out yet, so each failure after its creation has to release it
                // before returning.
                nvx_release(out);
                nvx_setLastError(context(), "%s: %s", label, e.what());
                return nullptr;
            }
        }
        if (dstRgb) {
            // A matrix and range that came over from a YUV source do not describe RGB samples.
            nvx_tableRemove(out, "colorspace");
            nvx_tableRemove(out, "colorrange");
        } else {
            setColorKeys(out, dst);
        }
        return out;
    }

    // The pool already wrote this picture as yuv420p; take it when its matrix is the one we would use.
    NVXTable fromAltPlanes(NVXTable t, EColorMatrix matrix)
    {
        const char* format = nvx_tableGetString(t, "alt.format");
        const char* space = nvx_tableGetString(t, "alt.colorspace");
        // Both keys must match. For a 1280x720 frame the caller passes bt709, so planes marked
        // bt601 are turned down and the kernel converts the picture instead.
        if (!format || std::strcmp(format, "yuv420p") != 0 || !space ||
            std::strcmp(space, kestrel::media::matrixName(matrix)) != 0)
            return nullptr;
        NVXTable out = nvx_tableClone(t);
        // The planes are kept alive by a table of their data alone: the picture the frame came with goes back to its
        // pool now, not once the encoder is done with the planes.
        NVXTable planes = nvx_tableClone(t);
        if (!out || !planes) {
            nvx_release(out);
            nvx_release(planes);
            return nullptr;
        }
        stripPlanes(out);
        // The names are collected first and removed afterwards, because removing keys while
        // walking by index could shift the ones not yet visited. The eight-character prefix keeps
        // alt.data, alt.data.1 and alt.data.2; alt.linedelta and the rest go, the picture's own
        // data included.
        std::vector<std::string> others;
        for (int32_t i = 0, n = nvx_tableGetKeyCount(planes); i < n; ++i)
            if (const char* k = nvx_tableGetKeyAt(planes, i); k && std::strncmp(k, "alt.data", 8) != 0)
                others.emplace_back(k);
        for (const std::string& k : others)
            nvx_tableRemove(planes, k.c_str());
        // The plane pointers are copied as they are, with rows starting at the pointer, hence the
        // offset of 0.
        bool ok = nvx_tableSetString(out, "format", "yuv420p") && nvx_tableSetInt(out, "firstlineoffset", 0);
        static constexpr const char* kKeys[][2] = {
            {"alt.data", "data"},           {"alt.data.1", "data.1"},           {"alt.data.2", "data.2"},
            {"alt.linedelta", "linedelta"}, {"alt.linedelta.1", "linedelta.1"}, {"alt.linedelta.2", "linedelta.2"}};
        for (const auto& k : kKeys) {
            if (!ok)
                break;
            // Stops at the first key that is missing or cannot be set; out is then released below
            // and the caller falls back to the kernel.
            ok = copyValue(t, k[0], out, k[1], planes);
        }
        // Each wrapped plane has its own reference to this table, so only the local one goes here.
        // If no plane was wrapped, the table ends now.
        nvx_release(planes);
        // These keys describe packed RGB pixels and mean nothing for planar YUV.
        for (const char* key : {"bitsperpixel", "rgb.offset.r", "rgb.offset.g", "rgb.offset.b"})
            nvx_tableRemove(out, key);
        if (ok) {
            setColorKeys(out, ColorInfo{matrix, EColorRange::Limited});
            // A frame with broken alt planes falls back to the kernel.
            if (frameFromTable(out, "", AV_PIX_FMT_YUV420P, static_cast<int>(tableInt(t, "width", 0)),
                               static_cast<int>(tableInt(t, "height", 0))))
                return out;
        }
        nvx_release(out);
        return nullptr;
    }

    // `keeper` holds what `from` holds under fromKey.
    static bool copyValue(NVXTable from, const char* fromKey, NVXTable to, const char* toKey, NVXTable keeper)
    {
        // Strides are plain integers and need no keeper. The nine-character prefix also matches
        // linedelta.1 and linedelta.2.
        if (std::strncmp(toKey, "linedelta", 9) == 0) {
            int64_t i = 0;
            return nvx_tableGetInt(from, fromKey, &i) && nvx_tableSetInt(to, toKey, i);
        }
        // The pixels stay where they are: the new data object keeps the keeper alive.
        const uint8_t* p = nullptr;
        size_t size = 0;
        if (!nvx_tableGetData(from, fromKey, &p, &size))
            return false;
        // This reference belongs to the wrapper, whose release callback gives it back. The chain
        // is out, wrapped data, keeper, original alt data: the pixels live until the last wrapper
        // is gone.
        nvx_addRef(keeper);
        NVXData shared = nvx_wrapData(nvx_objectGetContext(from), const_cast<uint8_t*>(p), size, releaseObject, keeper);
        if (!shared) {
            // Without a wrapper no callback will run, so the reference taken above is returned by
            // hand.
            nvx_release(keeper);
            return false;
        }
        const bool ok = nvx_tableSetData(to, toKey, shared) != 0;
        // Drops the local reference. If the table did not take the data, this ends the wrapper and
        // through releaseObject its hold on the keeper.
        nvx_release(shared);
        return ok;
    }

    static void releaseObject(void* object) noexcept { nvx_release(object); }
};

struct ImageResizer final : FilterNode
{
    bool resolved = false;
    // Both are set together or stay 0 together, which is why resize tests width alone.
    int width = 0, height = 0; // 0: pass through
    kestrel::media::CScaler scaler;

    // Same ownership as in the converter: t is used up whatever happens, and resize returns a
    // reference of its own.
    bool transform(NVXTable t, std::deque<NVXTable>& outbox) override
    {
        NVXTable r = resize(t);
        nvx_release(t);
        if (!r)
            return false;
        outbox.push_back(r);
        return true;
    }

    NVXTable resize(NVXTable t)
    {
        if (!resolved) {
            resolved = true;
            auto w = downstreamInt(graph, outPort, "width");
            auto h = downstreamInt(graph, outPort, "height");
            // Both sides must be known and positive. A sink that names only a width gets the
            // frames unscaled; no height is derived from the aspect.
            if (w && h && *w > 0 && *h > 0) {
                width = static_cast<int>(*w);
                height = static_cast<int>(*h);
            }
        }
        VideoIn v;
        if (!readVideo(context(), label, t, v))
            return nullptr;
        if (width == 0 || (width == v.width && height == v.height)) {
            nvx_addRef(t);
            return t;
        }
        kestrel::media::AvFramePtr in = frameFromTable(t, "", v.format, v.width, v.height);
        kestrel::media::AvFramePtr frame = kestrel::media::allocFrame();
        uint8_t* planes[4];
        int strides[4];
        // The pixel format stays that of the input; only the size changes here.
        NVXTable out = in ? newVideoTable(context(), t, v.format, width, height, planes, strides) : nullptr;
        if (!out) {
            nvx_release(out);
            nvx_setLastError(context(), "%s: the frame's planes are missing or too small", label);
            return nullptr;
        }
        frame->format = v.format;
        frame->width = width;
        frame->height = height;
        for (int i = 0; i < 4; ++i) {
            frame->data[i] = planes[i];
            frame->linesize[i] = strides[i];
        }
        // The same colour is given for source and target, so the scaler changes the size and not
        // the levels.
        const ColorInfo color = kestrel::media::isRgbFormat(v.format)
                                    ? ColorInfo{EColorMatrix::Bt601, EColorRange::Full}
                                    : tableColor(t, v.format, v.width, v.height);
        // Area averaging is used when neither side grows, as from 720x576 to 352x288. One growing
        // side is enough for bicubic: 720x576 to 1280x288 takes it.
        const bool shrinking = width <= v.width && height <= v.height;
        try {
            scaler.scale(in.get(), color, frame.get(), color, shrinking ? SWS_AREA : SWS_BICUBIC);
        } catch (const std::exception& e) {
            nvx_release(out);
            nvx_setLastError(context(), "%s: %s", label, e.what());
            return nullptr;
        }
        // The display aspect survives the new storage size.
        const double par = tableDouble(t, "pixelaspectratio", 1.0);
        // Each pixel covers more or less of the old picture, so its shape changes. From 720x576 to
        // 352x288 with square pixels this gives 720 / 352 * 288 / 576 = 1.0227. A table without
        // the key counts as 1.0.
        nvx_tableSetDouble(out, "pixelaspectratio",
                           par * (static_cast<double>(v.width) / width) * (static_cast<double>(height) / v.height));
        return out;
    }
};

} // namespace

NVXId createImageConverter(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    // The function is noexcept, so a throwing new would end the process; nothrow turns lack of
    // memory into a 0.
    auto* n = new (std::nothrow) ImageConverter;
    if (!n)
        return 0;
    n->label = "ffmpeg05.imageconverter";
    // install takes over n and deletes it if the node cannot be made, so nothing is freed here.
    return n->install(graph, nodeName, "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
}

NVXId createImageResizer(NVXPlugin, NVXGraph graph, const char* nodeName, int32_t, void*) noexcept
{
    auto* n = new (std::nothrow) ImageResizer;
    if (!n)
        return 0;
    n->label = "ffmpeg05.imageresizer";
    return n->install(graph, nodeName, "ffmpeg05.imageresize.in", "ffmpeg05.imageresize.out");
}

} // namespace zvk
