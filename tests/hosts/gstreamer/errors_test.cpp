// SPDX-License-Identifier: MIT
// A module that is no module stops the element with a clear error; a
// settings file that cannot be used is a warning, and the fire goes on with
// the colours it had.
#include "gst_test_support.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

// One row of the bad-module table. The name becomes the test's suffix, and says holds the text
// expected right after the path in the error, so a row may give just the start of a longer
// message.
struct ModuleCase {
    const char* name;
    std::string path;  // "@" stands for the scratch directory
    const char* says;
    // The error's domain and code, by which an application tells a file it
    // could not find or read from one that is no module.
    GQuark (*domain)();
    gint code;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModuleCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

// The domain column holds functions because quark numbers are handed out at run time; the test
// body calls them when it compares.
const ModuleCase kBadModules[] = {
    {"missing", "@/none.so", "no such file", gst_resource_error_quark, GST_RESOURCE_ERROR_NOT_FOUND},
    {"missing_directory", "@/none/brandolis.so", "no such file", gst_resource_error_quark,
     GST_RESOURCE_ERROR_NOT_FOUND},
    {"directory", "@", "not a regular file", gst_resource_error_quark, GST_RESOURCE_ERROR_OPEN_READ},
    {"not_a_library", "@/text.so", "not a loadable library", gst_library_error_quark, GST_LIBRARY_ERROR_INIT},
    {"without_query", BRANDOLIS_FIXTURE_WITHOUT_QUERY, "a library, but not a Brandolis module (it has no QueryModule)",
     gst_library_error_quark, GST_LIBRARY_ERROR_INIT},
    {"null_entries", BRANDOLIS_FIXTURE_NULL_ENTRIES, "its record has no drawFrame entry point", gst_library_error_quark,
     GST_LIBRARY_ERROR_INIT},
};

// The domain and code of each error posted, seen as it is posted.
struct PostedErrors {
    std::vector<std::pair<GQuark, gint>> errors;
};

// Runs on whichever thread posts the message, before the message is queued on the bus.
GstBusSyncReply notePostedError(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        // The two numbers are copied out because the error they come from is freed on the next
        // line.
        static_cast<PostedErrors*>(data)->errors.emplace_back(error->domain, error->code);
        g_error_free(error);
    }
    // Passing the message on leaves it on the bus, where run() must still find the error to stop
    // and to record its text.
    return GST_BUS_PASS;
}

class BadModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(BadModule, StopsTheElementWithAClearError) {
    ScratchDirectory scratch;
    host::testing::writeFile(scratch / "text.so", "not a library\n");
    std::string path = GetParam().path;
    // With a scratch directory of /tmp/x, "@/text.so" becomes "/tmp/x/text.so", and "@" alone
    // becomes "/tmp/x", as substr(1) is then empty. The fixture paths come from the build and are
    // used as they stand.
    if (path[0] == '@') path = scratch.path().string() + path.substr(1);
    Pipeline pipeline("audiotestsrc num-buffers=10 ! audioconvert ! brandolis name=fire module=\"" + path +
                      "\" ! fakesink");
    PostedErrors posted;
    GstBus* bus = gst_element_get_bus(pipeline.element());
    // Set before run(), so that an error posted during the first state change is seen too.
    gst_bus_set_sync_handler(bus, notePostedError, &posted, nullptr);
    gst_object_unref(bus);
    EXPECT_FALSE(pipeline.run());
    // Reading of the bus stops at the first error, so this shows that an error came and guards the
    // index below. It cannot show that a second one was posted.
    ASSERT_EQ(pipeline.errors.size(), 1u) << joined(pipeline.errors);
    // The leading "fire: " is the name of the element that posted the error, put there by
    // drainBus.
    EXPECT_NE(pipeline.errors[0].find("fire: module " + path + ": " + GetParam().says), std::string::npos)
        << pipeline.errors[0];
    // The sync handler goes on noting errors after the first, so a duplicate report of the same
    // bad module would fail here.
    ASSERT_EQ(posted.errors.size(), 1u);
    // This compares pointers, which works because a quark has a single interned string. A mismatch
    // then prints readable domain names instead of numbers.
    EXPECT_EQ(g_quark_to_string(posted.errors[0].first), g_quark_to_string(GetParam().domain()));
    EXPECT_EQ(posted.errors[0].second, GetParam().code);
}

// The names end up in the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Modules, BadModule, ::testing::ValuesIn(kBadModules),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr int32_t kRate = 44100;

// Holds copies, so that a run can be compared with others after its pipeline is gone.
struct SettingsRun {
    std::vector<Frame> frames;
    std::vector<std::string> warnings;
};

// The element's frames with a settings file named from the start, and
// another named after frame 5 when later is set.
SettingsRun runWithSettings(const std::vector<float>& samples, const std::string& first, const std::string& later) {
    // An empty first leaves the property out altogether, which gives the fire's own colours.
    Pipeline pipeline(appsrcAudio(kRate, 1) + " ! brandolis name=fire" +
                      (first.empty() ? "" : " settings=\"" + first + "\"") + " ! " + picture(64, 48, 25) +
                      " ! fakesink name=out");
    GstElement* fire = pipeline.byName("fire");
    SinkBehaviour behaviour;
    behaviour.afterFrame = [&](size_t frame) {
        // Frames count from 0, so this runs as the sixth frame reaches the sink. Being tied to a
        // frame and not to time, the switch falls at the same place in each run.
        if (frame == 5 && !later.empty()) g_object_set(fire, "settings", later.c_str(), nullptr);
    };
    const Catch& caught = pipeline.catchFrames("out", behaviour);
    // The whole signal and its end are queued before the pipeline starts, so run() can reach the
    // end of the stream. One second at 44100 Hz makes 43 buffers of 1024 frames and a last one of
    // 68.
    pushAudio(pipeline, "src", samples, kRate, 1, 1024);
    EXPECT_TRUE(pipeline.run()) << joined(pipeline.errors);
    gst_object_unref(fire);
    // The caught frames belong to the pipeline, which is destroyed on return, so they are copied
    // here.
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
    // The comparisons below mean something only if the two baselines look different.
    ASSERT_NE(firstDifference(red.frames, blueRun.frames), -1);

    struct Case {
        std::string first;
        std::string later;
        const SettingsRun& sameAs;
        std::string says;
    };
    // In the last case the unusable file is named while blue is in use: the fire must stay blue,
    // not go back to the colours it starts with.
    const Case cases[] = {
        {missing, "", red, "settings " + missing + " cannot be used (no such file); the fire keeps its colours"},
        {directory, "", red, "settings " + directory + " cannot be used (not a regular file)"},
        {blue, missing, blueRun, "settings " + missing + " cannot be used (no such file)"},
    };
    for (const Case& c : cases) {
        const SettingsRun run = runWithSettings(samples, c.first, c.later);
        // Warnings do not stop run(), so this counts those read up to the end of the stream: a
        // warning repeated for later frames would fail.
        ASSERT_EQ(run.warnings.size(), 1u) << joined(run.warnings);
        EXPECT_NE(run.warnings[0].find("fire: " + c.says), std::string::npos) << run.warnings[0];
        EXPECT_EQ(firstDifference(run.frames, c.sameAs.frames), -1) << c.first << " then " << c.later;
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "nothing is written where no file was";
}

}  // namespace
}  // namespace brandolis::gst::testing

namespace brandolis::gst::testing {
namespace {

// Whatever file the settings property names keeps every byte: the module
// loads a copy, and what it corrects there is a warning naming the key.
TEST(SettingsFile, NeverWrittenAndEachCorrectionNamed) {
    ScratchDirectory scratch;
    const std::string text = scratch / "colours.ini";
    // Red is above its range and Blue is absent, so both need correcting. The comment and the CRLF
    // line ends would betray a rewrite in the byte comparison.
    host::testing::writeFile(text, "; my fire\r\n[Brandolis]\r\nRed(0-255)=300\r\nGreen(0-255)=120\r\n");
    const std::string media = writeSignal(scratch, "song.flac", kRate, 2, kRate / 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const std::string readOnly = scratch / "locked.ini";
    // The keys are in lower case here, yet the warning is expected to spell them as
    // "Green(0-255)"; just the 999 is out of range.
    host::testing::writeFile(readOnly, "[brandolis]\nred(0-255)=40\ngreen(0-255)=999\nblue(0-255)=255\n");
    // This replaces the whole mode, so the owner loses write permission as well.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);

    struct Case {
        std::string path;
        std::vector<std::string> named;  // in the one warning
    };
    const Case cases[] = {
        {text, {"Red(0-255)=300", "Blue(0-255) missing"}},
        {media, {"Red(0-255) missing", "Green(0-255) missing", "Blue(0-255) missing"}},
        {readOnly, {"Green(0-255)=999"}},
    };
    const std::vector<float> samples = changingSignal(kRate, 1, kRate / 2);
    for (const Case& c : cases) {
        const std::string before = host::testing::readFile(c.path);
        const SettingsRun run = runWithSettings(samples, c.path, "");
        EXPECT_EQ(host::testing::readFile(c.path), before) << c.path << " was written";
        // Several corrections in one file share a single warning, which the loop below searches
        // for each of them.
        ASSERT_EQ(run.warnings.size(), 1u) << c.path << "\n" << joined(run.warnings);
        EXPECT_NE(run.warnings[0].find("fire: settings " + c.path + ": the module corrected "), std::string::npos)
            << run.warnings[0];
        for (const std::string& named : c.named)
            EXPECT_NE(run.warnings[0].find(named), std::string::npos) << run.warnings[0];
        EXPECT_FALSE(run.frames.empty());
    }
    // Only names the key of a value that was corrected.
    EXPECT_EQ(runWithSettings(samples, text, "").warnings[0].find("Green"), std::string::npos);
}

// A change to the file in use is loaded from the next frame on, as if the
// property had named the new file then.
TEST(SettingsFile, AChangedFileIsCopiedAgain) {
    ScratchDirectory scratch;
    const std::string blue = scratch / "blue.ini";
    const std::string green = scratch / "green.ini";
    // The closing comment line makes this text 14 bytes longer than the blue one, so the two files
    // differ in size as well as in colours.
    const std::string greenText = "[Brandolis]\nRed(0-255)=0\nGreen(0-255)=200\nBlue(0-255)=60\n; green for now\n";
    host::testing::writeFile(blue, "[Brandolis]\nRed(0-255)=40\nGreen(0-255)=120\nBlue(0-255)=255\n");
    host::testing::writeFile(green, greenText);
    const std::vector<float> samples = changingSignal(kRate, 1, kRate);
    // The reference run: blue from the start, with the property set to the green file after frame
    // 5.
    const SettingsRun renamed = runWithSettings(samples, blue, green);

    const std::string changing = scratch / "changing.ini";
    host::testing::writeFile(changing, host::testing::readFile(blue));
    // Built like the pipeline in runWithSettings, so that the way green arrives is the one
    // difference between the runs.
    Pipeline pipeline(appsrcAudio(kRate, 1) + " ! brandolis name=fire settings=\"" + changing + "\" ! " +
                      picture(64, 48, 25) + " ! fakesink name=out");
    SinkBehaviour behaviour;
    behaviour.afterFrame = [&](size_t frame) {
        // Written at the same frame as the reference run's switch, before the sink lets that frame
        // go on.
        if (frame == 5) host::testing::writeFile(changing, greenText);
    };
    const Catch& caught = pipeline.catchFrames("out", behaviour);
    pushAudio(pipeline, "src", samples, kRate, 1, 1024);
    ASSERT_TRUE(pipeline.run()) << joined(pipeline.errors);
    EXPECT_TRUE(pipeline.warnings.empty()) << joined(pipeline.warnings);
    // Checks the moment of the switch too: a change picked up a frame late would give the index of
    // that frame instead of -1.
    EXPECT_EQ(firstDifference(caught.frames, renamed.frames), -1);
    EXPECT_EQ(host::testing::readFile(changing), greenText);
}

}  // namespace
}  // namespace brandolis::gst::testing
