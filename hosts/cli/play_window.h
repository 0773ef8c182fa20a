// SPDX-License-Identifier: MIT
// The live window: SDL's window and renderer (SDL's own software renderer in
// place of an OpenGL one that Mesa draws on the CPU), a streaming texture of
// the window's size, and the module's area, enlarged into it smoothly.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/cli/arguments.h"
#include "hosts/common/frame_data.h"
#include "hosts/common/module_loader.h"

namespace brandolis::host {

template <typename T, void (*Destroy)(T*)>
struct SdlDeleter {
    void operator()(T* object) const { Destroy(object); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter<SDL_Window, SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_Renderer, SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_Texture, SDL_DestroyTexture>>;

struct PlayView {
    WindowPtr window;
    RendererPtr renderer;
    std::string rendererName;  // SDL's name for the renderer in use
    TexturePtr texture;
    AreaSize output{0, 0};  // the window's pixels, as the texture was made for
    AreaSize area{0, 0};    // the module's
    // The module's area, which it draws into: a streaming texture's lock
    // promises nothing about what the pixels hold, but after a pause (the
    // space key, a window drag) the module takes the area back as its fire.
    std::vector<uint32_t> lastPicture;
};

// Whether an OpenGL renderer string names one of Mesa's renderers on the CPU
// (llvmpipe, softpipe, swrast).
bool isSoftwareGl(const std::string& glRenderer);

// SDL must say there is a display: a HostFailure that tells a missing display
// from one that does not answer.
void requireDisplay();

// The window and its renderer: vsync where it is offered, and SDL's software
// renderer when SDL's choice is OpenGL drawn on the CPU, unless
// SDL_RENDER_DRIVER names a renderer.
PlayView openPlayView(AreaSize size, bool fullscreen);

// The refresh rate of the window's display; 0 when unknown.
int32_t displayRefresh(const PlayView& view);

// The window's size in pixels now; {0, 0} while there is nothing to draw
// into (minimised, hidden).
AreaSize drawableSize(const PlayView& view);

// Makes the texture and the area fit output (at scale, or the automatic one).
void fitArea(PlayView& view, AreaSize output, std::optional<int32_t> scale);

// One frame of the module into its area, and the area into the texture:
// copied at one pixel a pixel, enlarged by scaleSmoothly otherwise.
void drawModuleFrame(PlayView& view, const LoadedModule& module, FrameData& frameData);

// The texture to the whole window; the last frame again when nothing new was drawn.
void presentView(PlayView& view);

void toggleFullscreen(PlayView& view);

}  // namespace brandolis::host
