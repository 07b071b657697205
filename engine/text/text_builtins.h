// The text built-ins (fontout, the console, the log and the voice log) and
// the text subsystem's start-up and shutdown.
#pragma once

namespace vk {

struct ScriptThread;

// Binds the built-ins and hands the interpreter's text instructions to the
// console. Called once at start-up.
void RegisterTextBuiltins();
// The run loop's thread reset: frees the thread's text stack.
void ReleaseThreadText(ScriptThread* t);
// Shutdown: saves the glyph cache and removes the fonts load_font added.
void ShutdownText();

}  // namespace vk
