// SPDX-License-Identifier: MIT
// What the frames hold: the module's own picture, whatever the buffers held
// before, however their rows are laid out, and however long the pauses.
#include "gst_test_support.h"
#include "hosts/common/frame_data.h"
#include "hosts/common/module_loader.h"
#include "hosts/common/settings_file.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

// The tests run short audio through a pipeline, catch each frame at the sink and compare pixels.
// Most make a plain run first and a second run that differs in one respect, such as sink behaviour
// or settings, and expect firstDifference to give -1 for no difference or the index of the first
// frame that differs. framesWith does one such run from samples in memory. The silence test
// instead compares with frames it draws from the module directly. Catching is set up before a
// pipeline runs, so that the first frame is not missed.
constexpr int32_t kRate = 48000;
// 160 × 120 is small enough that the module takes the whole picture back
// after a pause, which is where a wrong picture would show.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The extra text lands among the element's properties, so it can be empty or hold settings. Tests
// find the element as "fire" and the sink as "out".
std::string fromAppsrc(const std::string& extra = "") {
    return appsrcAudio(kRate, 2) + " ! brandolis name=fire " + extra + " ! " + picture(kWidth, kHeight, 25) +
           " ! fakesink name=out";
}

std::vector<Frame> framesWith(const std::vector<float>& samples, SinkBehaviour behaviour,
                              const std::string& extra = "") {
    Pipeline pipeline(fromAppsrc(extra));
    const Catch& caught = pipeline.catchFrames("out", std::move(behaviour));
    pushAudio(pipeline, "src", samples, kRate, 2, 960);
    // EXPECT rather than ASSERT, because a failing ASSERT returns no value and cannot stand in a
    // function that returns frames.
    EXPECT_TRUE(pipeline.run()) << joined(pipeline.errors);
    EXPECT_EQ(caught.paddingOverwritten, 0u) << "the element wrote into the rows' padding";
    // Returned as a copy: caught is only a reference, and the pipeline ends with this function.
    return caught.frames;
}

TEST(Picture, SilenceGivesTheModulesOwnFramesAtLevelZero) {
    Pipeline pipeline(
        "audiotestsrc wave=silence samplesperbuffer=1000 num-buffers=45 ! "
        "audio/x-raw,format=F32LE,rate=44100,channels=1 ! brandolis ! " +
        picture(80, 60, 25) + " ! fakesink name=out");
    const Catch& caught = pipeline.catchFrames("out");
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);

    // The module driven by hand: a fresh copy, its default colours, all levels 0.
    const host::LoadedModule module = host::loadPrivateModule(BRANDOLIS_PLUGIN_PATH);
    module.record->start();
    host::TemporarySettings settings;
    settings.apply(module, host::Colour{0, 0, 0});
    host::FrameData silence;
    std::vector<uint32_t> area(80 * 60, 0);
    ASSERT_EQ(caught.frames.size(), framesFor(45000, 44100, 25));
    // One hand-drawn frame for each caught frame, in step: module and area carry over from one
    // call to the next, so a skipped or repeated draw would put every later comparison out.
    for (size_t k = 0; k < caught.frames.size(); ++k) {
        module.record->drawFrame(area.data(), 80, 60, 80, silence.data());
        ASSERT_EQ(caught.frames[k].pixels, area) << "frame " << k;
    }
}

TEST(Picture, PausesAndScribbledBuffersChangeNothing) {
    const std::vector<float> samples = changingSignal(kRate, 2, kRate * 3 / 2);
    const std::vector<Frame> plain = framesWith(samples, {});
    // Two black runs would match whatever the pauses did, so the plain run must already show fire
    // by frame 10.
    ASSERT_FALSE(host::testing::allBlack(plain[10].pixels));

    // More than 100 ms between two frames makes the module take the picture
    // back as its fire; buffers full of a pattern must not be what it gets.
    SinkBehaviour paused;
    // The signal lasts 1.5 s, about 37 frames at 25 a second, so both pauses fall well inside it
    // with frames left to compare after each.
    paused.pauseAfter = {9, 20};
    paused.scribble = true;
    EXPECT_EQ(firstDifference(framesWith(samples, paused), plain), -1);
}

TEST(Picture, PaddedRowsHoldTheSamePicture) {
    const std::vector<float> samples = changingSignal(kRate, 2, kRate);
    const std::vector<Frame> plain = framesWith(samples, {});

    SinkBehaviour padded;
    padded.paddedPool = true;
    padded.scribble = true;
    const std::vector<Frame> frames = framesWith(samples, padded);
    ASSERT_FALSE(frames.empty());
    // Unpadded rows take 160 * 4 = 640 bytes, already a multiple of 64, so the alignment check
    // alone would not prove padding. This one asks for at least 668, and the next multiple of 64
    // is 704.
    EXPECT_GE(frames.front().stride, (kWidth + 7) * 4) << "the pool's padding is in use";
    EXPECT_EQ(frames.front().stride % 64, 0);
    EXPECT_EQ(firstDifference(frames, plain), -1);
}

TEST(Picture, TwoElementsEachHaveTheirOwnFire) {
    ScratchDirectory scratch;
    const std::string audio =
        writeSignal(scratch, "audio.flac", kRate, 2, kRate * 3 / 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const std::string blue = scratch / "blue.ini";
    host::testing::writeFile(blue, "[Brandolis]\nRed(0-255)=40\nGreen(0-255)=120\nBlue(0-255)=255\n");
    const std::string size = picture(kWidth, kHeight, 25);

    // Runs one element by itself on the same file, to give the frames its twin must match when
    // both run at once.
    const auto alone = [&](const std::string& extra) {
        Pipeline pipeline(fileToElement(audio, size, extra));
        const Catch& caught = pipeline.catchFrames("out");
        EXPECT_TRUE(pipeline.run()) << joined(pipeline.errors);
        return caught.frames;
    };
    const std::vector<Frame> red = alone("");
    const std::vector<Frame> blueFrames = alone("settings=\"" + blue + "\"");

    // Side by side, each on its own streaming thread.
    Pipeline pipeline("filesrc location=\"" + audio +
                      "\" ! decodebin ! audioconvert ! audio/x-raw,format=F32LE ! tee name=t "
                      "t. ! queue ! brandolis ! " +
                      size +
                      " ! fakesink name=a "
                      "t. ! queue ! brandolis settings=\"" +
                      blue + "\" ! " + size + " ! fakesink name=b");
    const Catch& a = pipeline.catchFrames("a");
    const Catch& b = pipeline.catchFrames("b");
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);
    EXPECT_EQ(firstDifference(a.frames, red), -1);
    EXPECT_EQ(firstDifference(b.frames, blueFrames), -1);
    // The two colours must differ, or the matches above would also hold for elements that shared
    // one fire and its settings.
    EXPECT_NE(firstDifference(red, blueFrames), -1);
}

TEST(Picture, SettingsApplyFromTheNextFrame) {
    ScratchDirectory scratch;
    const std::string blue = scratch / "blue.ini";
    host::testing::writeFile(blue, "[Brandolis]\nRed(0-255)=40\nGreen(0-255)=120\nBlue(0-255)=255\n");
    const std::vector<float> samples = changingSignal(kRate, 2, kRate);
    const std::vector<Frame> red = framesWith(samples, {});

    Pipeline pipeline(fromAppsrc());
    GstElement* fire = pipeline.byName("fire");
    ASSERT_NE(fire, nullptr);
    SinkBehaviour change;
    // No queue stands between element and sink here, so this runs before the element goes on to
    // frame 9. The lambda holds fire and blue by reference, and both must last until the run is
    // over.
    change.afterFrame = [&](size_t frame) {
        if (frame == 8) g_object_set(fire, "settings", blue.c_str(), nullptr);
    };
    const Catch& caught = pipeline.catchFrames("out", change);
    pushAudio(pipeline, "src", samples, kRate, 2, 960);
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);
    // byName handed over a reference, which is kept until now because the callback uses the
    // element during the run.
    gst_object_unref(fire);
    ASSERT_EQ(caught.frames.size(), red.size());
    EXPECT_EQ(firstDifference(caught.frames, red), 9) << "frames 0 to 8 as before, frame 9 with the new colour";
}

}  // namespace
}  // namespace brandolis::gst::testing
