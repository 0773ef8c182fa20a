// SPDX-License-Identifier: MIT
// Built into the element's tests under ThreadSanitizer only. GLib's mutexes
// wait on futexes, which the sanitizer cannot see, so an object lock taken in
// GStreamer or in the element would order nothing and every access under it
// would look like a race; and a buffer's last reference, dropped with an
// atomic the sanitizer cannot see either, would seem to free it under a
// reader on another thread. These wrappers stand in for GLib's and
// GStreamer's own and tell the sanitizer what each lock, unlock, wait and
// unref means.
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

// Whoever drops a reference has finished with the object; whoever drops the
// last one frees it after all of them.
void gst_mini_object_unref(GstMiniObject* object) {
    static const auto unref = glibs<void (*)(GstMiniObject*)>("gst_mini_object_unref");
    __tsan_release(object);
    __tsan_acquire(object);
    unref(object);
}

}  // extern "C"
