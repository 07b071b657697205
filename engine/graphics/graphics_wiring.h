// How the graphics subsystem plugs into start-up, the run loop, the general
// built-ins and the window: one call fills the graphics entries of the
// shell's hook records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

struct StartupHooks;
struct RunLoopHooks;
struct GeneralHooks;
struct CommandHooks;

// Sets initCompositor, createScreenPage, markPermanent and afterRun of
// `startup`; frameDue and present of `loop`; present, getFrontbuffer and
// setFrontbuffer of `general`. Hooks that several subsystems share
// (resetRunState, release, loadSavedGame) are left to the caller, which
// calls ResetGraphics and ReleaseGraphics from them. Any pointer may be null.
void InstallGraphicsHooks(StartupHooks* startup, RunLoopHooks* loop, GeneralHooks* general);

// The start-up steps behind those hooks.
// Reads MAX_FPS and the screen size, binds the built-ins and puts the
// presenter into the window handler chain.
void GraphicsInitCompositor();
// Makes the screen page, shows it and paints into the main window.
void GraphicsCreateScreen(int32_t width, int32_t height);
// A frame now and the paint it asks for (before a message box).
void GraphicsPresentNow();

// The file name the menu's screen capture offers: the env key
// "CAPTURE_NAME" (default "Capture_", read once), in development mode the
// window title instead, with the local date and time. The shell shows the
// save dialog and then calls SaveScreenCapture (capture.h) with the path.
void OfferedCaptureFileName(char* out, size_t out_size);

// The menu's screen capture (menu command and F5): a front buffer without
// alpha page is saved as a BMP file under the name chosen in the save
// dialog, which opens in the registry's "CapFolder" (by default the working
// folder's "savedata"); after a save the chosen file's folder becomes
// "CapFolder". 0 when the file was written, else -1.
int32_t RunScreenCapture();
// Sets saveScreen of `commands` to the screen capture.
void InstallCaptureCommand(CommandHooks* commands);

}  // namespace vk
