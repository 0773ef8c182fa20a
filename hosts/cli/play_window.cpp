// SPDX-License-Identifier: MIT
// The live window's pixels: renderer choice, the texture, drawing and showing.
#include "hosts/cli/play_window.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "hosts/common/area_scale.h"
#include "hosts/common/host_error.h"
#include "hosts/common/smooth_scale.h"

namespace brandolis::host {

namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER

// The GL renderer string of the context SDL's OpenGL renderer made current.
std::string glRendererOf() {
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return "";
    const unsigned char* text = getString(kGlRenderer);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

RendererPtr makeRenderer(SDL_Window* window, Uint32 flags) {
    RendererPtr renderer(SDL_CreateRenderer(window, -1, flags | SDL_RENDERER_PRESENTVSYNC));
    if (!renderer) renderer.reset(SDL_CreateRenderer(window, -1, flags));
    return renderer;
}

std::string rendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr ? info.name : "";
}

// Copies rows between two pixel areas of the same size and their own pitches.
void copyArea(const uint32_t* from, int32_t fromPitch, uint32_t* to, int32_t toPitch, int32_t width, int32_t height) {
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(to + static_cast<std::ptrdiff_t>(row) * toPitch,
                    from + static_cast<std::ptrdiff_t>(row) * fromPitch, static_cast<size_t>(width) * sizeof(uint32_t));
}

}  // namespace

bool isSoftwareGl(const std::string& glRenderer) {
    std::string lowered = glRenderer;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (lowered.find(software) != std::string::npos) return true;
    return false;
}

// SDL falls back to a video driver without a screen when it finds no display;
// a window there is never seen, so that is an error unless asked for.
void requireDisplay() {
    const std::string current = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((current != "offscreen" && current != "dummy") || (asked != nullptr && std::strstr(asked, current.c_str())))
        return;
    const std::string found = "(SDL found only its \"" + current + "\" video driver)";
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string named;
    if (wayland != nullptr && *wayland != '\0') named += std::string("WAYLAND_DISPLAY=") + wayland;
    if (x11 != nullptr && *x11 != '\0') named += (named.empty() ? "" : " and ") + std::string("DISPLAY=") + x11;
    if (!named.empty())
        throw HostFailure("no display to open a window on: " + named + " does not answer " + found +
                          "; is that desktop session running, and may this user connect to it?");
    throw HostFailure("no display to open a window on " + found +
                      "; run play in a desktop session, or set DISPLAY or WAYLAND_DISPLAY");
}

// Whether SDL's first choice of renderer is OpenGL drawn by Mesa on the CPU,
// asked of a hidden window of its own: a window that once had a GL context
// keeps Mesa's threads busy whatever renders into it afterwards.
bool firstChoiceIsSoftwareGl() {
    WindowPtr probe(SDL_CreateWindow("Brandolis", 0, 0, 1, 1, SDL_WINDOW_HIDDEN));
    if (!probe) return false;
    RendererPtr renderer(SDL_CreateRenderer(probe.get(), -1, 0));
    return renderer && rendererName(renderer.get()).starts_with("opengl") && isSoftwareGl(glRendererOf());
}

PlayView openPlayView(AreaSize size, bool fullscreen) {
    PlayView view;
    // Mesa's GL on the CPU costs several times what SDL's own software
    // renderer does for this picture: a stretched texture, nothing else.
    const char* asked = std::getenv("SDL_RENDER_DRIVER");
    const bool software = (asked == nullptr || *asked == '\0') && firstChoiceIsSoftwareGl();
    Uint32 windowFlags = SDL_WINDOW_RESIZABLE;
    if (fullscreen) windowFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    view.window.reset(SDL_CreateWindow("Brandolis", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                       size.height, windowFlags));
    if (!view.window) throw HostFailure(std::string("cannot open a window: ") + SDL_GetError());
    // SDL's software renderer draws into the window's surface, which SDL
    // would otherwise back with a texture of its first-choice renderer: GL
    // on llvmpipe again. The window system's own framebuffer it must be.
    // (The environment's SDL_FRAMEBUFFER_ACCELERATION still wins over this.)
    if (software || (asked != nullptr && std::string(asked) == "software"))
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (software) view.renderer = makeRenderer(view.window.get(), SDL_RENDERER_SOFTWARE);
    if (!view.renderer) view.renderer = makeRenderer(view.window.get(), 0);
    if (!view.renderer) throw HostFailure(std::string("cannot draw into the window: ") + SDL_GetError());
    view.rendererName = rendererName(view.renderer.get());
    return view;
}

int32_t displayRefresh(const PlayView& view) {
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(view.window.get(), &mode) != 0) return 0;
    return mode.refresh_rate;
}

AreaSize drawableSize(const PlayView& view) {
    if ((SDL_GetWindowFlags(view.window.get()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) return {0, 0};
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(view.renderer.get(), &width, &height);
    if (width < 1 || height < 1) return {0, 0};
    return {width, height};
}

void fitArea(PlayView& view, AreaSize output, std::optional<int32_t> scale) {
    if (view.texture && output.width == view.output.width && output.height == view.output.height) return;
    view.output = output;
    view.area = moduleArea(output, scale ? *scale : automaticScale(output));
    // The texture has the window's pixels: the module's area is enlarged by the
    // hosts' own smooth upscale, the same pixels render and the element make,
    // whatever the renderer's filtering would be.
    view.texture.reset(SDL_CreateTexture(view.renderer.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                         output.width, output.height));
    if (!view.texture) throw HostFailure(std::string("cannot make a texture: ") + SDL_GetError());
    view.lastPicture.assign(static_cast<size_t>(view.area.width) * view.area.height, 0);
}

void drawModuleFrame(PlayView& view, const LoadedModule& module, FrameData& frameData) {
    void* locked = nullptr;
    int pitchBytes = 0;
    if (SDL_LockTexture(view.texture.get(), nullptr, &locked, &pitchBytes) != 0)
        throw HostFailure(std::string("cannot lock the texture: ") + SDL_GetError());
    auto* pixels = static_cast<uint32_t*>(locked);
    const int32_t pitch = pitchBytes / static_cast<int32_t>(sizeof(uint32_t));
    const auto [width, height] = view.area;
    module.record->drawFrame(view.lastPicture.data(), width, height, width, frameData.data());
    if (view.output.width == width && view.output.height == height)
        copyArea(view.lastPicture.data(), width, pixels, pitch, width, height);
    else
        scaleSmoothly(view.lastPicture.data(), width, height, width, pixels, view.output.width, view.output.height,
                      pitch);
    SDL_UnlockTexture(view.texture.get());
}

void presentView(PlayView& view) {
    SDL_RenderClear(view.renderer.get());
    if (view.texture) SDL_RenderCopy(view.renderer.get(), view.texture.get(), nullptr, nullptr);
    SDL_RenderPresent(view.renderer.get());
}

void toggleFullscreen(PlayView& view) {
    const bool full = (SDL_GetWindowFlags(view.window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(view.window.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace brandolis::host
