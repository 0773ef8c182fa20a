// SPDX-License-Identifier: MIT
// Command-line values: what is accepted, and that the rest is refused with a
// message naming the option.
#include <gtest/gtest.h>

#include "hosts/cli/arguments.h"
#include "hosts/common/host_error.h"

namespace brandolis::host::testing {
namespace {

// Feeds text straight to the command-line value parsers, with no host process started. Each parser
// takes the option's name and the text: good text has to come back as a typed value and bad text
// has to throw UsageError, which for sizes must also name the option. The last test goes through
// takeDrawingOption instead, which shares an ArgumentCursor with its caller and fills one
// DrawingOptions.
TEST(Arguments, SizesAccepted) {
    const struct {
        const char* text;
        int32_t width, height;
    } cases[] = {{"320x240", 320, 240}, {"1x1", 1, 1}, {"7680x4320", 7680, 4320}, {"8192x100", 8192, 100}};
    for (const auto& c : cases) {
        const AreaSize size = parseSize("--size", c.text);
        EXPECT_EQ(size.width, c.width) << c.text;
        EXPECT_EQ(size.height, c.height) << c.text;
    }
}

TEST(Arguments, SizesRefused) {
    // A side of 8192 is accepted above and 8193 refused here, yet 8192x8192 is refused too, so the
    // two sides are also limited together. The twenty-digit width overflows 64 bits and must be
    // refused, not wrapped.
    for (const char* text : {"", "320", "x240", "320x", "0x240", "320x0", "-5x5", "+5x5", "320x240x1", "8193x10",
                             "8192x8192", "99999999999999999999x1", "3e2x240", " 320x240"}) {
        try {
            parseSize("--size", text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find("--size"), std::string::npos) << error.what();
        }
    }
}

TEST(Arguments, ColoursAcceptedAndRefused) {
    const Colour c = parseColour("--colour", "0,128,255");
    EXPECT_EQ(c.red, 0u);
    EXPECT_EQ(c.green, 128u);
    EXPECT_EQ(c.blue, 255u);
    for (const char* text : {"", "1,2", "1,2,3,4", "256,0,0", "-1,0,0", "a,b,c", "1,,3", "1,2,"})
        EXPECT_THROW(parseColour("--colour", text), UsageError) << text;
}

TEST(Arguments, RatesDurationsAndFrames) {
    EXPECT_EQ(parseFps("--fps", "25"), 25);
    EXPECT_DOUBLE_EQ(parseSeconds("--seconds", "2.5"), 2.5);
    EXPECT_EQ(parseFrameIndex("--frame", "0"), 0);
    for (const char* text : {"0", "241", "2.5", ""}) EXPECT_THROW(parseFps("--fps", text), UsageError) << text;
    // Floating-point parsers commonly read "nan" and "inf" as numbers, and nan compares false with
    // both ends of a range, so a check for "too small or too large" alone would let it through.
    for (const char* text : {"0", "-1", "nan", "inf", "1e9", "2s", ""})
        EXPECT_THROW(parseSeconds("--seconds", text), UsageError) << text;
    for (const char* text : {"-1", "1.5", ""}) EXPECT_THROW(parseFrameIndex("--frame", text), UsageError) << text;
}

TEST(Arguments, Scales) {
    EXPECT_EQ(parseScale("--scale", "1"), 1);
    // Ties the literal to kMaxScale: if the constant changes, this text and the refused "17" below
    // must change with it.
    EXPECT_EQ(parseScale("--scale", "16"), kMaxScale);
    for (const char* text : {"0", "17", "-2", "1.5", "", "x2"})
        EXPECT_THROW(parseScale("--scale", text), UsageError) << text;
}

TEST(Arguments, DrawingOptionsTakenInOnePlace) {
    ArgumentCursor cursor{{"--size", "64x48", "--color", "1,2,3", "--module", "m.so", "--scale", "3", "--delay", "-120",
                           "--fps", "5", "--gain", "+4.5"}};
    DrawingOptions options;
    std::vector<std::string> others;
    while (!cursor.done()) {
        const std::string word = cursor.take();
        // The option word is already taken, and its value is read from the cursor inside the call.
        // On false the cursor must not have moved: "--fps" goes to others, then "5" comes round as
        // a word of its own and follows it.
        if (!takeDrawingOption(word, cursor, options)) others.push_back(word);
    }
    EXPECT_EQ(options.size.width, 64);
    EXPECT_EQ(options.size.height, 48);
    ASSERT_TRUE(options.colour);
    EXPECT_EQ(options.colour->blue, 3u);
    EXPECT_EQ(options.modulePath, "m.so");
    EXPECT_EQ(options.scale, 3);
    EXPECT_EQ(options.tuning.delayMs, -120) << "a negative value is a value, not an option";
    EXPECT_EQ(options.tuning.gainDb, 4.5f);
    EXPECT_EQ(others, (std::vector<std::string>{"--fps", "5"})) << "other words are left to the command";

    ArgumentCursor missing{{"--scale"}};
    DrawingOptions unused;
    // Takes the option word first, as the loop above does, so the cursor is empty when the value
    // is wanted.
    missing.take();
    EXPECT_THROW(takeDrawingOption("--scale", missing, unused), UsageError);
}

}  // namespace
}  // namespace brandolis::host::testing
