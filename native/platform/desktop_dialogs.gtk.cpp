// The file and folder choosers the page opens, as the desktop's own dialogs.
#include "native/platform/desktop_shell.gtk.hpp"

#include <memory>

namespace velmora::platform::gtk {

// Shows a native file or folder chooser and returns without waiting for the user; the choice
// reaches the caller later through done. The state needed for that answer lives in a heap record,
// handed to the response handler as its signal data. Without a window, done gets the error before
// this method returns.
void GtkWindowControl::open_dialog(const DialogOptions& options, std::function<void(Result<json>)> done) {
    if (!shell_.window()) {
        done(std::unexpected(no_window().error()));
        return;
    }
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        options.title ? options.title->c_str() : (options.directory ? "Select folder" : "Select file"), shell_.window(),
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(files, options.multiple);
    if (options.default_path) gtk_file_chooser_set_current_folder(files, options.default_path->c_str());
    for (const auto& filter : options.filters) {
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, filter.name.c_str());
        // Extensions are expected without their dot: "png" becomes the pattern "*.png".
        for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(f, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(files, f);  // takes the filter
    }
    struct Pending {
        bool multiple;
        std::function<void(Result<json>)> done;
    };
    auto* pending = new Pending{options.multiple, std::move(done)};
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                         // Takes the record back, so it is freed when the handler returns, even on
                         // a cancel.
                         std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                         json answer = nullptr;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             // The caller owns both the list and its strings: each name is freed
                             // once copied into the array, and g_slist_free then releases just the
                             // nodes.
                             GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                             json paths = json::array();
                             for (GSList* it = chosen; it; it = it->next) {
                                 paths.push_back(static_cast<char*>(it->data));
                                 g_free(it->data);
                             }
                             g_slist_free(chosen);
                             // With multiple set, one chosen file still gives an array,
                             // ["/a/b.txt"]; without it the answer is the plain string "/a/b.txt".
                             // A cancelled dialog leaves null, which is not an error.
                             if (pending->multiple) answer = paths;
                             else if (!paths.empty()) answer = paths[0];
                         }
                         pending->done(answer);
                         // Drops the reference held since gtk_file_chooser_native_new, which kept
                         // the chooser alive while it was shown.
                         g_object_unref(dialog);
                     }),
                     pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace velmora::platform::gtk
