// SPDX-License-Identifier: MIT
// The DLL must draw, frame by frame, exactly what the Linux build of the module
// drew for the same scenarios in the same test run.
#include "dll_host.h"

namespace brandolis::win32test {
namespace {

using FrameHashesTest = DllTest;

// All scenarios in table order in one fresh load, as the Linux program runs them.
TEST_F(FrameHashesTest, MatchTheLinuxBuild) { expectLinuxFrameHashes(entries, "frame_hashes_win32.txt"); }

}  // namespace
}  // namespace brandolis::win32test
