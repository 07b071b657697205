// The main command handler.
#include "engine/shell/commands.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/cp932.h"
#include "common/env_file.h"
#include "common/message_boxes.h"
#include "common/registry_store.h"
#include "engine/resources/fast_read.h"
#include "engine/script/builtins_general.h"
#include "engine/script/interpreter.h"
#include "engine/script/script_error.h"
#include "engine/script/threads.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/input.h"
#include "engine/shell/pump.h"
#include "engine/shell/resource.h"
#include "engine/shell/shell_window.h"
#include "engine/shell/startup.h"

namespace vk {
namespace {

// 終了してよろしいですか？
constexpr char kMsgQuit[] =
    "\x8F\x49\x97\xB9\x82\xB5\x82\xC4\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81"
    "\x48";
// タイトルに戻ります。よろしいですか？
constexpr char kMsgToTitle[] =
    "\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xC9\x96\xDF\x82\xE8\x82\xDC\x82\xB7\x81\x42\x82\xE6\x82"
    "\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81\x48";

enum : uint32_t {
  kVkReturn = 0x0D,
  kVkPrior = 0x21,
  kVkF1 = 0x70,
  // The names count on from kVkF1 = 0x70, so kVkF12 is 0x7B; a name taken out of the middle would
  // shift those after it.
  kVkF2,
  kVkF3,
  kVkF4,
  kVkF5,
  kVkF6,
  kVkF7,
  kVkF8,
  kVkF9,
  kVkF10,
  kVkF11,
  kVkF12,
};
constexpr uint32_t kImeNotify = 0x0282;
constexpr uint32_t kMenuSelect = 0x011F;
constexpr int kHeldMax = 16;
constexpr int kSelfPostKinds = 3;

// A hook may be null, so each use tests its pointer first.
CommandHooks g_hooks{};
// Waiting command ids, oldest first; the first g_heldCount entries are valid.
uintptr_t g_held[kHeldMax];
int g_heldCount = 0;
bool g_toTitle = false;
// Counts the engine's own posts still on their way, one counter for each kind, with the index
// given by SelfPostSlot.
uint32_t g_selfPosts[kSelfPostKinds] = {};  // 0x9002, 0x9003, 0xA00B

int SelfPostSlot(uint32_t id) {
  switch (id) {
    case kMsgRestartThreads:
      return 0;
    case kMsgForgetDropped:
      return 1;
    case kMsgDebuggerQuit:
      return 2;
    default:
      return -1;
  }
}

bool Development() {
  return GetRunMode() == RunMode::Development;
}

// Any value but 0 counts here, while EnvOne wants exactly 1: a setting of 2 passes this test and
// fails that one.
bool EnvSet(const char* key) {
  return EnvInt(key, 0) != 0;
}
bool EnvOne(const char* key) {
  return EnvInt(key, 0) == 1;
}

bool SavingAllowed() {
  if (EnvOne("LOADSAVEDISABLE")) return false;
  // Without a hook nobody objects, so saving is allowed.
  return !g_hooks.savingAllowed || g_hooks.savingAllowed();
}

// A message from another program: only the engine's own posts and an
// attached debugger may end the game or restart its threads. On Windows the
// outside compiler sends 0x9002 and 0x9003 in development mode.
bool AcceptPrivate(uint32_t id) {
  int slot = SelfPostSlot(id);
  if (slot >= 0 && g_selfPosts[slot] > 0) {
    // One post pays for one message, so a second message with the same id needs another ground to
    // be accepted.
    --g_selfPosts[slot];
    return true;
  }
  if (g_hooks.debuggerAttached && g_hooks.debuggerAttached()) return true;
#if defined(_WIN32)
  if (id != kMsgDebuggerQuit && Development()) return true;
#endif
  return false;
}

void PostRequestUnlessPending(int code) {
  // Stops a repeated key or menu choice from posting a request that is already the pending one.
  if (PendingMenuRequest() != code) PostMenuRequest(code);
}

void QuitQuestion() {
  // Settings are written before the question, so they are kept whatever the answer is.
  SaveShellSettings();
  if (QuestionBox("%s", kMsgQuit)) ShutdownAndExit(0);
  RegSetStringFlushed(GameRegGlobal(), GameRegLocal(), "AbnormalTerminateFlg", "1");
  RegSetStringFlushed(GameRegGlobal(), GameRegLocal(), "WinStat", "0");
}

void ReturnToTitle() {
  if (!QuestionBox("%s", kMsgToTitle)) return;
  if (g_hooks.destroyMovie) g_hooks.destroyMovie();
  // The return itself happens later: CommandMenuRequests sees the flag and hands kExitRestart to
  // the run loop.
  g_toTitle = true;
}

void OpenHelp() {
  char file[130];
  EnvString("HELP_FILE", file, sizeof file, "none");
  if (CompareNoCase(file, "none") == 0) return;
  // Switches to the window first, as the help opens in another program that a full screen would
  // cover.
  SetScreenMode(false);
  plat::shell_open("open", file);
}

void OpenErrorLog() {
  char path[600];
  WorkPath("debugout.log", path, sizeof path);
  SetScreenMode(false);
  plat::shell_open("open", path);
}

void SkipCommand(int mode) {
  PressCode(kBtnSkip);
  SetSkipMode(mode);
}

// A simulated press and release of a key (the backlog command).
void TapKey(uint32_t vk) {
  intptr_t unused = 0;
  InputHandler(plat::Msg{MainWindow(), plat::M_KEYDOWN, vk, 1}, &unused);
  InputHandler(plat::Msg{MainWindow(), plat::M_KEYUP, vk, static_cast<intptr_t>(0xC0000001u)},
               &unused);
}

void Call(void (*fn)()) {
  if (fn) fn();
}

void RunCommand(uintptr_t id) {
  ShellSettings& s = Settings();
  if (id >= IDM_NANIDO_0 && id <= IDM_NANIDO_4) {
    // The setting is the offset from the first id, so IDM_NANIDO_2 stores 2. This and the speed
    // range need consecutive ids, and RefreshMenu counts on the same order.
    s.nanido = static_cast<int32_t>(id - IDM_NANIDO_0);
    return;
  }
  if (id >= IDM_SPEED_0 && id <= IDM_SPEED_3) {
    s.game_speed = static_cast<int32_t>(id - IDM_SPEED_0);
    return;
  }
  switch (id) {
    case IDM_EXIT:
      QuitQuestion();
      break;
    case IDM_FULLSCREEN:
      SetScreenMode(true);
      break;
    case IDM_WINDOW:
      SetScreenMode(false);
      break;
    case IDM_ABOUT:
      if (g_hooks.about) g_hooks.about(Development());
      break;
    case IDM_SPEED:
      Call(g_hooks.speedDialog);
      break;
    case IDM_SOUND:
      Call(g_hooks.soundDialog);
      break;
    case IDM_SAVE_SCREEN:
      Call(g_hooks.saveScreen);
      break;
    case IDM_FORCED_SKIP:
      SkipCommand(4);
      break;
    case IDM_SAVE:
      // The plain save and load skip a request that is already pending; the two variants with a
      // name below are posted regardless.
      PostRequestUnlessPending(3);
      break;
    case IDM_LOAD:
      PostRequestUnlessPending(1);
      break;
    case IDM_SAVE_AS:
      PostMenuRequest(4);
      break;
    case IDM_LOAD_BY_NAME:
      PostMenuRequest(2);
      break;
    case IDM_READ_SKIP:
      SkipCommand(2);
      break;
    case IDM_AUTO_PLAY:
      SkipCommand(3);
      break;
    case IDM_BACKLOG:
      TapKey(kVkPrior);
      break;
    case IDM_TO_TITLE:
      ReturnToTitle();
      break;
    case IDM_HELP:
      OpenHelp();
      break;
    case IDM_TOPMOST:
      SetTopMost(!TopMost());
      // The state is read back after the change, so the setting stores what the window really has
      // and not what was asked for.
      s.topmost = TopMost() ? 1 : 0;
      break;
    case IDM_CONFIG:
      // Going by the test, the request is posted when NOCONFIG is set to something other than 0;
      // F9 follows the same condition.
      if (EnvSet("NOCONFIG")) PostRequestUnlessPending(99);
      break;
    case IDM_SCREEN_OPTIONS:
      Call(g_hooks.screenOptions);
      // Applies the current state once more after the dialog has closed; the setting itself does
      // not change.
      SetTopMost(TopMost());
      break;
    case IDM_FONT:
      Call(g_hooks.fontDialog);
      break;
    case IDM_ERROR_LOG:
      OpenErrorLog();
      break;
    case IDM_VOICE:
      Call(g_hooks.voiceDialog);
      break;
    default:
      break;
  }
}

// A command that arrives while a box or dialog is open waits for it to close.
void HoldOrRun(uintptr_t id) {
  if (ModalDepth() > 0) {
    // With kHeldMax commands waiting, a further one is dropped.
    if (g_heldCount < kHeldMax) g_held[g_heldCount++] = id;
    return;
  }
  RunCommand(id);
}

// Returns true for a key it owns even when a setting blocks the action, so that a disabled key is
// not passed on and does nothing.
bool FunctionKey(uint32_t vk) {
  bool fnDisabled = EnvOne("FNDISABLE");
  switch (vk) {
    case kVkF1:
      HoldOrRun(IDM_HELP);
      return true;
    case kVkF2:
      if (SavingAllowed()) PostRequestUnlessPending(3);
      return true;
    case kVkF3:
      PostRequestUnlessPending(1);
      return true;
    case kVkF4:
      RequestToggle();
      return true;
    case kVkF5:
      if (!EnvOne("CAPTUREDISABLE")) HoldOrRun(IDM_SAVE_SCREEN);
      return true;
    case kVkF6:
      if (!fnDisabled) HoldOrRun(IDM_AUTO_PLAY);
      return true;
    case kVkF7:
      if (!fnDisabled) HoldOrRun(IDM_READ_SKIP);
      return true;
    case kVkF8:
      // The same key opens the backlog or starts the forced skip, depending on NEKOMENU.
      if (!fnDisabled) HoldOrRun(EnvSet("NEKOMENU") ? IDM_BACKLOG : IDM_FORCED_SKIP);
      return true;
    case kVkF9:
      if (!fnDisabled && EnvSet("NOCONFIG")) PostRequestUnlessPending(99);
      return true;
    case kVkF11:
      Call(g_hooks.editorJump);
      return true;
    case kVkF12:
      PostRequestUnlessPending(98);
      return true;
    default:
      return false;
  }
}

bool SystemKey(uint32_t vk) {
  // Save and load with a name need both settings to be 0 or absent. The keys are still reported as
  // handled when this is false.
  bool named = !EnvSet("NEKOMENU") && !EnvSet("NOSAVEAS");
  switch (vk) {
    case kVkF2:
      if (named && SavingAllowed()) PostMenuRequest(4);
      return true;
    case kVkF3:
      if (named) PostMenuRequest(2);
      return true;
    case kVkReturn:
      RequestToggle();
      return true;
    default:
      return false;
  }
}

// A dropped script or text: remembered for the restart after compiling it.
void DroppedFiles(uintptr_t drop) {
  char path[520];
  if (!plat::dropped_file_take(drop, path, sizeof path)) return;
  // The last dot decides, so "a.b.vks" counts as ".vks". A name without a dot is ignored, and case
  // does not matter.
  const char* dot = FindLastChar(path, '.');
  if (!dot || (CompareNoCase(dot, ".vks") != 0 && CompareNoCase(dot, ".txt") != 0)) return;
  // The path is stored before the compile hook runs, because the restart message does nothing
  // while no dropped file is set.
  SetDroppedFile(path);
  if (g_hooks.compileDropped) g_hooks.compileDropped(path);
}

void PrivateMessage(uint32_t id) {
  if (!AcceptPrivate(id)) return;
  if (id == kMsgForgetDropped) {
    SetDroppedFile("");
  } else if (id == kMsgRestartThreads) {
    if (DroppedFile()[0] == 0) return;
    // Threads are merely marked here; nothing is torn down inside the message handler.
    for (ScriptThread* t = ThreadList(); t; t = t->next) t->state = kThreadRestarting;
    if (g_hooks.destroyMovie) g_hooks.destroyMovie();
  } else {
    SaveShellSettings();
    ShutdownAndExit(0);
  }
}

}  // namespace

void SetCommandHooks(const CommandHooks& hooks) {
  g_hooks = hooks;
}

bool PostPrivateMessage(uint32_t id, uintptr_t wparam, intptr_t lparam) {
  int slot = SelfPostSlot(id);
  if (slot < 0 || !MainWindow()) return false;
  // Counted before posting, so AcceptPrivate finds the mark when the message arrives. Ids without
  // a slot are refused above.
  ++g_selfPosts[slot];
  return plat::post(MainWindow(), id, wparam, lparam);
}

// True means the message is dealt with and goes no further; false lets it pass on, even where a
// case has already acted on it.
bool MainCommandHandler(const plat::Msg& msg, intptr_t* result) {
  switch (msg.id) {
    case plat::M_COMMAND:
      // The low 16 bits carry the command id on Windows; the upper half tells where the command
      // came from and would spoil the comparison.
      HoldOrRun(msg.wparam & 0xFFFF);
      *result = 0;
      return true;
    case plat::M_CLOSE:
      // Closing the window takes the same way as the exit command, so the question is asked, and
      // it waits if a box is open.
      HoldOrRun(IDM_EXIT);
      *result = 0;
      return true;
    case plat::M_KEYDOWN:
      return FunctionKey(static_cast<uint32_t>(msg.wparam));
    case plat::M_SYSKEYDOWN:
      return SystemKey(static_cast<uint32_t>(msg.wparam));
    case plat::M_SYSCOMMAND:
      // Windows uses the low four bits of this value itself, so they are masked off before the
      // comparison.
      if ((msg.wparam & 0xFFF0) == kScScreenSave) SetScreenMode(false);
      return false;
    case plat::M_TIMER:
      // The sound engine keeps its own thread: the service tick has no work.
      return msg.wparam == kServiceTimerId;
    case kMenuSelect:
      // Done as the menu is being used, so checks and greyed items show the state of that moment.
      RefreshMenu();
      return false;
    case plat::M_DROPFILES:
      DroppedFiles(msg.wparam);
      *result = 0;
      return true;
    case kImeNotify:
      return msg.wparam == 1 || msg.wparam == 2;
    case kMsgRestartThreads:
    case kMsgForgetDropped:
    case kMsgDebuggerQuit:
      PrivateMessage(msg.id);
      *result = 0;
      return true;
    default:
      return false;
  }
}

// Fits the menu to the game's settings and writes each change to the transcript. Deleting an item
// does not switch off its key: FunctionKey and SystemKey test the settings for themselves.
void ShapeMenu(bool development) {
  plat::Window* w = MainWindow();
  auto deleteItem = [w](uint32_t id) {
    plat::menu_delete(w, id);
    char line[32];
    std::snprintf(line, sizeof line, "delete %u", id);
    plat::transcript("menu", line);
  };
  auto grey = [w](uint32_t id) {
    plat::menu_enable(w, id, false);
    char line[32];
    std::snprintf(line, sizeof line, "grey %u", id);
    plat::transcript("menu", line);
  };
  char help[130];
  EnvString("HELP_FILE", help, sizeof help, "none");
  if (CompareNoCase(help, "none") == 0) deleteItem(IDM_HELP);
  if (EnvOne("LOADSAVEDISABLE")) {
    // RefreshMenu sets the two save items again later, but they stay grey because SavingAllowed
    // tests the same setting.
    for (uint32_t id : {IDM_SAVE, IDM_SAVE_AS, IDM_LOAD, IDM_LOAD_BY_NAME}) grey(id);
  }
  if (EnvOne("NOSAVEAS")) {
    deleteItem(IDM_SAVE_AS);
    deleteItem(IDM_LOAD_BY_NAME);
  }
  // Font and voice choice are opt-in: with no setting the value is 0 and the item goes.
  if (EnvInt("FONTSEL", 0) == 0) deleteItem(IDM_FONT);
  if (EnvInt("VOICESEL", 0) == 0) deleteItem(IDM_VOICE);
  if (EnvOne("CAPTUREDISABLE")) grey(IDM_SAVE_SCREEN);
  if (EnvOne("FNDISABLE")) {
    for (uint32_t id : {IDM_AUTO_PLAY, IDM_READ_SKIP, IDM_FORCED_SKIP, IDM_CONFIG}) deleteItem(id);
  }
  if (!development) deleteItem(IDM_ERROR_LOG);
  plat::menu_redraw(w);
}

void RefreshMenu() {
  plat::Window* w = MainWindow();
  if (!w) return;
  bool full = IsFullScreen();
  plat::menu_check(w, IDM_FULLSCREEN, full);
  plat::menu_check(w, IDM_WINDOW, !full);
  // Saving is also greyed while a screen mode request is active, not just when the game forbids
  // it.
  bool canSave = SavingAllowed() && !RequestActive();
  plat::menu_enable(w, IDM_SAVE, canSave);
  plat::menu_enable(w, IDM_SAVE_AS, canSave);
  plat::menu_check(w, IDM_TOPMOST, TopMost());
  for (uint32_t i = 0; i <= 4; ++i)
    plat::menu_check(w, IDM_NANIDO_0 + i, static_cast<int32_t>(i) == Settings().nanido);
  for (uint32_t i = 0; i <= 3; ++i)
    plat::menu_check(w, IDM_SPEED_0 + i, static_cast<int32_t>(i) == Settings().game_speed);
  plat::menu_redraw(w);
}

int CommandMenuRequests() {
  // Commands held while a box was open run now (the run loop calls this
  // only with no box open); one of them may open a box of its own.
  while (g_heldCount > 0 && ModalDepth() == 0) {
    uintptr_t id = g_held[0];
    // The id is copied and the queue closed up before the command runs, so the queue is in order
    // if the command leads to new entries. With A, B and C waiting, A runs while B and C already
    // stand at the front.
    std::memmove(&g_held[0], &g_held[1], sizeof g_held[0] * static_cast<size_t>(g_heldCount - 1));
    --g_heldCount;
    RunCommand(id);
  }
  if (g_toTitle) {
    // Cleared before returning, so one choice of the title causes one restart.
    g_toTitle = false;
    return kExitRestart;
  }
  return 0;
}

void ResetCommandsForTests() {
  // A count of 0 is enough to empty the queue, since old ids beyond the count are not read. The
  // hooks stay as they were set.
  g_heldCount = 0;
  g_toTitle = false;
  std::memset(g_selfPosts, 0, sizeof g_selfPosts);
}

}  // namespace vk
