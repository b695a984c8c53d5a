// The graphics driver, loaded early on a thread of its own, and the web
// view's painting where it draws in software.
#include "native/platform/desktop_shell.gtk.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

namespace velmora::platform {
namespace {

// Whether the driver load_graphics_driver_early loaded draws in software; set
// by its thread.
std::shared_future<bool>& software_driver() {
    static std::shared_future<bool> found;
    return found;
}

// The display's device is Mesa's software rasteriser (llvmpipe, softpipe).
bool draws_in_software(EGLDisplay display) {
    auto query_display = reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(eglGetProcAddress("eglQueryDisplayAttribEXT"));
    auto query_device = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    EGLAttrib device = 0;
    if (!query_display || !query_device || !query_display(display, EGL_DEVICE_EXT, &device) || !device) return false;
    const char* extensions = query_device(reinterpret_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS);
    if (!extensions) return false;
    for (std::string_view rest = extensions; !rest.empty();) {
        const size_t blank = rest.find(' ');
        if (rest.substr(0, blank) == "EGL_MESA_device_software") return true;
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    return false;
}

}  // namespace

namespace gtk {

// The web view paints its page's tiles with Skia on the GPU, through GL. On a
// driver that draws in software that is CPU work all the same, behind a
// shader compiler: LLVM compiles Skia's shaders at every start, on the
// painting threads, and each of them keeps a GL context and GPU caches.
// Skia's own CPU painting draws the same page without either. Measured under
// llvmpipe: the first frame's painting took 130 ms instead of 500 to 1,300,
// and the window at rest held about 90 MiB less. A user's own choice of
// painting is left as it is.
void paint_on_the_cpu_where_the_gpu_is_software() {
    const std::shared_future<bool>& found = software_driver();
    if (!found.valid() || found.wait_for(std::chrono::seconds(2)) != std::future_status::ready || !found.get()) return;
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

}  // namespace gtk

void load_graphics_driver_early() {
    // The web view opens an EGL display on the main thread before it starts
    // its web process, and loading the driver for it is most of that: with
    // the software renderer, all of LLVM. A display of our own, opened while
    // GTK starts, loads the same driver on another core, and the view's
    // display then finds it in place. GTK's own module loading waits on the
    // same loader lock meanwhile, so only part of the driver's time leaves
    // the window's path (20 to 30 ms of some 150 with the software renderer).
    // The display stays open: closing it could unload the driver again.
    auto found = std::make_shared<std::promise<bool>>();
    software_driver() = found->get_future().share();
    try {
        std::thread([found] {
            bool software = false;
            const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
            if (client && std::strstr(client, "EGL_MESA_platform_surfaceless")) {
                EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
                if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) software = draws_in_software(display);
            }
            found->set_value(software);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the view loads the driver itself, as before.
        found->set_value(false);
    }
}

}  // namespace velmora::platform
