// SPDX-License-Identifier: MIT
// Caps, buffer pool and stride-respecting copies for the element's frames.
#include "hosts/gstreamer/video_output.h"

#include <algorithm>
#include <cstring>

#include "hosts/common/picture_limits.h"
#include "hosts/common/smooth_scale.h"

namespace brandolis::gst {

namespace {

#if G_BYTE_ORDER == G_LITTLE_ENDIAN
#define BRANDOLIS_NATIVE_FORMAT "BGRx"
#else
#define BRANDOLIS_NATIVE_FORMAT "xRGB"
#endif

// Every size offered can be drawn: no side above 8192 and no more pixels
// than 7680×4320 (8192 × 4050 is exactly as many), landscape or portrait.
// Any pixel-aspect-ratio: the caps chosen say which, and the fire is drawn
// for it, in cells that show square.
#define BRANDOLIS_VIDEO_CAPS(width, height)                                                 \
    "video/x-raw, format = (string) " BRANDOLIS_NATIVE_FORMAT ", width = (int) [ 1, " width \
    " ], "                                                                                  \
    "height = (int) [ 1, " height                                                           \
    " ], framerate = (fraction) [ 1/1, 240/1 ], "                                           \
    "pixel-aspect-ratio = (fraction) [ 1/2147483647, 2147483647/1 ]"

GstStaticCaps templateCaps = GST_STATIC_CAPS(BRANDOLIS_VIDEO_CAPS("7680", "4320") "; " BRANDOLIS_VIDEO_CAPS(
    "4320", "7680") "; " BRANDOLIS_VIDEO_CAPS("8192", "4050") "; " BRANDOLIS_VIDEO_CAPS("4050", "8192"));

// The first factor is widened so that the product is taken in 64 bits; info is read only once the
// caps have filled it.
bool drawable(GstCaps* caps) {
    GstVideoInfo info;
    return gst_video_info_from_caps(&info, caps) &&
           int64_t{GST_VIDEO_INFO_WIDTH(&info)} * GST_VIDEO_INFO_HEIGHT(&info) <= host::kMaxPixels;
}

GstCaps* chooseCaps(GstPad* src) {
    // Against the template rather than the current caps, so that downstream
    // can ask for a new size.
    GstCaps* templ = gst_pad_get_pad_template_caps(src);
    GstCaps* allowed = gst_pad_peer_query_caps(src, templ);
    gst_caps_unref(templ);
    // Downstream's structures in its order of preference; the first that
    // fixates to a picture the element can draw wins, so a scaler's offer of
    // any size serves when its own preferred size is out of reach.
    GstCaps* chosen = nullptr;
    for (guint i = 0; chosen == nullptr && i < gst_caps_get_size(allowed); ++i) {
        GstCaps* caps = gst_caps_copy_nth(allowed, i);
        GstStructure* structure = gst_caps_get_structure(caps, 0);
        gst_structure_fixate_field_nearest_int(structure, "width", kDefaultWidth);
        gst_structure_fixate_field_nearest_int(structure, "height", kDefaultHeight);
        gst_structure_fixate_field_nearest_fraction(structure, "framerate", kDefaultFps, 1);
        // Square pixels unless downstream asks for others.
        gst_structure_fixate_field_nearest_fraction(structure, "pixel-aspect-ratio", 1, 1);
        caps = gst_caps_fixate(caps);
        if (drawable(caps))
            chosen = caps;
        else
            gst_caps_unref(caps);
    }
    gst_caps_unref(allowed);
    return chosen;
}

// Configures pool for caps; false when it will not take them.
bool configurePool(GstBufferPool* pool, GstCaps* caps, guint size, guint min, guint max, bool videoMeta) {
    // This is a copy of the pool's configuration: the changes take hold only through
    // gst_buffer_pool_set_config, which takes the structure over.
    GstStructure* config = gst_buffer_pool_get_config(pool);
    gst_buffer_pool_config_set_params(config, caps, size, min, max);
    if (videoMeta && gst_buffer_pool_has_option(pool, GST_BUFFER_POOL_OPTION_VIDEO_META))
        gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    if (gst_buffer_pool_set_config(pool, config)) return true;
    // The pool may have adjusted the request; take that if it still fits.
    config = gst_buffer_pool_get_config(pool);
    const bool fits = gst_buffer_pool_config_validate_params(config, caps, size, min, max) &&
                      gst_buffer_pool_set_config(pool, config);
    if (!fits) gst_structure_free(config);
    return fits;
}

GstBufferPool* decidePool(GstPad* src, GstCaps* caps, const GstVideoInfo& info) {
    GstQuery* query = gst_query_new_allocation(caps, TRUE);
    gst_pad_peer_query(src, query);
    const bool videoMeta = gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    GstBufferPool* pool = nullptr;
    guint size = 0;
    guint min = 0;
    guint max = 0;
    if (gst_query_get_n_allocation_pools(query) > 0)
        gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &min, &max);
    gst_query_unref(query);
    size = std::max<guint>(size, static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)));
    if (pool != nullptr && !configurePool(pool, caps, size, min, max, videoMeta)) {
        gst_object_unref(pool);
        pool = nullptr;
    }
    if (pool == nullptr) {
        pool = gst_video_buffer_pool_new();
        size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&info));
        if (!configurePool(pool, caps, size, 0, 0, false)) {
            gst_object_unref(pool);
            return nullptr;
        }
    }
    if (!gst_buffer_pool_set_active(pool, TRUE)) {
        gst_object_unref(pool);
        return nullptr;
    }
    return pool;
}

}  // namespace

GstStaticCaps* videoTemplateCaps() { return &templateCaps; }

// Releasing first means that a failure at any step leaves output without a pool and not
// negotiated.
std::string negotiateVideo(GstPad* src, VideoOutput& output) {
    releaseVideo(output);
    GstCaps* caps = chooseCaps(src);
    if (caps == nullptr) return "downstream takes no picture this element can draw";
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps)) {
        gst_caps_unref(caps);
        return "downstream asks for a picture the element cannot describe";
    }
    if (int64_t{GST_VIDEO_INFO_WIDTH(&info)} * GST_VIDEO_INFO_HEIGHT(&info) > host::kMaxPixels) {
        gst_caps_unref(caps);
        return "downstream asks for more than 7680x4320 pixels";
    }
    // The caps go downstream before decidePool asks about allocation, so that the query concerns a
    // format downstream has already accepted.
    if (!gst_pad_set_caps(src, caps)) {
        gst_caps_unref(caps);
        return "downstream refuses the picture it offered";
    }
    output.pool = decidePool(src, caps, info);
    gst_caps_unref(caps);
    if (output.pool == nullptr) return "no buffer pool takes the picture";
    output.info = info;
    output.negotiated = true;
    return {};
}

GstFlowReturn pictureBuffer(VideoOutput& output, const uint32_t* picture, int32_t areaWidth, int32_t areaHeight,
                            GstBuffer** buffer) {
    const GstFlowReturn flow = gst_buffer_pool_acquire_buffer(output.pool, buffer, nullptr);
    if (flow != GST_FLOW_OK) return flow;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &output.info, *buffer, GST_MAP_WRITE)) {
        gst_buffer_unref(*buffer);
        *buffer = nullptr;
        return GST_FLOW_ERROR;
    }
    const int32_t width = GST_VIDEO_INFO_WIDTH(&output.info);
    const int32_t height = GST_VIDEO_INFO_HEIGHT(&output.info);
    auto* rows = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const bool scaled = areaWidth != width || areaHeight != height;
    if (scaled && stride % 4 == 0) {
        // The buffer's rows are whole pixels apart: scaled straight into it.
        host::scaleSmoothly(picture, areaWidth, areaHeight, areaWidth, reinterpret_cast<uint32_t*>(rows), width, height,
                            stride / 4);
    } else {
        if (scaled) {
            output.scaled.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
            host::scaleSmoothly(picture, areaWidth, areaHeight, areaWidth, output.scaled.data(), width, height, width);
            picture = output.scaled.data();
        }
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(rows + static_cast<ptrdiff_t>(row) * stride, picture + static_cast<size_t>(row) * width,
                        static_cast<size_t>(width) * 4);
    }
    gst_video_frame_unmap(&frame);
    return GST_FLOW_OK;
}

// May be called again without harm, since the pool is cleared once let go; info keeps its last
// value.
void releaseVideo(VideoOutput& output) {
    if (output.pool != nullptr) {
        gst_buffer_pool_set_active(output.pool, FALSE);
        gst_object_unref(output.pool);
        output.pool = nullptr;
    }
    output.negotiated = false;
}

}  // namespace brandolis::gst
