// SPDX-License-Identifier: MIT
// Which socket file the server watch waits for, from the address libpulse
// reports for the server it is connected to.
#include <gtest/gtest.h>

#include "hosts/cli/audio/sound_server_watch.h"

namespace brandolis::host::testing {
namespace {

struct AddressCase {
    const char* address;
    std::optional<std::string> socket;
};

TEST(ServerSocketPath, LocalSocketsAreFoundAndNetworkServersAreNot) {
    const AddressCase cases[] = {
        // As libpulse reports the per-user default and a PULSE_SERVER of the unix kind.
        {"/run/user/1000/pulse/native", "/run/user/1000/pulse/native"},
        {"unix:/run/user/1000/pulse/native", "/run/user/1000/pulse/native"},
        {"{0123456789abcdef0123456789abcdef}unix:/run/pulse/native", "/run/pulse/native"},
        {"/native", "/native"},
        // Over the network the timer alone brings the server back.
        {"tcp:192.168.1.2:4713", std::nullopt},
        {"tcp6:[::1]:4713", std::nullopt},
        {"{0123456789abcdef}tcp:host", std::nullopt},
        {"speakers.local", std::nullopt},
        // Nothing that names a file.
        {"", std::nullopt},
        {"unix:", std::nullopt},
        {"/", std::nullopt},
        {"unix:/run/pulse/", std::nullopt},
        {"{unclosed unix:/run/pulse/native", std::nullopt},
        {"unix:relative/native", std::nullopt},
    };
    for (const AddressCase& c : cases) EXPECT_EQ(serverSocketPath(c.address), c.socket) << '"' << c.address << '"';
}

}  // namespace
}  // namespace brandolis::host::testing
