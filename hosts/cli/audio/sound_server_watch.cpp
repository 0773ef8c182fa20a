// SPDX-License-Identifier: MIT
// The server followed through libpulse's threaded main loop: a subscription to
// changes of the server, its sinks and its sources, each change answered by a
// fresh look at the default output and the sources; while the server is
// gone, a timer and the folder of its socket tell when to try again.
#include "hosts/cli/audio/sound_server_watch.h"

#include <pulse/pulseaudio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <mutex>

namespace brandolis::host {

namespace {
constexpr pa_usec_t kRetryInterval = 500 * PA_USEC_PER_MSEC;
// A server makes its socket and then listens on it: an attempt that falls
// between the two is made once more, soon.
constexpr pa_usec_t kRetryAfterSocket = 50 * PA_USEC_PER_MSEC;
}  // namespace

struct ServerWatch {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* retry = nullptr;

    // The socket of the server last connected to, and a watch on its folder,
    // so that a server coming back is heard from as its socket appears.
    std::string socketPath;
    int folderEvents = -1;  // the inotify descriptor
    int folderWatch = -1;
    pa_io_event* folderEvent = nullptr;
    bool socketJustAppeared = false;

    // Built up by the main loop's thread, then published whole.
    std::string defaultSink;
    ServerState pending;
    bool refreshing = false;
    bool refreshAgain = false;

    mutable std::mutex mutex;
    ServerState published;
    std::atomic<uint64_t> generation{0};

    void publish() {
        {
            std::lock_guard lock(mutex);
            published = pending;
        }
        generation.fetch_add(1);
    }
};

namespace {

void connect(ServerWatch& watch);
void refresh(ServerWatch& watch);

void onSource(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto& watch = *static_cast<ServerWatch*>(user);
    if (eol == 0 && info != nullptr) {
        const std::string description = info->description ? info->description : info->name;
        watch.pending.sources.push_back({info->name, description});
        if (info->monitor_of_sink != PA_INVALID_INDEX && info->monitor_of_sink_name != nullptr &&
            watch.defaultSink == info->monitor_of_sink_name)
            watch.pending.defaultMonitor = description;
        return;
    }
    // The list is complete (or failed, when the server went away meanwhile).
    watch.refreshing = false;
    if (eol > 0) watch.publish();
    if (watch.refreshAgain) refresh(watch);
}

void onServer(pa_context* context, const pa_server_info* info, void* user) {
    auto& watch = *static_cast<ServerWatch*>(user);
    watch.defaultSink = info != nullptr && info->default_sink_name != nullptr ? info->default_sink_name : "";
    watch.pending.sources.clear();
    watch.pending.defaultMonitor.reset();
    if (pa_operation* op = pa_context_get_source_info_list(context, onSource, &watch)) {
        pa_operation_unref(op);
    } else {
        watch.refreshing = false;
    }
}

// One look at a time; changes during a look ask for another after it.
void refresh(ServerWatch& watch) {
    if (watch.refreshing) {
        watch.refreshAgain = true;
        return;
    }
    watch.refreshAgain = false;
    if (pa_operation* op = pa_context_get_server_info(watch.context, onServer, &watch)) {
        watch.refreshing = true;
        pa_operation_unref(op);
    }
}

void onChange(pa_context*, pa_subscription_event_type_t, uint32_t, void* user) {
    refresh(*static_cast<ServerWatch*>(user));
}

void onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* user) {
    auto& watch = *static_cast<ServerWatch*>(user);
    api->time_free(event);
    watch.retry = nullptr;
    connect(watch);
}

void retryLater(ServerWatch& watch, pa_usec_t interval) {
    if (watch.retry != nullptr) return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(watch.loop);
    struct timeval when;
    pa_timeval_add(pa_gettimeofday(&when), interval);
    watch.retry = api->time_new(api, &when, onRetry, &watch);
}

// Something was made in the socket's folder: when it is the socket and the
// watch is waiting to try again, it tries now.
void onFolderEvent(pa_mainloop_api* api, pa_io_event*, int fd, pa_io_event_flags_t, void* user) {
    auto& watch = *static_cast<ServerWatch*>(user);
    const std::string name = watch.socketPath.substr(watch.socketPath.rfind('/') + 1);
    bool appeared = false;
    alignas(inotify_event) char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && name == event->name) appeared = true;
            if ((event->mask & IN_IGNORED) != 0 && event->wd == watch.folderWatch) watch.folderWatch = -1;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (!appeared || watch.retry == nullptr) return;
    api->time_free(watch.retry);
    watch.retry = nullptr;
    watch.socketJustAppeared = true;
    connect(watch);
}

// Watches the folder of the socket the context is connected through, when
// it is a local one; the timer alone covers a server over the network, or a
// folder that cannot be watched (or that is removed later).
void followSocket(ServerWatch& watch, pa_context* context) {
    const char* address = pa_context_get_server(context);
    if (address == nullptr) return;
    const std::optional<std::string> path = serverSocketPath(address);
    if (!path || (*path == watch.socketPath && watch.folderWatch >= 0)) return;
    if (watch.folderEvents < 0) {
        watch.folderEvents = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch.folderEvents < 0) return;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(watch.loop);
        watch.folderEvent = api->io_new(api, watch.folderEvents, PA_IO_EVENT_INPUT, onFolderEvent, &watch);
    }
    if (watch.folderWatch >= 0) inotify_rm_watch(watch.folderEvents, watch.folderWatch);
    watch.socketPath = *path;
    const size_t slash = path->rfind('/');
    const std::string folder = slash == 0 ? "/" : path->substr(0, slash);
    watch.folderWatch = inotify_add_watch(watch.folderEvents, folder.c_str(), IN_CREATE | IN_MOVED_TO);
}

void onState(pa_context* context, void* user) {
    auto& watch = *static_cast<ServerWatch*>(user);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            watch.pending.connected = true;
            ++watch.pending.connections;
            watch.socketJustAppeared = false;
            watch.publish();
            followSocket(watch, context);
            pa_context_set_subscribe_callback(context, onChange, &watch);
            const auto mask = static_cast<pa_subscription_mask_t>(
                PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE);
            if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr)) pa_operation_unref(op);
            refresh(watch);
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            if (watch.pending.connected || !watch.pending.sources.empty()) {
                watch.pending.connected = false;
                watch.pending.sources.clear();
                watch.pending.defaultMonitor.reset();
                watch.publish();
            }
            watch.refreshing = false;
            watch.refreshAgain = false;
            retryLater(watch, watch.socketJustAppeared ? kRetryAfterSocket : kRetryInterval);
            watch.socketJustAppeared = false;
            break;
        default: break;
    }
}

// A context is used once: each attempt makes a new one. The old one is let
// go here rather than in its own state callback.
void connect(ServerWatch& watch) {
    if (watch.context != nullptr) {
        pa_context_set_state_callback(watch.context, nullptr, nullptr);
        pa_context_set_subscribe_callback(watch.context, nullptr, nullptr);
        pa_context_disconnect(watch.context);
        pa_context_unref(watch.context);
    }
    watch.context = pa_context_new(pa_threaded_mainloop_get_api(watch.loop), "Brandolis");
    if (watch.context == nullptr) return;
    pa_context_set_state_callback(watch.context, onState, &watch);
    // A failure here comes back through the state callback too, or not at all
    // when the call itself refuses: then the timer tries again.
    if (pa_context_connect(watch.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        retryLater(watch, kRetryInterval);
}

}  // namespace

void ServerWatchDeleter::operator()(ServerWatch* watch) const {
    pa_threaded_mainloop_lock(watch->loop);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(watch->loop);
    if (watch->retry != nullptr) api->time_free(watch->retry);
    if (watch->folderEvent != nullptr) api->io_free(watch->folderEvent);
    if (watch->folderEvents >= 0) close(watch->folderEvents);
    if (watch->context != nullptr) {
        pa_context_set_state_callback(watch->context, nullptr, nullptr);
        pa_context_set_subscribe_callback(watch->context, nullptr, nullptr);
        pa_context_disconnect(watch->context);
        pa_context_unref(watch->context);
    }
    pa_threaded_mainloop_unlock(watch->loop);
    pa_threaded_mainloop_stop(watch->loop);
    pa_threaded_mainloop_free(watch->loop);
    delete watch;
}

ServerWatchPtr startServerWatch() {
    auto* watch = new ServerWatch;
    watch->loop = pa_threaded_mainloop_new();
    if (watch->loop == nullptr || pa_threaded_mainloop_start(watch->loop) < 0) {
        if (watch->loop != nullptr) pa_threaded_mainloop_free(watch->loop);
        delete watch;
        return nullptr;
    }
    pa_threaded_mainloop_lock(watch->loop);
    connect(*watch);
    pa_threaded_mainloop_unlock(watch->loop);
    return ServerWatchPtr(watch);
}

uint64_t serverGeneration(const ServerWatch& watch) { return watch.generation.load(); }

std::optional<std::string> serverSocketPath(const std::string& address) {
    std::string rest = address;
    if (!rest.empty() && rest.front() == '{') {
        const size_t end = rest.find('}');
        if (end == std::string::npos) return std::nullopt;
        rest.erase(0, end + 1);
    }
    if (rest.starts_with("unix:")) rest.erase(0, 5);
    // A local socket is named by its absolute path; anything else is a host.
    if (rest.size() < 2 || rest.front() != '/' || rest.back() == '/') return std::nullopt;
    return rest;
}

ServerState serverState(const ServerWatch& watch) {
    std::lock_guard lock(watch.mutex);
    return watch.published;
}

}  // namespace brandolis::host
