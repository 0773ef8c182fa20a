// SPDX-License-Identifier: MIT
// Which device `play --capture` listens to, from what a sound server lists.
#include <gtest/gtest.h>

#include "hosts/cli/audio/capture_choice.h"
#include "hosts/common/host_error.h"

namespace brandolis::host::testing {
namespace {

// A desktop as PulseAudio and pipewire-pulse describe it: two outputs, the
// second the default, and a microphone as the default input.
const CaptureDevices kDesktop{
    {"Monitor of HDMI Audio", "Monitor of Speakers", "Built-in Microphone"}, "Speakers", "Built-in Microphone", {}};

// The same desktop with the server's own names for its sources, as libpulse
// tells them; SDL lists only the descriptions.
const CaptureDevices kNamedDesktop{kDesktop.names,
                                   kDesktop.defaultOutput,
                                   kDesktop.defaultInput,
                                   {{"alsa_output.hdmi.monitor", "Monitor of HDMI Audio"},
                                    {"speakers.monitor", "Monitor of Speakers"},
                                    {"alsa_input.mic", "Built-in Microphone"}}};

// One question to chooseCaptureDevice and the answer expected. The name ends up in the test's
// name, so it must be unique among the rows and made of letters, digits and underscores.
struct ChoiceCase {
    const char* name;
    // Filled in the order: listed names, default output, default input, then pairs of a server's
    // own name and its description. The pairs are empty where only descriptions are known.
    CaptureDevices devices;
    // Absent and empty are both in the table, and both must lead to the automatic choice.
    std::optional<std::string> wanted;
    std::optional<std::string> chosen;  // none: the driver's default input
    const char* note;                   // a part of the note; "" for no note
};

// Lets googletest report a case by its name instead of by the struct's bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

// An exact match goes before a partial one: "speakers" picks "Speakers" although "Speakers 2"
// contains it too. If several devices match in part, the default output's monitor settles it:
// "monitor" fits two entries of kDesktop, and the default output "Speakers" decides for "Monitor
// of Speakers". A device counts once even if both its description and its own name match, as with
// "hdmi". The answer is the name as listed, including a number such as " (2)", not the own name
// that was asked for.
const ChoiceCase kChoices[] = {
    {"no_name_takes_the_default_outputs_monitor", kDesktop, std::nullopt, "Monitor of Speakers", ""},
    {"empty_name_is_no_name", kDesktop, "", "Monitor of Speakers", ""},
    {"exact_name", kDesktop, "Monitor of HDMI Audio", "Monitor of HDMI Audio", ""},
    {"exact_name_case_aside", kDesktop, "built-in microphone", "Built-in Microphone", ""},
    {"unique_part", kDesktop, "micro", "Built-in Microphone", ""},
    {"ambiguous_part_settled_by_the_default_outputs_monitor", kDesktop, "monitor", "Monitor of Speakers", ""},
    {"exact_name_that_is_also_part_of_another",
     {{"Speakers", "Speakers 2"}, std::nullopt, std::nullopt, {}},
     "speakers",
     "Speakers",
     ""},
    {"no_monitors_listed_takes_the_default_input_and_says_so",
     {{"Built-in Microphone"}, "Speakers", "Built-in Microphone", {}},
     std::nullopt,
     std::nullopt,
     "this audio driver lists no monitors"},
    {"default_output_without_its_monitor_names_another",
     {{"Monitor of HDMI Audio", "Built-in Microphone"}, "Speakers", "Built-in Microphone", {}},
     std::nullopt,
     std::nullopt,
     "--capture \"Monitor of HDMI Audio\""},
    {"no_default_output_names_the_default_input",
     {{"Monitor of Speakers", "Mic"}, std::nullopt, "Mic", {}},
     std::nullopt,
     std::nullopt,
     "the default input (Mic)"},
    {"own_name_exactly", kNamedDesktop, "speakers.monitor", "Monitor of Speakers", ""},
    {"own_name_case_aside", kNamedDesktop, "SPEAKERS.MONITOR", "Monitor of Speakers", ""},
    {"unique_part_of_an_own_name", kNamedDesktop, "alsa_input", "Built-in Microphone", ""},
    {"part_of_a_description_and_an_own_name_of_one_device", kNamedDesktop, "hdmi", "Monitor of HDMI Audio", ""},
    {"own_name_of_a_device_sdl_lists_with_a_number",
     {{"Monitor of Speakers (2)"}, "Speakers", std::nullopt, {{"speakers.monitor", "Monitor of Speakers"}}},
     "speakers.monitor",
     "Monitor of Speakers (2)",
     ""},
};

// Kept apart from the refusals below, since these cases must return a choice and those must throw.
class CaptureChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CaptureChoiceTable, PicksTheRightDevice) {
    const ChoiceCase& c = GetParam();
    const CaptureChoice choice = chooseCaptureDevice(c.devices, c.wanted);
    // Compares two optionals: an expected nullopt equals only nullopt, so a case that falls back
    // to the default input fails if a device is named.
    EXPECT_EQ(choice.device, c.chosen);
    // An empty note needs its own comparison, because find("") succeeds in any string and would
    // let an unwanted note pass.
    if (*c.note == '\0')
        EXPECT_EQ(choice.note, "");
    else
        EXPECT_NE(choice.note.find(c.note), std::string::npos) << choice.note;
}

// Both tables use the prefix Capture; the suite names keep their tests apart.
INSTANTIATE_TEST_SUITE_P(Capture, CaptureChoiceTable, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });

// A request that must be refused. The parts in said must all occur in the message, but their order
// is not checked.
struct RefusalCase {
    const char* name;
    CaptureDevices devices;
    // A plain string and not an optional, as each refusal here answers a name that was given.
    const char* wanted;
    std::vector<std::string> said;  // parts of the message
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Several matches are refused when the default output's monitor is not among them or no default
// output is known. "usb" fits the headset's monitor and the microphone, while the default output
// is "Speakers", so nothing settles it. "alsa" occurs in two own names of kNamedDesktop, yet the
// message must list the descriptions. The leading "\n  " in a part requires that device to start
// an indented line of its own.
const RefusalCase kRefusals[] = {
    {"nothing_matches", kDesktop, "usb", {"no capture device matches \"usb\"", "--list-devices"}},
    {"several_match_none_the_default_outputs_monitor",
     {{"Monitor of Speakers", "Monitor of USB Headset", "USB Microphone"}, "Speakers", "USB Microphone", {}},
     "usb",
     {"\"usb\" matches 2 capture devices", "\n  Monitor of USB Headset", "\n  USB Microphone"}},
    {"several_monitors_and_no_default_output",
     {{"Monitor of A", "Monitor of B"}, std::nullopt, std::nullopt, {}},
     "monitor",
     {"matches 2", "Monitor of A"}},
    {"own_names_of_two_devices",
     kNamedDesktop,
     "alsa",
     {"\"alsa\" matches 2 capture devices", "\n  Monitor of HDMI Audio", "\n  Built-in Microphone"}},
};

class CaptureRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CaptureRefusals, SayWhatMatched) {
    const RefusalCase& c = GetParam();
    try {
        // Must throw. If it returns, the next line records the failure; an exception that is not a
        // UsageError passes the handler and googletest reports it as a failure.
        chooseCaptureDevice(c.devices, std::string(c.wanted));
        ADD_FAILURE() << "accepted " << c.wanted;
    } catch (const UsageError& error) {
        // Checks every part even after one is missing, and prints the whole message each time.
        for (const std::string& part : c.said)
            EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Capture, CaptureRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The first argument is the name as listed now, the second the name known before. Only a space and
// digits in brackets may follow the known name; a plain test for a common beginning would take
// "Monitor of USB Headset" for "Monitor of USB".
TEST(CaptureChoice, ADeviceThatComesBackIsKnownByItsName) {
    EXPECT_TRUE(isSameDeviceBack("Monitor of USB", "Monitor of USB"));
    EXPECT_TRUE(isSameDeviceBack("Monitor of USB (2)", "Monitor of USB"));
    EXPECT_TRUE(isSameDeviceBack("Monitor of USB (12)", "Monitor of USB"));
    EXPECT_FALSE(isSameDeviceBack("Monitor of USB Headset", "Monitor of USB"));
    EXPECT_FALSE(isSameDeviceBack("Monitor of USB ()", "Monitor of USB"));
    EXPECT_FALSE(isSameDeviceBack("Monitor of USB (left)", "Monitor of USB"));
    EXPECT_FALSE(isSameDeviceBack("Monitor of US", "Monitor of USB"));
}

// Only a number in brackets after a name is dropped. "(2)" stays whole, as no name comes before
// it, and so do "(left)" and "()", which hold no number.
TEST(CaptureChoice, NamesShownWithoutSdlsNumbers) {
    const std::pair<const char*, const char*> cases[] = {
        {"Monitor of USB (2)", "Monitor of USB"},
        {"Monitor of USB (12)", "Monitor of USB"},
        {"Monitor of USB", "Monitor of USB"},
        {"Speakers (left)", "Speakers (left)"},
        {"(2)", "(2)"},
        {"Mic ()", "Mic ()"},
    };
    for (const auto& [listed, shown] : cases) EXPECT_EQ(shownDeviceName(listed), shown) << listed;
}

// The result is the entry as listed, so asking for "Monitor of Speakers" gives "Monitor of
// Speakers (2)". A name that is merely the start of another is no match, and a device not in the
// list gives nullopt.
TEST(CaptureChoice, DeviceFoundByItsNameOrAsItCameBack) {
    const std::vector<std::string> names{"Monitor of Speakers (2)", "Monitor of USB", "Monitor of USB Headset"};
    EXPECT_EQ(findDevice(names, "Monitor of USB"), "Monitor of USB");
    EXPECT_EQ(findDevice(names, "Monitor of Speakers"), "Monitor of Speakers (2)");
    EXPECT_EQ(findDevice(names, "Monitor of HDMI"), std::nullopt);
}

}  // namespace
}  // namespace brandolis::host::testing
