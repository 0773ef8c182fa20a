// SPDX-License-Identifier: MIT
// Built into the element's tests under ThreadSanitizer only. GLib's mutexes
// wait on futexes, which the sanitizer cannot see, so an object lock taken in
// GStreamer or in the element would order nothing and every access under it
// would look like a race. GStreamer's reference counts are atomics in code
// the sanitizer does not see either: a buffer or an event dropped for the
// last time on one thread would seem freed under a reader on another. These
// wrappers stand in for GLib's and GStreamer's own and tell the sanitizer
// what each lock, unlock, wait, reference dropped or handed on, and free
// means. They replace calls made from outside each library (ours, and one
// library's into another); GStreamer's calls to itself bypass them, which is
// why the free is modelled where the memory goes back to GLib.
#include <dlfcn.h>
#include <glib.h>
#include <gst/gst.h>
#include <sanitizer/tsan_interface.h>

namespace {

template <typename Function>
Function glibs(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void g_mutex_lock(GMutex* mutex) {
    static const auto lock = glibs<void (*)(GMutex*)>("g_mutex_lock");
    lock(mutex);
    __tsan_acquire(mutex);
}

gboolean g_mutex_trylock(GMutex* mutex) {
    static const auto trylock = glibs<gboolean (*)(GMutex*)>("g_mutex_trylock");
    const gboolean locked = trylock(mutex);
    if (locked) __tsan_acquire(mutex);
    return locked;
}

void g_mutex_unlock(GMutex* mutex) {
    static const auto unlock = glibs<void (*)(GMutex*)>("g_mutex_unlock");
    __tsan_release(mutex);
    unlock(mutex);
}

void g_cond_wait(GCond* cond, GMutex* mutex) {
    static const auto wait = glibs<void (*)(GCond*, GMutex*)>("g_cond_wait");
    __tsan_release(mutex);
    wait(cond, mutex);
    __tsan_acquire(mutex);
}

gboolean g_cond_wait_until(GCond* cond, GMutex* mutex, gint64 endTime) {
    static const auto wait = glibs<gboolean (*)(GCond*, GMutex*, gint64)>("g_cond_wait_until");
    __tsan_release(mutex);
    const gboolean signalled = wait(cond, mutex, endTime);
    __tsan_acquire(mutex);
    return signalled;
}

// A reference count drop is an atomic read-modify-write: whoever drops a
// reference has finished with the object before any later drop, and the
// last one frees it after all of them.
void gst_mini_object_unref(GstMiniObject* object) {
    static const auto unref = glibs<void (*)(GstMiniObject*)>("gst_mini_object_unref");
    __tsan_release(object);
    __tsan_acquire(object);
    unref(object);
}

namespace {

// The object a replace or take drops its reference to, read as those
// functions read it.
void dropping(GstMiniObject** at, GstMiniObject* incoming) {
    GstMiniObject* old = __atomic_load_n(at, __ATOMIC_ACQUIRE);
    if (old == nullptr || old == incoming) return;
    __tsan_release(old);
    __tsan_acquire(old);
}

}  // namespace

gboolean gst_mini_object_replace(GstMiniObject** olddata, GstMiniObject* newdata) {
    static const auto replace = glibs<gboolean (*)(GstMiniObject**, GstMiniObject*)>("gst_mini_object_replace");
    dropping(olddata, newdata);
    return replace(olddata, newdata);
}

gboolean gst_mini_object_take(GstMiniObject** olddata, GstMiniObject* newdata) {
    static const auto take = glibs<gboolean (*)(GstMiniObject**, GstMiniObject*)>("gst_mini_object_take");
    dropping(olddata, newdata);
    return take(olddata, newdata);
}

// A buffer or event pushed on is the pusher's reference handed over: as far
// as the pusher goes, it is dropped there. Where GStreamer then drops it,
// inside itself, the sanitizer sees nothing, so the hand-over is the release.
GstFlowReturn gst_pad_push(GstPad* pad, GstBuffer* buffer) {
    static const auto push = glibs<GstFlowReturn (*)(GstPad*, GstBuffer*)>("gst_pad_push");
    __tsan_release(buffer);
    return push(pad, buffer);
}

gboolean gst_pad_push_event(GstPad* pad, GstEvent* event) {
    static const auto push = glibs<gboolean (*)(GstPad*, GstEvent*)>("gst_pad_push_event");
    __tsan_release(event);
    return push(pad, event);
}

gboolean gst_pad_event_default(GstPad* pad, GstObject* parent, GstEvent* event) {
    static const auto forward = glibs<gboolean (*)(GstPad*, GstObject*, GstEvent*)>("gst_pad_event_default");
    __tsan_release(event);
    return forward(pad, parent, event);
}

// Mini objects, memory blocks and caps go back to GLib's slice allocator,
// which every library calls from outside: the free comes after every release
// made on the block, whichever drop was the last.
void g_slice_free1(gsize size, gpointer block) {
    static const auto release = glibs<void (*)(gsize, gpointer)>("g_slice_free1");
    __tsan_acquire(block);
    release(size, block);
}

}  // extern "C"
