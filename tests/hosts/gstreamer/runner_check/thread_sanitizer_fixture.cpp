// SPDX-License-Identifier: MIT
// What the ThreadSanitizer runner's own check runs, built with the sanitizer
// and the GLib and GStreamer wrappers: a plain data race, which the runner
// must report; and an event read on one thread and freed on another, ordered
// only by GStreamer's reference count, which it must not.
//   thread_sanitizer_fixture race | freed-by-replace | freed-by-push
#include <gst/gst.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int shared = 0;

// Two threads write one integer with nothing between them.
void race() {
    std::thread other([] { shared = 1; });
    shared = 2;
    other.join();
    std::printf("the integer ended at %d\n", shared);
}

// This thread reads an event and pushes it on, where GStreamer drops it
// inside itself; the other, which holds the last reference, waits until its
// reference is the only one, as a queue or a parser learns it through
// GStreamer, and drops it, by a replace or by pushing it on in its turn. The
// free is ordered after the read by the count alone.
void freedElsewhere(bool byReplace) {
    GstEvent* event = gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, gst_structure_new_empty("fixture"));
    GstEvent* kept = gst_event_ref(event);
    GstPad* theirs = gst_pad_new("theirs", GST_PAD_SRC);
    std::thread other([&] {
        while (g_atomic_int_get(&GST_MINI_OBJECT_REFCOUNT(kept)) > 1) std::this_thread::yield();
        if (byReplace)
            gst_event_replace(&kept, nullptr);
        else
            gst_pad_push_event(theirs, kept);
    });
    GstPad* ours = gst_pad_new("ours", GST_PAD_SRC);
    std::printf("pushing a %s event\n", GST_EVENT_TYPE_NAME(event));
    gst_pad_push_event(ours, event);
    other.join();
    gst_object_unref(ours);
    gst_object_unref(theirs);
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "race") == 0)
        race();
    else if (std::strcmp(mode, "freed-by-replace") == 0)
        freedElsewhere(true);
    else if (std::strcmp(mode, "freed-by-push") == 0)
        freedElsewhere(false);
    else
        return 2;
    return 0;
}
