// The engine's file dialogs (the screen capture's, and the named saves and
// loads): the system's open or save dialog owned by the main window. Around
// it the screen leaves full-screen mode and comes back, the dialog counts as
// an open modal window, and the working folder the dialog may change is put
// back; the chosen path is held to the engine's path limit.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace vk {

// Longest path a dialog may choose, in bytes (excluded).
inline constexpr size_t kDialogPathLimit = 192;

enum class FileChoice { Chosen, Cancelled, TooLong, Failed };

// Shows `dialog` (its owner becomes the main window). Chosen: `path` holds
// the absolute path chosen. A path of kDialogPathLimit bytes or more is
// refused with the warning "ファイル名が長すぎます" (TooLong); a dialog that
// fails, other than by a cancel, shows "エラーです" (Failed).
FileChoice ChooseFile(plat::FileDialog dialog, char* path, size_t path_size);

// The drive and folder of a path, without a trailing backslash
// ("C:\\a\\b.bmp" gives "C:\\a", "C:\\b.bmp" gives "C:"). False, and `out`
// empty, when the path has no folder or the folder does not fit.
bool FolderOfPath(const char* path, char* out, size_t out_size);

}  // namespace vk
