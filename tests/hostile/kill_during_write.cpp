// SPDX-License-Identifier: MIT
// Kills a host at a random moment while loadSettings writes the settings file
// back, again and again, and checks the file after every kill: it must always
// be a whole version of itself, the original or one with some of the three
// corrections made in order, never truncated or mixed.
//
//   kill_during_write PLUGIN [TRIALS] [SEED]
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <brandolis/brandolis.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Removes everything in dir but `keep`; returns how many it removed.
int removeOthers(const std::string& dir, const std::string& keep) {
    int removed = 0;
    DIR* d = opendir(dir.c_str());
    while (const dirent* e = d ? readdir(d) : nullptr) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == keep) continue;
        removed += std::remove((dir + "/" + name).c_str()) == 0;
    }
    if (d) closedir(d);
    return removed;
}

// The file with its first `fixed` keys (red, green, blue) corrected to 0. The
// filler makes each write-back take long enough for kills to land inside it.
std::string version(int fixed) {
    std::string text = "; colours for the fire\n[Brandolis]\n";
    const char* keys[] = {"Red(0-255)", "Green(0-255)", "Blue(0-255)"};
    for (int k = 0; k < 3; ++k) text += std::string(keys[k]) + "=" + (k < fixed ? "0" : "300") + "\n";
    for (int line = 0; line < 8192; ++line) text += "; " + std::string(120, char('a' + line % 26)) + "\n";
    return text;
}

// Starts a host process that loads the settings and ends.
pid_t startLoad(const ModuleRecord* m, const std::string& file) {
    const pid_t child = fork();
    if (child == 0) {
        m->loadSettings(file.c_str());
        _exit(0);
    }
    return child;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLUGIN [TRIALS] [SEED]\n", argv[0]);
        return 2;
    }
    const int trials = argc > 2 ? std::atoi(argv[2]) : 200;
    const unsigned seed = argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : unsigned(time(nullptr));
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto query =
        handle ? reinterpret_cast<BrandolisQueryModule>(dlsym(handle, BRANDOLIS_QUERY_MODULE_SYMBOL)) : nullptr;
    if (query == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    const ModuleRecord* m = query();

    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/brandolis-kill-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) return 2;
    const std::string file = dir + "/settings.ini";
    const std::string versions[4] = {version(0), version(1), version(2), version(3)};

    // How long an undisturbed load takes, so that kills spread over all of it.
    Clock::duration shortest = Clock::duration::max();
    for (int i = 0; i < 5; ++i) {
        writeFile(file, versions[0]);
        const auto start = Clock::now();
        int status = 0;
        waitpid(startLoad(m, file), &status, 0);
        shortest = std::min(shortest, Clock::now() - start);
        if (readFile(file) != versions[3]) {
            std::fprintf(stderr, "an undisturbed load did not correct the file\n");
            return 1;
        }
    }
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(shortest);

    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, long(window.count()));
    int states[4] = {}, broken = 0, finished = 0, leftovers = 0;
    for (int trial = 0; trial < trials; ++trial) {
        writeFile(file, versions[0]);
        const long wait = delay(random);
        const pid_t child = startLoad(m, file);
        const timespec pause{wait / 1000000, (wait % 1000000) * 1000};
        nanosleep(&pause, nullptr);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        finished += WIFEXITED(status);

        const std::string now = readFile(file);
        int state = -1;
        for (int s = 0; s < 4; ++s) state = now == versions[s] ? s : state;
        if (state < 0) {
            ++broken;
            std::fprintf(stderr, "trial %d (kill after %ld us): the file is no whole version (%zu bytes)\n", trial,
                         wait, now.size());
        } else {
            ++states[state];
        }
        leftovers += removeOthers(dir, "settings.ini");
    }
    removeOthers(dir, "");
    rmdir(dir.c_str());

    std::printf(
        "%d kills at random moments within %lld us (seed %u): the file was the original %d times, "
        "with 1, 2 and 3 corrections %d, %d and %d times, broken %d times; %d loads ended before "
        "their kill; %d temporary files were left by killed writes\n",
        trials, (long long)window.count(), seed, states[0], states[1], states[2], states[3], broken, finished,
        leftovers);
    return broken == 0 ? 0 : 1;
}
