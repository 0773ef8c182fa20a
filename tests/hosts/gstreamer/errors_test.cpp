// A module that is no module stops the element with a clear error; a
// settings file that cannot be used is a warning, and the fire goes on with
// the colours it had.
#include "gst_test_support.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

struct ModuleCase {
    const char* name;
    std::string path;  // "@" stands for the scratch directory
    const char* says;
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

const ModuleCase kBadModules[] = {
    {"missing", "@/none.so", "no such file"},
    {"directory", "@", "not a regular file"},
    {"not_a_library", "@/text.so", "not a loadable library"},
    {"without_query", BRANDOLIS_FIXTURE_WITHOUT_QUERY, "a library, but not a Brandolis module (it has no QueryModule)"},
    {"null_entries", BRANDOLIS_FIXTURE_NULL_ENTRIES, "its record has no drawFrame entry point"},
};

class BadModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(BadModule, StopsTheElementWithAClearError) {
    ScratchDirectory scratch;
    host::testing::writeFile(scratch / "text.so", "not a library\n");
    std::string path = GetParam().path;
    if (path[0] == '@') path = scratch.path().string() + path.substr(1);
    Pipeline pipeline("audiotestsrc num-buffers=10 ! audioconvert ! brandolis name=fire module=\"" + path +
                      "\" ! fakesink");
    EXPECT_FALSE(pipeline.run());
    ASSERT_EQ(pipeline.errors.size(), 1u) << joined(pipeline.errors);
    EXPECT_NE(pipeline.errors[0].find("fire: module " + path + ": " + GetParam().says), std::string::npos)
        << pipeline.errors[0];
}

INSTANTIATE_TEST_SUITE_P(Modules, BadModule, ::testing::ValuesIn(kBadModules),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr int32_t kRate = 44100;

struct SettingsRun {
    std::vector<Frame> frames;
    std::vector<std::string> warnings;
};

// The element's frames with a settings file named from the start, and
// another named after frame 5 when later is set.
SettingsRun runWithSettings(const std::vector<float>& samples, const std::string& first, const std::string& later) {
    Pipeline pipeline(appsrcAudio(kRate, 1) + " ! brandolis name=fire" +
                      (first.empty() ? "" : " settings=\"" + first + "\"") + " ! " + picture(64, 48, 25) +
                      " ! fakesink name=out");
    GstElement* fire = pipeline.byName("fire");
    SinkBehaviour behaviour;
    behaviour.afterFrame = [&](size_t frame) {
        if (frame == 5 && !later.empty()) g_object_set(fire, "settings", later.c_str(), nullptr);
    };
    const Catch& caught = pipeline.catchFrames("out", behaviour);
    pushAudio(pipeline, "src", samples, kRate, 1, 1024);
    EXPECT_TRUE(pipeline.run()) << joined(pipeline.errors);
    gst_object_unref(fire);
    return {caught.frames, pipeline.warnings};
}

TEST(BadSettings, WarnAndKeepTheColours) {
    ScratchDirectory scratch;
    const std::string blue = scratch / "blue.ini";
    host::testing::writeFile(blue, "[Brandolis]\nRed(0-255)=40\nGreen(0-255)=120\nBlue(0-255)=255\n");
    const std::string missing = scratch / "none.ini";
    const std::string directory = scratch.path().string();
    const std::vector<float> samples = changingSignal(kRate, 1, kRate);

    const SettingsRun red = runWithSettings(samples, "", "");
    const SettingsRun blueRun = runWithSettings(samples, blue, "");
    ASSERT_TRUE(red.warnings.empty() && blueRun.warnings.empty()) << joined(red.warnings) << joined(blueRun.warnings);
    ASSERT_NE(firstDifference(red.frames, blueRun.frames), -1);

    struct Case {
        std::string first;
        std::string later;
        const SettingsRun& sameAs;
        std::string says;
    };
    const Case cases[] = {
        {missing, "", red, "settings " + missing + " cannot be used (no such file); the fire keeps its colours"},
        {directory, "", red, "settings " + directory + " cannot be used (not a regular file)"},
        {blue, missing, blueRun, "settings " + missing + " cannot be used (no such file)"},
    };
    for (const Case& c : cases) {
        const SettingsRun run = runWithSettings(samples, c.first, c.later);
        ASSERT_EQ(run.warnings.size(), 1u) << joined(run.warnings);
        EXPECT_NE(run.warnings[0].find("fire: " + c.says), std::string::npos) << run.warnings[0];
        EXPECT_EQ(firstDifference(run.frames, c.sameAs.frames), -1) << c.first << " then " << c.later;
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "nothing is written where no file was";
}

}  // namespace
}  // namespace brandolis::gst::testing
