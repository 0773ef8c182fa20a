// SPDX-License-Identifier: MIT
// `GST_DEBUG=brandolis:6` shows what the element decided: its category is
// there and says what a pipeline's developer looks for.
#include <mutex>

#include "gst_test_support.h"
#include "test_audio.h"

namespace brandolis::gst::testing {
namespace {

// Runs one pipeline with GStreamer's debug log redirected into memory, then searches the stored
// text for what the element should have reported. The log function may be called from several
// streaming threads at once, so the mutex guards the shared list. Debug settings are process-wide,
// so the test sets them before building the pipeline and puts them back before searching.
struct Heard {
    std::mutex lock;
    std::vector<std::string> messages;
};

void listen(GstDebugCategory* category, GstDebugLevel, const gchar*, const gchar*, gint, GObject*,
            GstDebugMessage* message, gpointer data) {
    // The log function receives messages from other categories too, so those are dropped here
    // before taking the lock.
    if (std::string(gst_debug_category_get_name(category)) != "brandolis") return;
    auto* heard = static_cast<Heard*>(data);
    const std::lock_guard<std::mutex> guard(heard->lock);
    heard->messages.emplace_back(gst_debug_message_get(message));
}

TEST(DebugCategory, TellsWhatTheElementDecided) {
    ScratchDirectory scratch;
    const std::string settings = scratch / "blue.ini";
    host::testing::writeFile(settings, "[Brandolis]\nRed(0-255)=40\nGreen(0-255)=120\nBlue(0-255)=255\n");
    const std::string audio = writeSignal(scratch, "song.wav", 44100, 2, 44100 / 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    Heard heard;
    const gboolean wasActive = gst_debug_is_active();
    gst_debug_set_active(TRUE);
    // Without the default logger, the messages go to the listener and are not printed as well.
    gst_debug_remove_log_function(gst_debug_log_default);
    gst_debug_add_log_function(listen, &heard, nullptr);
    gst_debug_set_threshold_for_name("brandolis", GST_LEVEL_LOG);
    {
        // The inner scope destroys the pipeline while the listener is still attached, so messages
        // logged during teardown are stored too.
        Pipeline pipeline(fileToElement(audio, picture(64, 48, 25), "settings=\"" + settings + "\""));
        EXPECT_TRUE(pipeline.run()) << joined(pipeline.errors);
    }
    gst_debug_unset_threshold_for_name("brandolis");
    // The listener holds a pointer to a local variable, so it must be removed before the test
    // returns.
    gst_debug_remove_log_function(listen);
    gst_debug_add_log_function(gst_debug_log_default, nullptr, nullptr);
    gst_debug_set_active(wasActive);

    bool listed = false;
    for (GSList* at = gst_debug_get_all_categories(); at != nullptr; at = at->next)
        listed =
            listed || std::string(gst_debug_category_get_name(static_cast<GstDebugCategory*>(at->data))) == "brandolis";
    EXPECT_TRUE(listed);
    const std::string all = joined(heard.messages);
    // Each text is matched as a substring, so " frames drawn" is found whatever count stands
    // before it.
    for (const std::string& said :
         {std::string("module ") + BRANDOLIS_PLUGIN_PATH + " loaded", std::string("audio: F32LE, 44100 Hz, 2 channels"),
          std::string("drawing 64x48 at 25/1"), "settings loaded from " + settings,
          std::string("frames count from 0:00:00.000000000"), std::string(" frames drawn")})
        EXPECT_NE(all.find(said), std::string::npos) << "no message saying " << said << " in\n" << all;
}

}  // namespace
}  // namespace brandolis::gst::testing
