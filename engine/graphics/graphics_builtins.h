// The script built-ins of pages, graphic operations, sprites, timelines,
// presentation and geometric copies, and the graphics subsystem's parts of
// start-up, the run loop and shutdown.
#pragma once

#include <cstdint>

namespace vk {

// Binds the built-ins to their keys, points the graphics reports at the
// script error reporter and the mosaic at the script random generator.
void RegisterGraphicsBuiltins();

// --- Life cycle (start-up hooks of the shell).
// Makes the resident, cleared 24-bit screen page and shows it.
void CreateScreenPage(int32_t width, int32_t height);
uint32_t ScreenPageHandle();
// Everything live now survives graphics resets.
void MarkGraphicsPermanent();
// The graphics reset of a load: sprites, pages, grids, the invalidation
// counter.
void ResetGraphics();
// After each scenario run: the screen page is the front buffer again.
void GraphicsAfterRun();
// Shutdown: every sprite, grid and page.
void ReleaseGraphics();

// --- Run loop hooks (engine clock).
bool GraphicsFrameDue(bool forced);
void GraphicsPresent();

// --- The general built-ins' front-buffer services.
int32_t GetFrontbufferHandle();
bool SetFrontbufferHandle(int32_t page, int32_t* previous);

// The sprite_create_file path: a sprite over a picture file (with its mask
// as alpha page when one exists), owning its page; 0 on failure.
uint32_t SpriteCreateFile(const char* name, bool transformed, const int32_t* rect, int32_t argc,
                          uint32_t topage);

}  // namespace vk
