// The system's open and save dialogs, headless: nothing is shown. The next
// entry of the --answer list stands for what a person would have typed or
// pressed (platform/common/box_answers.h), and the dialog goes to the
// transcript with the path it answered.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/cp932.h"
#include "platform/common/box_answers.h"
#include "platform/headless/headless_internal.h"

namespace plat {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The part of a path before its last separator, character-wise (a
// double-byte character may end in 0x5C); empty when there is none.
std::string FolderOf(const std::string& path) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); i += vk::CharLength(path.c_str() + i)) {
    if (IsSeparator(path[i])) last = i;
  }
  if (last == std::string::npos) return "";
  // A drive's root keeps its separator ("C:\\"), as does the host root.
  if (last == 0 || (last == 2 && path[1] == ':')) return path.substr(0, last + 1);
  return path.substr(0, last);
}

bool HasExtension(const std::string& path) {
  return headless::LastComponent(path.c_str()).find('.') != std::string::npos;
}

// What the dialog's name box holds when the answer presses its button, as
// the dialog resolves it: the offered name in the initial folder (or the
// working folder, when the initial one does not exist), or the answer's path.
bool TypedName(const FileDialog& dialog, const common::BoxAnswer& answer, std::string* typed) {
  if (answer.id == common::kIdFile) {
    if (headless::ToCp932(answer.path, typed)) return true;
    fprintf(stderr, "file dialog: the answer's path has no code page 932 form; cancelled\n");
    return false;
  }
  if (!dialog.offered_name || !*dialog.offered_name) {
    fprintf(stderr, "file dialog: ok without an offered name; cancelled\n");
    return false;
  }
  *typed = dialog.offered_name;
  if (dialog.initial_folder && path_is_dir(dialog.initial_folder)) {
    *typed = std::string(dialog.initial_folder) + "\\" + *typed;
  }
  return true;
}

FileDialogResult Answer(const FileDialog& dialog, const common::BoxAnswer& answer,
                        std::string* chosen) {
  if (answer.id == common::kIdFail) return FileDialogResult::Failed;
  if (answer.id != common::kIdFile && answer.id != IDOK) return FileDialogResult::Cancelled;
  std::string typed;
  if (!TypedName(dialog, answer, &typed)) return FileDialogResult::Cancelled;
  if (dialog.default_extension && *dialog.default_extension && !HasExtension(typed)) {
    typed += std::string(".") + dialog.default_extension;
  }
  char absolute[1024];
  if (!path_absolute(typed.c_str(), absolute, sizeof absolute)) return FileDialogResult::Failed;
  // The system dialog does not close on a folder or in a folder that does
  // not exist; the person would have cancelled.
  if (path_is_dir(absolute) || !path_is_dir(FolderOf(absolute).c_str())) {
    fprintf(stderr, "file dialog: no file can be made as \"%s\"; cancelled\n",
            headless::ToUtf8Lenient(absolute).c_str());
    return FileDialogResult::Cancelled;
  }
  *chosen = absolute;
  return FileDialogResult::Chosen;
}

}  // namespace

FileDialogResult file_dialog(const FileDialog& dialog, char* path, size_t path_size) {
  std::string chosen;
  FileDialogResult result = Answer(dialog, headless::TakeDialogAnswer(), &chosen);
  if (result == FileDialogResult::Chosen) {
    if (chosen.size() < path_size) {
      std::memcpy(path, chosen.c_str(), chosen.size() + 1);
      // The system dialog leaves the working folder in the chosen file's.
      cwd_set(FolderOf(chosen).c_str());
    } else {
      result = FileDialogResult::Failed;  // the caller's buffer is too small
    }
  }
  if (result != FileDialogResult::Chosen && path_size > 0) path[0] = '\0';
  std::string line = common::TranscriptLine(
      "filedialog", common::FileDialogTranscriptText(dialog, result, chosen.c_str()).c_str(),
      headless::ToUtf8);
  headless::TranscriptWrite(line);
  if (!headless::TranscriptActive()) fprintf(stderr, "%s\n", line.c_str());
  return result;
}

}  // namespace plat
