// SPDX-License-Identifier: MIT
// VLC's channel order mapped onto the speakers the shared downmix knows.
#include "hosts/vlc/channel_layout.h"

#include "hosts/vlc/vlc_headers.h"

namespace brandolis::vlc {

std::vector<host::Speaker> speakersOf(uint32_t physicalChannels) {
    using host::Speaker;
    struct Channel {
        uint32_t bit;
        Speaker speaker;
    };
    // VLC's own order of interleaved channels; the middle (side) and rear
    // channels are both surrounds to the downmix.
    static constexpr Channel kOrder[] = {
        {AOUT_CHAN_LEFT, Speaker::FrontLeft},          {AOUT_CHAN_RIGHT, Speaker::FrontRight},
        {AOUT_CHAN_MIDDLELEFT, Speaker::SurroundLeft}, {AOUT_CHAN_MIDDLERIGHT, Speaker::SurroundRight},
        {AOUT_CHAN_REARLEFT, Speaker::SurroundLeft},   {AOUT_CHAN_REARRIGHT, Speaker::SurroundRight},
        {AOUT_CHAN_REARCENTER, Speaker::Centre},       {AOUT_CHAN_CENTER, Speaker::Centre},
        {AOUT_CHAN_LFE, Speaker::LowFrequency},
    };
    std::vector<Speaker> speakers;
    uint32_t known = 0;
    for (const Channel& channel : kOrder) {
        known |= channel.bit;
        if (physicalChannels & channel.bit) speakers.push_back(channel.speaker);
    }
    if (physicalChannels & ~known) return {};
    return speakers;
}

}  // namespace brandolis::vlc
