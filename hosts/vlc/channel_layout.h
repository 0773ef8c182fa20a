// SPDX-License-Identifier: MIT
// The speakers of VLC's interleaved audio, from its channel mask.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/common/stereo_downmix.h"

namespace brandolis::vlc {

// The speakers of audio with VLC's physical channel mask, in the order VLC
// interleaves them (left, right, middle left and right, rear left, right and
// centre, centre, low frequency). Empty for a mask VLC does not order.
std::vector<host::Speaker> speakersOf(uint32_t physicalChannels);

}  // namespace brandolis::vlc
