/*
 * Saves the working folder, enters the modal state and leaves full screen before the system dialog
 * runs, then undoes each of these once the outcome has been judged and any warning box closed.
 * ModalLeave comes last because the return to full screen pumps messages too. The path splitter
 * stands apart and shares no state with the dialog.
 */
#include "engine/shell/file_dialog.h"

#include <cstring>

#include "common/cp932.h"
#include "common/message_boxes.h"
#include "engine/graphics/graphics_messages.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/pump.h"
#include "engine/shell/shell_window.h"

namespace vk {
namespace {

constexpr size_t kFolderBytes = 520;

// The boxes that follow a dialog, shown before the screen mode comes back.
FileChoice Judge(plat::FileDialogResult result, const char* path) {
  switch (result) {
    case plat::FileDialogResult::Chosen:
      // strlen leaves out the terminator, so 191 bytes pass and 192 are refused.
      if (std::strlen(path) < kDialogPathLimit) return FileChoice::Chosen;
      WarningBox("%s", msg::kCaptureNameTooLong);
      return FileChoice::TooLong;
    case plat::FileDialogResult::Failed:
      WarningBox("%s", msg::kCaptureError);
      return FileChoice::Failed;
    case plat::FileDialogResult::Cancelled:
      break;
  }
  return FileChoice::Cancelled;
}

}  // namespace

FileChoice ChooseFile(plat::FileDialog dialog, char* path, size_t path_size) {
  char folder[kFolderBytes];
  const bool haveFolder = plat::cwd_get(folder, sizeof folder);
  // Modal from the start: commands that come while the screen mode
  // switches (it pumps messages) wait like those during the dialog.
  ModalEnter();
  const bool wasFull = IsFullScreen();
  if (wasFull) SetScreenMode(false);
  dialog.owner = MainWindow();
  plat::FileDialogResult result = plat::file_dialog(dialog, path, path_size);
  FileChoice choice = Judge(result, path);
  // A path refused as too long is still in the buffer here, so it is emptied.
  if (choice != FileChoice::Chosen && path_size > 0) path[0] = '\0';
  if (haveFolder) plat::cwd_set(folder);
  if (wasFull) SetScreenMode(true);
  ModalLeave();
  return choice;
}

bool FolderOfPath(const char* path, char* out, size_t out_size) {
  if (out_size == 0) return false;
  out[0] = '\0';
  const char* last = FindLastChar(path, '\\');
  const char* slash = FindLastChar(path, '/');
  // The later separator wins: "C:\\a/b.bmp" splits at index 4 and gives "C:\\a".
  if (slash != nullptr && (last == nullptr || slash > last)) last = slash;
  if (last == nullptr || last == path) return false;
  const size_t n = static_cast<size_t>(last - path);
  if (n >= out_size) return false;
  std::memcpy(out, path, n);
  out[n] = '\0';
  return true;
}

}  // namespace vk
