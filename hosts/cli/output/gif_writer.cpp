// SPDX-License-Identifier: MIT
// Animated GIF output through giflib.
#include "hosts/cli/output/gif_writer.h"

#include <gif_lib.h>

#include <array>
#include <vector>

#include "hosts/cli/output/palette.h"
#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

// Writes frames as an animated GIF through giflib, whose output comes back through this callback
// to the FILE given to EGifOpen. The constructor writes the header and the loop extension, each
// write adds a timed image with its own colour table, and finish ends the stream. The calls must
// come in that order, and write must not follow finish, which gives up the giflib handle. Errors
// from giflib become HostFailure, and the FILE itself is left open for whoever owns it.
int writeToStream(GifFileType* gif, const GifByteType* bytes, int length) {
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(length), static_cast<FILE*>(gif->UserData)));
}

// GIF delays are whole hundredths of a second; rounding each frame's end time
// rather than its length keeps the whole animation on time at any rate.
int delayHundredths(int64_t frame, int32_t fps) {
    // At 30 frames a second the ends fall at 3, 7 and 10 hundredths, so the delays are 3, 4 and 3:
    // three frames take exactly a tenth of a second. Rounding each length alone would give 3, 3, 3
    // and run fast. fps must be above 0.
    const auto endOf = [fps](int64_t k) { return (100 * k + fps / 2) / fps; };
    return static_cast<int>(endOf(frame + 1) - endOf(frame));
}

class GifWriter final : public FrameWriter {
public:
    GifWriter(FILE* out, int32_t width, int32_t height, int32_t fps) : width_(width), height_(height), fps_(fps) {
        int error = 0;
        gif_ = EGifOpen(out, writeToStream, &error);
        // Without a handle there is no Error field for check to read, so the code comes from the
        // out parameter.
        if (gif_ == nullptr) fail(error);
        // Asks for GIF89a, which has the extensions used below. It has to come before the screen
        // descriptor, since the header is written along with that.
        EGifSetGifVersion(gif_, true);
        // No global palette: every frame brings its own.
        check(EGifPutScreenDesc(gif_, width_, height_, 8, 0, nullptr));
        // Loop forever.
        static const char kApplication[] = "NETSCAPE2.0";
        static const GifByteType kLoop[] = {1, 0, 0};
        check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
        // 11 is the length of the name without the array's terminating null.
        check(EGifPutExtensionBlock(gif_, 11, kApplication));
        check(EGifPutExtensionBlock(gif_, 3, kLoop));
        check(EGifPutExtensionTrailer(gif_));
    }

    // Closes the handle only when finish was not reached, for instance after a failed write. The
    // error is dropped because a destructor must not throw.
    ~GifWriter() override {
        if (gif_ != nullptr) {
            int error = 0;
            EGifCloseFile(gif_, &error);
        }
    }

    // Frames must have the width and height given to the constructor: the indices are made with
    // the frame's own size but read back with the stored one.
    void write(const FrameView& frame) override {
        IndexedFrame indexed = quantiseFrame(frame.pixels, frame.width, frame.height, frame.pitch);

        GraphicsControlBlock control{};
        // Each image covers the whole screen, so nothing of the one before needs clearing. This
        // block applies to the image that follows it, so it is written first.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = delayHundredths(frameCount_++, fps_);
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));

        // A colour table holds a power of two entries, at least two.
        int tableSize = 2;
        while (static_cast<size_t>(tableSize) < indexed.palette.size()) tableSize *= 2;
        // Entries past the palette are black filler that no index refers to; 5 colours, for
        // example, make a table of 8.
        std::vector<GifColorType> table(static_cast<size_t>(tableSize), GifColorType{0, 0, 0});
        for (size_t i = 0; i < indexed.palette.size(); ++i) {
            const uint32_t c = indexed.palette[i];
            table[i] = GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                                    static_cast<GifByteType>(c)};
        }
        ColorMapObject* map = GifMakeMapObject(tableSize, table.data());
        if (map == nullptr) throw HostFailure("GIF: out of memory for a colour table");
        // The result is kept and checked only after the map is freed, as check may throw. giflib
        // makes its own copy of the map, so freeing it here is allowed.
        const int described = EGifPutImageDesc(gif_, 0, 0, width_, height_, false, map);
        GifFreeMapObject(map);
        check(described);
        for (int32_t row = 0; row < height_; ++row)
            check(EGifPutLine(gif_, indexed.indices.data() + static_cast<size_t>(row) * width_, width_));
    }

    void finish() override {
        int error = 0;
        const int closed = EGifCloseFile(gif_, &error);
        // EGifCloseFile frees the handle, so it is cleared before fail can throw; otherwise the
        // destructor would close it again. For the same reason the error comes from the local
        // variable and not from check.
        gif_ = nullptr;
        if (closed != GIF_OK) fail(error);
    }

private:
    [[noreturn]] static void fail(int error) {
        // GifErrorString gives null for a code it does not know, which a std::string cannot be
        // built from.
        throw HostFailure(std::string("GIF: ") + (GifErrorString(error) ? GifErrorString(error) : "write failed"));
    }
    void check(int result) const {
        if (result != GIF_OK) fail(gif_->Error);
    }

    GifFileType* gif_ = nullptr;
    int32_t width_;
    int32_t height_;
    int32_t fps_;
    int64_t frameCount_ = 0;
};

}  // namespace

std::unique_ptr<FrameWriter> makeGifWriter(FILE* out, int32_t width, int32_t height, int32_t fps) {
    return std::make_unique<GifWriter>(out, width, height, fps);
}

}  // namespace brandolis::host
