// SPDX-License-Identifier: MIT
// The table of render's outputs against what the parser does with each
// extension and the containers the video writer knows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "hosts/cli/output/outputs.h"
#include "hosts/cli/output/video_containers.h"
#include "hosts/cli/render_command.h"
#include "hosts/common/host_error.h"

namespace brandolis::host {
namespace {

TEST(Outputs, EveryExtensionMeansItsWriterInAnyCase) {
    for (const OutputType& type : outputTypes()) {
        std::string upper = type.extension;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        EXPECT_EQ(outputKindOf(std::string("song") + type.extension), type.kind) << type.extension;
        EXPECT_EQ(outputKindOf("SONG" + upper), type.kind) << upper;
        // A video extension is a container of the video writer, and only then.
        EXPECT_EQ(videoContainerOf(type.extension) != nullptr, type.kind == OutputKind::Video) << type.extension;
        EXPECT_NE(outputHelp().find(type.extension), std::string::npos) << "the help names " << type.extension;
    }
    EXPECT_EQ(outputKindOf("-"), OutputKind::Y4m);
}

TEST(Outputs, AnUnknownExtensionIsRefusedWithTheTable) {
    try {
        outputKindOf("song.avi");
        FAIL() << "accepted .avi";
    } catch (const UsageError& error) {
        EXPECT_NE(std::string(error.what()).find("unknown type .avi; use " + outputExtensions()), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace brandolis::host
