// SPDX-License-Identifier: MIT
// An album: one child render per input, their stderr gathered, a line as
// each ends.
#include "hosts/cli/album_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <thread>

#include "hosts/cli/output/outputs.h"
#include "hosts/cli/render_command.h"
#include "hosts/common/host_error.h"

extern char** environ;

namespace brandolis::host {

namespace fs = std::filesystem;

namespace {

// How a child render learns its encoder's share of the cores.
constexpr const char* kEncoderThreads = "BRANDOLIS_ENCODER_THREADS";

std::string videoExtensions() {
    std::string list;
    for (const OutputType& type : outputTypes())
        if (type.kind == OutputKind::Video) list += std::string(list.empty() ? "" : ", ") + (type.extension + 1);
    return list;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A signal's number written here by its handler, for the loop's poll.
int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &number, 1);
    errno = saved;
}

struct Child {
    size_t input;  // its index in the album
    pid_t pid;
    int err;           // the read end of its stderr
    std::string said;  // what it wrote there
    std::chrono::steady_clock::time_point started;
};

// What a failed render said last, without our program's name before it.
std::string lastWords(const std::string& said) {
    std::string text = said;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    text = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    const std::string prefix = "brandolis: ";
    if (text.starts_with(prefix)) text = text.substr(prefix.size());
    return text;
}

class Album {
public:
    Album(const RenderOptions& options, std::vector<std::string> outputs, AlbumPlan plan)
        : options_(options), outputs_(std::move(outputs)), plan_(plan) {}

    int run() {
        started_ = std::chrono::steady_clock::now();
        if (pipe2(signalPipe, O_CLOEXEC) != 0) throw HostFailure("render: cannot make a pipe");
        // A signal to this process alone (a kill, a closed terminal) goes on
        // to the renders, which remove their partial files as they end.
        const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
        std::map<int, struct sigaction> previous;
        for (int signal : signals) {
            struct sigaction action {};
            action.sa_handler = onSignal;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, &previous[signal]);
        }
        size_t next = 0;
        int stopping = 0;
        while (next < outputs_.size() || !running_.empty()) {
            while (stopping == 0 && next < outputs_.size() && running_.size() < static_cast<size_t>(plan_.jobs))
                start(next++);
            if (stopping != 0) next = outputs_.size();
            const int signal = waitForOutput();
            if (signal != 0 && stopping == 0) {
                stopping = signal;
                for (const Child& child : running_) kill(child.pid, signal);
            }
        }
        for (int signal : signals) sigaction(signal, &previous[signal], nullptr);
        close(signalPipe[0]);
        close(signalPipe[1]);
        if (stopping != 0) {
            signal(stopping, SIG_DFL);
            raise(stopping);
        }
        std::string total = std::to_string(written_) + " of " + std::to_string(outputs_.size()) + " written in " +
                            seconds(secondsSince(started_));
        if (!failed_.empty()) {
            total += "; failed:";
            for (const std::string& input : failed_) total += " " + input;
        }
        std::fprintf(stderr, "brandolis: %s\n", total.c_str());
        return failed_.empty() ? 0 : 1;
    }

private:
    static std::string seconds(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f s", value);
        return text;
    }

    void start(size_t input) {
        std::vector<std::string> args{"render", options_.inputs[input], "-o", outputs_[input]};
        args.insert(args.end(), options_.shared.begin(), options_.shared.end());
        std::vector<char*> argv{const_cast<char*>("brandolis")};
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::string threads = std::string(kEncoderThreads) + "=" + std::to_string(plan_.encoderThreads);
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; ++e)
            if (!std::string_view(*e).starts_with(std::string(kEncoderThreads) + "=")) envp.push_back(*e);
        if (plan_.encoderThreads > 0) envp.push_back(threads.data());
        envp.push_back(nullptr);

        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) throw HostFailure("render: cannot make a pipe");
        const pid_t pid = fork();
        if (pid < 0) throw HostFailure("render: cannot start a render");
        if (pid == 0) {
            dup2(err[1], STDERR_FILENO);  // the copy keeps no close-on-exec
            execve("/proc/self/exe", argv.data(), envp.data());
            _exit(127);
        }
        close(err[1]);
        running_.push_back(Child{input, pid, err[0], {}, std::chrono::steady_clock::now()});
    }

    // Reads what the renders say until one ends (reported) or a signal
    // comes (returned).
    int waitForOutput() {
        std::vector<pollfd> watched{{signalPipe[0], POLLIN, 0}};
        for (const Child& child : running_) watched.push_back({child.err, POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0) return 0;  // interrupted: look again
        if ((watched[0].revents & POLLIN) != 0) {
            unsigned char number = 0;
            if (read(signalPipe[0], &number, 1) == 1) return number;
        }
        for (size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents == 0) continue;
            Child& child = running_[i - 1];
            char buffer[4096];
            const ssize_t got = read(child.err, buffer, sizeof buffer);
            if (got > 0) {
                child.said.append(buffer, static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            finish(i - 1);
            return 0;  // the list changed under the watch
        }
        return 0;
    }

    // The render's stderr has closed: it has ended, or is about to.
    void finish(size_t index) {
        Child child = running_[index];
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(index));
        close(child.err);
        int status = 0;
        while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {}
        const std::string& input = options_.inputs[child.input];
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ++done_;
        const std::string place = "[" + std::to_string(done_) + "/" + std::to_string(outputs_.size()) + "] ";
        if (ok) {
            // Its warnings (a cut-off file) first, as it said them.
            std::fputs(child.said.c_str(), stderr);
            ++written_;
            std::fprintf(stderr, "brandolis: %s%s -> %s (%s)\n", place.c_str(), input.c_str(),
                         outputs_[child.input].c_str(), seconds(secondsSince(child.started)).c_str());
            return;
        }
        failed_.push_back(input);
        std::string why = lastWords(child.said);
        if (WIFSIGNALED(status))
            why = std::string("ended by ") + strsignal(WTERMSIG(status)) + (why.empty() ? "" : ": " + why);
        if (why.empty()) why = "exit code " + std::to_string(WEXITSTATUS(status));
        std::fprintf(stderr, "brandolis: %s%s failed: %s\n", place.c_str(), input.c_str(), why.c_str());
    }

    const RenderOptions& options_;
    std::vector<std::string> outputs_;
    AlbumPlan plan_;
    std::vector<Child> running_;
    std::vector<std::string> failed_;
    size_t done_ = 0;
    size_t written_ = 0;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace

std::string parseAlbumFormat(std::string_view option, std::string_view text) {
    const std::string extension = text.starts_with('.') ? std::string(text) : "." + std::string(text);
    const OutputType* type = outputTypeOf(extension);
    if (type == nullptr || type->kind != OutputKind::Video)
        throw UsageError(std::string(option) + " " + std::string(text) + ": expected one of " + videoExtensions());
    return extension;
}

AlbumPlan planAlbum(size_t inputs, std::optional<int32_t> jobs, unsigned cores) {
    const auto available = static_cast<int32_t>(std::max(1u, cores));
    const auto songs = static_cast<int32_t>(std::clamp<size_t>(inputs, 1, std::numeric_limits<int32_t>::max()));
    int32_t count = jobs.value_or(0);
    if (!jobs) {
        // As few at a time as still take the same number of rounds, so the
        // last round is as full as the first: 8 songs on 15 cores go 4 and
        // 4 with 3 encoder threads each, not 7 and then one alone on 2.
        const int32_t most = std::max(1, available / 2);
        const int32_t rounds = (songs + most - 1) / most;
        count = (songs + rounds - 1) / rounds;
    }
    count = std::clamp<int32_t>(count, 1, songs);
    return {count, count == 1 ? 0 : std::max(1, available / count)};
}

std::vector<std::string> albumOutputs(const std::vector<std::string>& inputs, const std::string& directory,
                                      const std::string& extension) {
    std::vector<std::string> outputs;
    std::map<std::string, std::string> taken;  // output, input
    for (const std::string& input : inputs) {
        const std::string output =
            (fs::path(directory) / fs::path(input).filename().replace_extension(extension)).string();
        if (const auto [at, fresh] = taken.emplace(output, input); !fresh)
            throw UsageError("render: " + at->second + " and " + input + " would both be written to " + output);
        outputs.push_back(output);
    }
    return outputs;
}

int runAlbum(const RenderOptions& options) {
    const std::string extension = options.format.value_or(".mp4");
    // The options each render takes, checked once here, so that a wrong one
    // is refused before anything starts rather than by every render.
    std::vector<std::string> check = options.shared;
    check.insert(check.end(), {"-o", "album" + extension});
    parseRenderOptions(check);
    const std::vector<std::string> outputs = albumOutputs(options.inputs, options.output, extension);
    std::error_code error;
    fs::create_directories(options.output, error);
    if (!fs::is_directory(options.output, error))
        throw UsageError("render: cannot make the directory " + options.output);
    const AlbumPlan plan = planAlbum(options.inputs.size(), options.jobs, std::thread::hardware_concurrency());
    return Album(options, outputs, plan).run();
}

}  // namespace brandolis::host
