// Start-up, the outer loop and shutdown.
#include "engine/shell/startup.h"

#include <cstring>

#include "common/cp932.h"
#include "common/decimal_text.h"
#include "common/env_file.h"
#include "common/message_boxes.h"
#include "common/name_hash.h"
#include "common/registry_store.h"
#include "common/resource_lookup.h"
#include "engine/resources/fast_read.h"
#include "engine/script/builtins_general.h"
#include "engine/script/interpreter.h"
#include "engine/script/read_marks.h"
#include "engine/script/script_error.h"
#include "engine/script/script_messages.h"
#include "engine/script/values.h"
#include "engine/shell/commands.h"
#include "engine/shell/display_mode.h"
#include "engine/shell/input.h"
#include "engine/shell/pump.h"
#include "engine/shell/shell_messages.h"
#include "engine/shell/shell_window.h"

namespace vk {
namespace {

constexpr char kEnvFileName[] = "vaskor.env";
constexpr char kStartObject[] = "start";
constexpr uint32_t kGameStartEvent = 0x38579896;
constexpr int kGroupSize = 13;

struct Group {
  const char* base;
  bool stream;
  bool cache;  // the hard-disk cache step first
};
constexpr Group kUpdateGroup{"update", false, false};
constexpr Group kFastdataGroup{"fastdata", false, false};
constexpr Group kScenarioGroup{"scenario", false, true};
constexpr Group kDataGroups[] = {{"data", false, true},
                                 {"slowdata", false, true},
                                 {"stream", true, true},
                                 {"voice", true, true}};

ShellSettings g_settings;
StartupHooks g_hooks = {};
CaptureHandler g_capture = nullptr;
CommandLine g_options;
char g_title[128];
uint32_t g_start_ms = 0;
bool g_script_ready = false;  // the run state exists (first reset done)
bool g_in_run_loop = false;   // the run loop watches the --until limit itself
bool g_released = false;
int g_next_capture = 0;
bool g_shutting_down = false;
bool g_registry_live = false;  // the crash marker is written: settings are saved at the end

// ------------------------------------------------------------------ run mode

void FeedRunMode(int result) {
  if (result == 0) SetRunMode(RunMode::Development);
}

void GroupName(const char* base, int number, char* out, size_t size) {
  char digits[16] = "";
  if (number > 0) IntToText(number, digits, sizeof digits);
  size_t n = CopyBounded(out, size, base);
  CopyBounded(out + n, size - n, digits);
}

// The 13 names of a group, the highest number first; the plain name last.
void RegisterGroup(const Group& group, bool feedRunMode) {
  for (int number = kGroupSize - 1; number >= 0; --number) {
    char name[32];
    GroupName(group.base, number, name, sizeof name);
    if (group.cache) CacheArchive(name);
    int result = RegisterSearchFolder(name, group.stream);
    if (feedRunMode) FeedRunMode(result);
  }
}

// ------------------------------------------------------------------ settings

const char* RegG() {
  return GameRegGlobal();
}
const char* RegL() {
  return GameRegLocal();
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

void ReadWindowSettings() {
  ShellSettings& s = g_settings;
  s.win_stat = RegGetInt(RegG(), RegL(), "WinStat", 0);
  RegSetStringFlushed(RegG(), RegL(), "WinStat", "0");
  s.win_pos_x = RegGetInt(RegG(), RegL(), "WinPosX", -9999);
  s.win_pos_y = RegGetInt(RegG(), RegL(), "WinPosY", -9999);
  s.topmost = RegGetInt(RegG(), RegL(), "TOPMOST", 0);
  s.full_sc_freq = RegGetInt(RegG(), RegL(), "FullScFreq", 0);
  s.full_sc_bits = RegGetInt(RegG(), RegL(), "FullScBits", 0);
  s.game_speed = Clamp(RegGetInt(RegG(), RegL(), "GameSpeed", 1), 0, 3);
  s.nanido = Clamp(RegGetInt(RegG(), RegL(), "NANIDO", 0), 0, 4);
}

void SaveSettings() {
  ShellSettings& s = g_settings;
  bool full = IsFullScreen();
  s.topmost = TopMost() ? 1 : 0;
  FullScreenChoice(&s.full_sc_freq, &s.full_sc_bits);
  RegSetStringFlushed(RegG(), RegL(), "AbnormalTerminateFlg", "0");
  RegSetStringFlushed(RegG(), RegL(), "WinStat", full ? "1" : "0");
  RegSetInt(RegG(), RegL(), "NANIDO", s.nanido);
  RegSetInt(RegG(), RegL(), "GameSpeed", s.game_speed);
  RegSetInt(RegG(), RegL(), "TOPMOST", s.topmost);
  RegSetInt(RegG(), RegL(), "FullScFreq", s.full_sc_freq);
  RegSetInt(RegG(), RegL(), "FullScBits", s.full_sc_bits);
  int32_t x, y;
  if (!full && ShellWindowPosition(&x, &y)) {
    RegSetInt(RegG(), RegL(), "WinPosX", x);
    RegSetInt(RegG(), RegL(), "WinPosY", y);
  }
}

// ------------------------------------------------------------------ captures and limits

uint32_t EngineElapsed() {
  return plat::time_ms() - g_start_ms;
}

void TakeCapture(const char* path) {
  if (g_capture) {
    g_capture(path);
  } else {
    plat::console_write("vaskor: front-buffer captures are not available in this build\n", true);
  }
}

// Once per pump: the captures that are due, and the --until limit while the
// run loop is not watching it (start-up, "$init@GLOBAL", boxes).
void PumpIdle() {
  uint32_t elapsed = EngineElapsed();
  while (g_next_capture < g_options.capture_count &&
         g_options.captures[g_next_capture].at_ms <= elapsed) {
    TakeCapture(g_options.captures[g_next_capture++].path);
  }
  if (g_options.has_until && !g_in_run_loop && !g_shutting_down && elapsed >= g_options.until_ms) {
    ShutdownAndExit(kExitUntil);
  }
}

// ------------------------------------------------------------------ release

// The release sequence: the read marks are written first, then the other
// subsystems' files, then the script state goes.
void ReleaseAll() {
  if (g_released) return;
  g_released = true;
  if (g_script_ready) SaveReadMarks();
  if (g_hooks.saveSystem) g_hooks.saveSystem();
  CloseAllDataFiles();
  if (g_script_ready) ShutdownScript();
  if (g_hooks.release) g_hooks.release();
}

// After an error box's Cancel: the clean-exit marker, the release; the box's
// caller then ends the program with -1.
void CancelHook() {
  RegSetStringFlushed(RegG(), RegL(), "AbnormalTerminateFlg", "0");
  g_shutting_down = true;
  ReleaseAll();
  plat::post_quit(-1);
}

void SystemEndHook() {
  ShutdownAndExit(0);
}

// ------------------------------------------------------------------ start-up steps

[[noreturn]] void FatalEnd(int code) {
  plat::exit_process(code);
}

// The folder of the program; for a program in a drive's root, the root with
// its backslash ("C:" alone would name the drive's current folder).
void EnterProgramFolder() {
  char folder[520];
  size_t n = CopyBounded(folder, sizeof folder - 1, plat::program_dir());
  if (n == 2 && folder[1] == ':') {
    folder[2] = '\\';
    folder[3] = 0;
  }
  plat::cwd_set(folder);
}

// Steps 2 and 3: search folders and the env file, a second time from the
// program's folder when the first search finds no env file.
void FindData() {
  for (int attempt = 0;; ++attempt) {
    SetRunMode(RunMode::Undecided);
    RegisterGroup(kUpdateGroup, true);
    RegisterGroup(kFastdataGroup, true);
    if (ResourceExists(kEnvFileName)) return;
    if (attempt == 0) {
      EnterProgramFolder();
      continue;
    }
    ErrorBox("%s", kMsgMissingStartFiles);
    FatalEnd(-1);
  }
}

void TakeInstanceMutex() {
  if (plat::instance_mutex_acquire(g_title)) return;
  ModalEnter();
  plat::message_box(nullptr, kMsgAlreadyRunning, g_title, plat::MB_OK | plat::MB_ICONERROR);
  ModalLeave();
  FatalEnd(0);
}

// Steps 7 and 8: the crash marker of the previous run.
void CheckCrashMarker() {
  if (RegGetInt(RegG(), RegL(), "AbnormalTerminateFlg", 0) != 0 &&
      GetRunMode() != RunMode::Release) {
    ModalEnter();
    int answer = plat::message_box(nullptr, kMsgCrashDetected, kCaptionCrashDetected,
                                   plat::MB_YESNO | plat::MB_ICONWARNING);
    ModalLeave();
    if (answer == plat::IDYES) SetDiscardCache(true);
  }
  RegSetStringFlushed(RegG(), RegL(), "AbnormalTerminateFlg", "1");
  g_registry_live = true;
}

void ScanScenarioAndData() {
  RegisterGroup(kScenarioGroup, true);
  if (GetRunMode() == RunMode::Undecided) SetRunMode(RunMode::Release);
  bool development = GetRunMode() == RunMode::Development;
  if (development) ShellShowScanNotice();
  for (const Group& g : kDataGroups) RegisterGroup(g, false);
  if (development) ShellCloseScanNotice();
  Pump();
}

void LeaveFullScreenBeforeError() {
  SetScreenMode(false);
}

// The run loop's menu requests: the shell's held commands and the return
// to the title first, then whatever the save screens add.
int (*g_saveRequests)() = nullptr;
int MenuRequests() {
  int r = CommandMenuRequests();
  if (r == 0 && g_saveRequests) r = g_saveRequests();
  return r;
}

// Steps 13 to 30: the window and the services that need it.
void CreateWindowAndServices() {
  bool development = GetRunMode() == RunMode::Development;
  int32_t width = EnvInt("CLIENT_WIDTH", 640);
  int32_t height = EnvInt("CLIENT_HEIGHT", 480);
  AddWindowHandlerFirst(MainCommandHandler);
  if (g_hooks.initCompositor) g_hooks.initCompositor();
  InitInput(width, height);
  if (g_hooks.initInput) g_hooks.initInput();
  ReadWindowSettings();
  Placement place = PlaceWindow(g_settings.win_pos_x, g_settings.win_pos_y, g_settings.win_stat,
                                width, height, plat::screen_info());
  g_settings.win_stat = place.winStat;
  ShellWindowConfig config{
      g_title, width, height, place.x, place.y, development, ShellMenuResource()};
  ShellWindowCreate(config);
  ShellShapeMenu(development);
  if (g_hooks.initSound) g_hooks.initSound();
  if (g_hooks.initDebugger) g_hooks.initDebugger(g_options.debug_arg);
  InitDisplay(width, height, development);
  SetFullScreenChoice(g_settings.full_sc_freq, g_settings.full_sc_bits);
  if (g_hooks.initDisplay) g_hooks.initDisplay();
  SetBeforeErrorHook(LeaveFullScreenBeforeError);
  SetCancelHook(CancelHook);
  plat::window_ime_off(MainWindow());
  ShellShowWindow();
  SetTopMost(g_settings.topmost != 0);
  FitWindowToWorkArea();
  ShellStartServiceTimer();
  if (EnvInt("ERASEONSPACE", 0) != 0) SetSpaceRole(true);
  if (development) {
    ReadFastReadDev();
    char log[600];
    SetDebugLogPath(WorkPath("debugout.log", log, sizeof log));
  }
  if (g_hooks.loadSpeedAndSound) g_hooks.loadSpeedAndSound();
  if (g_hooks.setPictureCacheSize)
    g_hooks.setPictureCacheSize(PictureCacheBudget(plat::memory_available()));
  if (g_hooks.createScreenPage) g_hooks.createScreenPage(width, height);
}

void ResetRun() {
  LoadReadMarks();  // once per process, before the first reset
  if (g_hooks.resetRunState) g_hooks.resetRunState();
  ResetRunState();
  g_script_ready = true;
}

// Steps 31 and 32. False when "start" has no "$init@GLOBAL".
bool RunInit() {
  ResetRun();
  ScriptObject* start = LoadObject(kStartObject);
  CodeAddr init;
  if (!LookupFunction(NameHash("$init@GLOBAL"), start->block, &init)) {
    ErrorBox("%s", kMsgNoInitFunction);
    return false;
  }
  SetHookRemovalBlocked(true);
  RunToEnd(init);
  MarkHooksPermanent();
  if (g_hooks.markPermanent) g_hooks.markPermanent();
  SetHookRemovalBlocked(false);
  if (g_settings.win_stat == 1) {
    SetScreenMode(true);
    if (g_hooks.enterFullScreen) g_hooks.enterFullScreen();
  }
  return true;
}

// ------------------------------------------------------------------ outer loop

void FireGameStart(bool resumed, int32_t resumeValue) {
  Value values[3];
  values[0] = MakeInt(resumed ? resumeValue : 0);
  values[1] = MakeString(NewStringText(""));
  values[2] = MakeInt(resumed ? 1 : 0);
  FireEvent(kGameStartEvent, values, 3);
  for (Value& v : values) ReleaseValue(v);
}

// Runs the interpreter until it returns an exit code. `entry` (when not
// none) is where the main thread starts; it is set before the game-start
// event is fired, so that the event's handlers run on top of it.
int RunScenario(CodeAddr entry, bool resumed, int32_t resumeValue) {
  if (!(entry == kNoCode)) StartThreadAt(MainThread(), entry);
  FireGameStart(resumed, resumeValue);
  g_in_run_loop = true;
  if (g_options.has_until) SetRunLimit(true, g_start_ms + g_options.until_ms);
  int code = RunLoop(nullptr);
  g_in_run_loop = false;
  if (g_hooks.afterRun) g_hooks.afterRun();
  return code;
}

// Chooses and loads the object of the next run; false when it offers no
// place to start (reported). *entry receives its entry function.
bool ChooseObject(CodeAddr* entry, bool* pending) {
  char name[128];
  *pending = TakeResetExecName(name) && name[0] != 0;
  if (!*pending) CopyBounded(name, sizeof name, kStartObject);
  *entry = ObjectEntry(LoadObject(name));
  if (*entry == kNoCode) {
    ReportScriptError(kMsgNoEntry, *pending ? name : "start.vks");
    return false;
  }
  return true;
}

// A run asked for a saved game. Without the persistence module the load
// fails: the scenario then finds an empty main thread and starts over.
int LoadAndResume() {
  ResetRun();
  int32_t resumeValue = 0;
  bool loaded = false;
  if (g_hooks.loadSavedGame) {
    loaded = g_hooks.loadSavedGame(&resumeValue);
  } else {
    ReportScriptError("%s", kMsgLoadNotAvailable);
  }
  return RunScenario(kNoCode, true, loaded ? resumeValue : 0);
}

void OuterLoop() {
  for (;;) {
    ResetRun();
    CodeAddr entry;
    bool pending = false;
    if (!ChooseObject(&entry, &pending)) {
      if (pending) continue;  // the start object runs next
      return;
    }
    int code = RunScenario(entry, false, 0);
    while (code == kExitLoadGame) code = LoadAndResume();
    if (code != kExitRestart) {
      if (code == kExitUntil) ShutdownAndExit(kExitUntil);
      return;
    }
  }
}

}  // namespace

ShellSettings& Settings() {
  return g_settings;
}
void SaveShellSettings() {
  if (g_registry_live) SaveSettings();
}
void SetCaptureHandler(CaptureHandler handler) {
  g_capture = handler;
}
void SetStartupHooks(const StartupHooks& hooks) {
  g_hooks = hooks;
}

uint32_t PictureCacheBudget(uint64_t available) {
  constexpr uint64_t kMin = 0x400000, kMax = 0x10000000;
  if (available >= 0xFFFFFFFFull) available = 0x100000;
  uint64_t half = available / 2;
  if (half < kMin) half = kMin;
  if (half > kMax) half = kMax;
  return static_cast<uint32_t>(half);
}

void ShutdownAndExit(int code) {
  g_shutting_down = true;
  if (g_options.capture_final) TakeCapture(g_options.capture_final);
  ReleaseAll();
  if (g_registry_live) SaveSettings();
  plat::post_quit(code);
  Pump();
  plat::exit_process(code);  // the quit was not pumped (never expected)
}

int RunEngine(const CommandLine& options) {
  g_options = options;
  g_start_ms = plat::time_ms();
  SetPumpIdleHook(PumpIdle);
  SetDiscardCache(false);
  SeedRandom(CalendarSeconds(plat::calendar_now()));
  SetDefaultBoxCaption(kDefaultTitle);
  SetModalHooks(ModalEnter, ModalLeave);
  RegisterGeneralBuiltins();
  RegisterScriptBuiltins();
  InstallReadMarks();
  InstallInputHooks();
  RunLoopHooks loopHooks = Hooks();
  loopHooks.systemEnd = SystemEndHook;
  if (loopHooks.menuRequests != MenuRequests) g_saveRequests = loopHooks.menuRequests;
  loopHooks.menuRequests = MenuRequests;
  SetRunLoopHooks(loopHooks);

  SetScanPumpHook(Pump);
  FindData();
  LoadEnvFile(kEnvFileName);
  EnvString("TITLEBAR", g_title, sizeof g_title, kDefaultTitle);
  SetDefaultBoxCaption(g_title);
  SetupFastRead();
  TakeInstanceMutex();
  CheckCrashMarker();
  ScanScenarioAndData();
  CreateWindowAndServices();
  if (RunInit()) OuterLoop();
  ShutdownAndExit(0);
}

}  // namespace vk
