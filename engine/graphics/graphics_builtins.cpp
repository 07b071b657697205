/*
 * Connects script calls to the graphics engine: the handlers read their arguments by position from
 * 1, turn handles into pages or sprites, apply defaults for arguments left out and pass the work
 * on. A handler pushes one integer and returns true when it is finished; the waiting ones return
 * false to be run again. RegisterGraphicsBuiltins must run before scripts, as it installs the
 * report sink and random source and binds the handler table by name. The functions at the end
 * create the screen page, present frames and free everything, sharing the handle of the screen
 * page.
 */
#include "engine/graphics/graphics_builtins.h"

#include <cstring>
#include <string>

#include "engine/graphics/capture.h"
#include "engine/graphics/compositor.h"
#include "engine/graphics/graphic_ops.h"
#include "engine/graphics/graphics_messages.h"
#include "engine/graphics/graphics_report.h"
#include "engine/graphics/page.h"
#include "engine/graphics/picture_loader.h"
#include "engine/graphics/sprite.h"
#include "engine/graphics/timeline.h"
#include "engine/graphics/transform.h"
#include "engine/script/builtin.h"
#include "engine/script/builtin_keys.h"
#include "engine/script/builtins_general.h"
#include "engine/script/script_error.h"
#include "engine/script/values.h"
#include "engine/shell/startup.h"

namespace vk {
namespace {

// Kept as a handle and not as a pointer, so that a screen page freed in the meantime is found
// missing by FindPage and not followed. It is 0 until CreateScreenPage has run.
uint32_t g_screen_page = 0;

// Lookups of a missing picture sprite_create_file makes: each report's
// Retry looks again; the bound keeps an answering script from looping.
constexpr int kPictureLookups = 3;

void ToScriptReporter(const char* text) {
  // The text goes in as an argument of %s, so a percent sign in it, from a file name for example,
  // is not read as a format.
  ReportScriptError("%s", text);
}
uint32_t ScriptRandom() {
  return static_cast<uint32_t>(RandomDraw());
}

uint32_t U(BuiltinCall& call, int k) {
  return static_cast<uint32_t>(ArgInt(call, k));
}

// Ends a handler: it pushes the single result and returns true for finished. Handlers return
// through it after a report as well, so the script gets a 0 and not a missing result.
bool Done(BuiltinCall& call, int32_t result = 0) {
  PushInt(call, result);
  return true;
}

// The integer array of argument k: its elements and count, or nullptr.
const int32_t* IntArrayArg(BuiltinCall& call, int k, uint32_t* count) {
  *count = 0;
  // The elements are not copied: the pointer leads into the script's own array and is used only
  // within the call. On failure the count stays 0, so the table operations report a missing or too
  // short array themselves.
  const Value* v = Arg(call, k);
  ArrayView view{};
  if (v == nullptr || v->type != kTypeIntArray || !GetArray(v->payload, &view, kTypeIntArray)) {
    return nullptr;
  }
  *count = view.count;
  return reinterpret_cast<const int32_t*>(view.elements);
}

// "<built-in> : <suffix>" for the timeline messages that carry the name.
void ReportWithName(const char* name, const char* suffix) {
  std::string text = name;
  text += suffix;
  GraphicsReport(text.c_str());
}

// Looks up the sprite in argument k. After nullptr the report has already been made, so callers
// only skip their work and still push a result.
Sprite* SpriteOrReport(BuiltinCall& call, const char* name, int k = 1) {
  Sprite* s = FindSprite(U(call, k));
  if (s == nullptr) ReportWithName(name, msg::kSpriteMissingSuffix);
  return s;
}

// --- Pages

bool PageCreateCommon(BuiltinCall& call, bool with_alpha) {
  int32_t w = ArgInt(call, 1), h = ArgInt(call, 2);
  const int bits = (call.argc < 3 || ArgInt(call, 3) != 0) ? 24 : 8;
  if (w <= 0 || h <= 0) {
    GraphicsReport(with_alpha ? msg::kPageCreateWithAlphaSize : msg::kPageCreateSize);
  }
  Page* page = with_alpha ? CreatePageWithAlpha(w, h, bits, false) : CreatePage(w, h, bits, false);
  return Done(call, static_cast<int32_t>(page->handle));
}

bool HPageCreate(BuiltinCall& call) {
  return PageCreateCommon(call, false);
}
bool HPageCreateWithAlfa(BuiltinCall& call) {
  return PageCreateCommon(call, true);
}

// Frees a page only when no sprite draws from it or into it and it is not the front buffer; a page
// in use is reported and kept. The result is 0 in each case.
bool HPageRelease(BuiltinCall& call) {
  Page* page = FindPage(U(call, 1));
  if (page == nullptr) {
    GraphicsReport(msg::kPageReleaseMissing);
  } else if (PageIsSpriteSource(page) || PageIsSpriteDestination(page)) {
    GraphicsReport(msg::kPageReleaseSprite);
  } else if (page == FrontBuffer()) {
    GraphicsReport(msg::kPageReleaseFront);
  } else {
    ReleasePageAndOwnedAlpha(page);
  }
  return Done(call);
}

bool HPageSetAntidata(BuiltinCall& call) {
  Page* page = FindPage(U(call, 1));
  Page* alpha = FindPage(U(call, 2));
  if (page == nullptr) {
    GraphicsReport(msg::kSetAntidataParent);
  } else if (alpha == nullptr) {
    GraphicsReport(msg::kSetAntidataAlpha);
  } else if (!alpha->indexed) {
    GraphicsReport(msg::kSetAntidataDepth);
  } else if (alpha->width != page->width || alpha->height != page->height) {
    GraphicsReport(msg::kSetAntidataSize);
  } else {
    // The page's existing ownership flag is passed on, so attaching by script does not by itself
    // make the page the owner of the new alpha page.
    AttachAlphaPage(page, alpha, page->owns_alpha != 0);
    MarkPageDirty(page);
  }
  return Done(call);
}

bool HGetAlfapage(BuiltinCall& call) {
  uint32_t h = U(call, 1);
  // A sprite's handle is accepted too and stands for its source page, so the handle is tried as a
  // sprite first.
  if (Sprite* s = FindSprite(h)) h = s->source->handle;
  Page* page = FindPage(h);
  if (page == nullptr) {
    GraphicsReport(msg::kGetAlfapageMissing);
    return Done(call);
  }
  return Done(call, page->alpha != nullptr ? static_cast<int32_t>(page->alpha->handle) : 0);
}

bool PageLength(BuiltinCall& call, bool height) {
  Page* page = FindPage(U(call, 1));
  if (page == nullptr) {
    GraphicsReport(height ? msg::kPageLenYMissing : msg::kPageLenXMissing);
    return Done(call);
  }
  return Done(call, height ? page->height : page->width);
}

bool HPageLenX(BuiltinCall& call) {
  return PageLength(call, false);
}
bool HPageLenY(BuiltinCall& call) {
  return PageLength(call, true);
}
bool HPageIsExist(BuiltinCall& call) {
  return Done(call, IsLivePage(U(call, 1)) ? 1 : 0);
}

// --- Graphic operations

bool HPointGet(BuiltinCall& call) {
  return Done(call, PointGet(U(call, 1), ArgInt(call, 2), ArgInt(call, 3)));
}
bool HPointSet(BuiltinCall& call) {
  PointSet(U(call, 1), ArgInt(call, 2), ArgInt(call, 3), U(call, 4));
  return Done(call);
}
bool HBoxfill(BuiltinCall& call) {
  BoxFill(U(call, 1), ArgInt(call, 2), ArgInt(call, 3), ArgInt(call, 4), ArgInt(call, 5),
          U(call, 6));
  return Done(call);
}
bool HExtboxfill(BuiltinCall& call) {
  ExtBoxFill(U(call, 1), ArgInt(call, 2), ArgInt(call, 3), ArgInt(call, 4), ArgInt(call, 5),
             U(call, 6), ArgInt(call, 7));
  return Done(call);
}
bool HMulboxfill(BuiltinCall& call) {
  MulBoxFill(U(call, 1), ArgInt(call, 2), ArgInt(call, 3), ArgInt(call, 4), ArgInt(call, 5),
             U(call, 6));
  return Done(call);
}
bool HReverse(BuiltinCall& call) {
  ReverseBox(U(call, 1), ArgInt(call, 2), ArgInt(call, 3), ArgInt(call, 4), ArgInt(call, 5));
  return Done(call);
}
bool HSepia(BuiltinCall& call) {
  // -1 stands for no keep value, which leaves the toned colour unmixed. A value below -1 is raised
  // to 0 and so counts as given.
  const int32_t keep = call.argc >= 8 ? ArgInt(call, 8) : -1;
  Sepia(U(call, 1), ArgInt(call, 2), ArgInt(call, 3), ArgInt(call, 4), ArgInt(call, 5), U(call, 6),
        U(call, 7), keep < -1 ? 0 : keep);
  return Done(call);
}
bool HCopy(BuiltinCall& call) {
  GrpCopy(U(call, 1), ArgInt(call, 2), ArgInt(call, 3), ArgInt(call, 4), ArgInt(call, 5),
          U(call, 6), ArgInt(call, 7), ArgInt(call, 8));
  return Done(call);
}
bool HSwap(BuiltinCall& call) {
  GrpSwap(U(call, 1), ArgInt(call, 2), ArgInt(call, 3), ArgInt(call, 4), ArgInt(call, 5),
          U(call, 6), ArgInt(call, 7), ArgInt(call, 8));
  return Done(call);
}
bool HExtcopy(BuiltinCall& call) {
  GrpExtCopy(U(call, 1), ArgInt(call, 2), ArgInt(call, 3), ArgInt(call, 4), ArgInt(call, 5),
             U(call, 6), ArgInt(call, 7), ArgInt(call, 8), call.argc >= 9 ? ArgInt(call, 9) : 0);
  return Done(call);
}
bool HAlfaTabledCopy(BuiltinCall& call) {
  uint32_t count = 0;
  // When argument 10 is no integer array, table is nullptr and count 0, and GrpAlfaTabledCopy
  // makes the report.
  const int32_t* table = IntArrayArg(call, 10, &count);
  GrpAlfaTabledCopy(U(call, 1), ArgInt(call, 2), ArgInt(call, 3), ArgInt(call, 4), ArgInt(call, 5),
                    U(call, 6), ArgInt(call, 7), ArgInt(call, 8), U(call, 9), table, count);
  return Done(call);
}
bool HMakeAlfaTable(BuiltinCall& call) {
  uint32_t count = 0;
  const int32_t* table = IntArrayArg(call, 3, &count);
  MakeAlfaTable(U(call, 1), U(call, 2), table, count);
  return Done(call);
}
bool HRgb(BuiltinCall& call) {
  return Done(call, static_cast<int32_t>(Rgb(ArgInt(call, 1), ArgInt(call, 2), ArgInt(call, 3))));
}

// --- Geometric copies

ClipRect RectArgs(BuiltinCall& call, int k) {
  // Four arguments in a row from k on: k = 2 reads arguments 2 to 5 as x, y, width and height.
  return ClipRect{ArgInt(call, k), ArgInt(call, k + 1), ArgInt(call, k + 2), ArgInt(call, k + 3)};
}
bool HModifyCopy(BuiltinCall& call) {
  GrpModifyCopy(U(call, 1), RectArgs(call, 2), U(call, 6), RectArgs(call, 7), ArgFloat(call, 11),
                ArgFloat(call, 12), ArgFloat(call, 13));
  return Done(call);
}
bool HModcopy(BuiltinCall& call) {
  GrpModCopy(U(call, 1), RectArgs(call, 2), U(call, 6), RectArgs(call, 7));
  return Done(call);
}
bool HMosaic(BuiltinCall& call) {
  MakeMosaic(U(call, 1), ArgInt(call, 2), ArgInt(call, 3), ArgInt(call, 4), ArgInt(call, 5),
             U(call, 6), ArgInt(call, 7), ArgInt(call, 8), ArgInt(call, 9));
  return Done(call);
}

// --- Sprites

// The rectangle and destination of sprite_create and its file form: argc
// counts the first parameter. Returns false when the destination is
// missing (reported).
bool SpritePlacement(BuiltinCall& call, const Page* source, ClipRect* rect, Page** dest) {
  int32_t argc = call.argc;
  if (argc != 1 && argc != 5 && argc != 6) {
    GraphicsReport(msg::kSpriteCreateParams);
    // Other counts are brought to a valid form after the report: 2, 3 or 4 arguments fall back to
    // the whole source, 7 or more are treated as 6.
    argc = argc < 5 ? 1 : 6;
  }
  *rect = argc == 1 ? ClipRect{0, 0, source->width, source->height} : RectArgs(call, 2);
  *dest = argc >= 6 ? FindPage(U(call, 6)) : FrontBuffer();
  // The destination can also be missing without a sixth argument, when no front buffer has been
  // set.
  if (*dest == nullptr) {
    GraphicsReport(msg::kSpriteCreateDstMissing);
    return false;
  }
  if (rect->w <= 0 || rect->h <= 0) GraphicsReport(msg::kSpriteCreateSize);
  return true;
}

bool SpriteCreateCommon(BuiltinCall& call, bool transformed) {
  Page* source = FindPage(U(call, 1));
  if (source == nullptr) {
    GraphicsReport(msg::kSpriteCreateMissing);
    return Done(call);
  }
  ClipRect rect;
  Page* dest;
  if (!SpritePlacement(call, source, &rect, &dest)) return Done(call);
  return Done(call, static_cast<int32_t>(CreateSprite(source, rect, dest, transformed)->handle));
}

bool HSpriteCreate(BuiltinCall& call) {
  return SpriteCreateCommon(call, false);
}
bool HSpriteCreateExt(BuiltinCall& call) {
  return SpriteCreateCommon(call, true);
}

bool SpriteCreateFileCommon(BuiltinCall& call, bool transformed) {
  // The four values are passed on whatever the count; SpriteCreateFile reads them only for five or
  // more arguments.
  int32_t rect[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) rect[i] = ArgInt(call, 2 + i);
  const uint32_t topage = call.argc >= 6 ? U(call, 6) : 0;
  return Done(call, static_cast<int32_t>(SpriteCreateFile(ArgString(call, 1), transformed, rect,
                                                          call.argc, topage)));
}
bool HSpriteCreateFile(BuiltinCall& call) {
  return SpriteCreateFileCommon(call, false);
}
bool HSpriteCreateFileExt(BuiltinCall& call) {
  return SpriteCreateFileCommon(call, true);
}

bool HSpriteRelease(BuiltinCall& call) {
  if (Sprite* s = SpriteOrReport(call, "sprite_release")) ReleaseSprite(s);
  return Done(call);
}

bool HSpritePaste(BuiltinCall& call) {
  Sprite* s = FindSprite(U(call, 1));
  if (s == nullptr) {
    GraphicsReport(msg::kSpritePasteMissing);
    return Done(call);
  }
  Page* target = FindPage(U(call, 2));
  if (target == nullptr) {
    GraphicsReport(msg::kSpritePasteDstMissing);
    return Done(call);
  }
  // Both coordinates must be given to choose the place; with three arguments the call acts as the
  // form without a position.
  if (call.argc >= 4) {
    SpritePasteAt(s, target, ArgInt(call, 3), ArgInt(call, 4));
  } else {
    SpritePaste(s, target, EngineClock());
  }
  return Done(call);
}

// Shared body of the four priority calls. With one argument op gets nullptr as its reference; a
// second argument that names no live sprite is reported and the order stays as it is, so it is not
// mistaken for the one-argument form.
bool Priority(BuiltinCall& call, void (*op)(Sprite*, Sprite*), const char* first_missing,
              const char* second_missing) {
  Sprite* s = FindSprite(U(call, 1));
  if (s == nullptr) {
    GraphicsReport(first_missing);
    return Done(call);
  }
  Sprite* ref = nullptr;
  if (call.argc >= 2) {
    ref = FindSprite(U(call, 2));
    if (ref == nullptr) {
      GraphicsReport(second_missing);
      return Done(call);
    }
  }
  op(s, ref);
  return Done(call);
}
bool HPriorityLow(BuiltinCall& call) {
  return Priority(call, SpritePriorityLow, msg::kPriorityLow1, msg::kPriorityLow2);
}
bool HPriorityHigh(BuiltinCall& call) {
  return Priority(call, SpritePriorityHigh, msg::kPriorityHigh1, msg::kPriorityHigh2);
}
bool HPriorityLowSingle(BuiltinCall& call) {
  return Priority(call, SpritePriorityLowSingle, msg::kPriorityLowSingle1,
                  msg::kPriorityLowSingle2);
}
bool HPriorityHighSingle(BuiltinCall& call) {
  return Priority(call, SpritePriorityHighSingle, msg::kPriorityHighSingle1,
                  msg::kPriorityHighSingle2);
}
bool HSpritePush(BuiltinCall& call) {
  SpritePushAll();
  return Done(call);
}
bool HSpritePop(BuiltinCall& call) {
  SpritePopAll();
  return Done(call);
}
bool HSpriteIsExist(BuiltinCall& call) {
  return Done(call, FindSprite(U(call, 1)) ? 1 : 0);
}
bool HSpriteGetPage(BuiltinCall& call) {
  Sprite* s = FindSprite(U(call, 1));
  if (s == nullptr) {
    GraphicsReport(msg::kSpriteGetPageMissing);
    return Done(call);
  }
  return Done(call, static_cast<int32_t>(s->source->handle));
}

// --- Timelines

bool HSpriteMove(BuiltinCall& call) {
  if (Sprite* s = SpriteOrReport(call, "sprite_move")) {
    SpriteMove(s, ArgInt(call, 2), ArgInt(call, 3), call.argc >= 4 ? ArgInt(call, 4) : 0,
               EngineClock());
  }
  return Done(call);
}

// A waiting built-in: not finished while the watched state is 1.
bool WaitWhile(BuiltinCall& call, bool busy) {
  // The call returns false with the wake-up time set just past the present, so the script is held
  // and the state is looked at again later. A missing sprite gives busy = false in the callers, so
  // a script does not wait for a sprite that is gone.
  if (busy) {
    WaitUntil(call) = EngineClock() + 1;
    PushInt(call, 0);
    return false;
  }
  WaitUntil(call) = 0;
  return Done(call);
}

bool HSpriteMoveWait(BuiltinCall& call) {
  Sprite* s = SpriteOrReport(call, "sprite_move_wait");
  return WaitWhile(call, s != nullptr && s->move_state == 1);
}
bool HSpriteAnimateWait(BuiltinCall& call) {
  Sprite* s = SpriteOrReport(call, "sprite_animate_wait");
  return WaitWhile(call, s != nullptr && s->anim.s.state == 1);
}
bool HSpriteAlfaWait(BuiltinCall& call) {
  Sprite* s = SpriteOrReport(call, "sprite_alfa_wait");
  return WaitWhile(call, s != nullptr && s->fade.s.state == 1);
}
bool HSpriteIsMove(BuiltinCall& call) {
  Sprite* s = FindSprite(U(call, 1));
  if (s == nullptr) {
    GraphicsReport(msg::kIsSpriteMoveMissing);
    return Done(call);
  }
  return Done(call, SpriteIsMoving(s) ? 1 : 0);
}
bool HSpriteGetPosX(BuiltinCall& call) {
  Sprite* s = SpriteOrReport(call, "sprite_tl_set");
  return Done(call, s != nullptr ? SpritePosX(s) : 0);
}
bool HSpriteGetPosY(BuiltinCall& call) {
  Sprite* s = SpriteOrReport(call, "sprite_tl_set");
  return Done(call, s != nullptr ? SpritePosY(s) : 0);
}

// The parameters after the sprite as integers (at most 200 are read; longer
// lists cannot fit any table and are refused as too long).
int32_t IntParams(BuiltinCall& call, int32_t* out, int32_t capacity) {
  // n is the full number given, even when only capacity values were stored. Callers must compare
  // it with the capacity before using the array.
  const int32_t n = call.argc - 1;
  const int32_t take = n < capacity ? n : capacity;
  for (int32_t i = 0; i < take; ++i) out[i] = ArgInt(call, 2 + i);
  return n;
}

constexpr int32_t kParamCapacity = 2 * kAnimationEntries + 2;

// mode selects the timeline function: 0 SpriteAnimateDefine, 1 SpriteAnimateAdd, 2
// SpriteAnimateDefineAbs. The parameters go through unchecked except for their number, and a false
// from the timeline function is reported as too many frames.
bool AnimateDefine(BuiltinCall& call, const char* name, int mode) {
  Sprite* s = SpriteOrReport(call, name);
  if (s == nullptr) return Done(call);
  int32_t values[kParamCapacity];
  const int32_t n = IntParams(call, values, kParamCapacity);
  // Only the plain definition has a stop form; the others need entries.
  if (n == 0 && mode != 0) return Done(call);
  bool ok = false;
  // A longer list leaves ok false and takes the same report, because values then holds only its
  // beginning.
  if (n <= kParamCapacity) {
    const uint32_t now = EngineClock();
    if (mode == 0) ok = SpriteAnimateDefine(s, values, n, now);
    if (mode == 1) ok = SpriteAnimateAdd(s, values, n, now);
    if (mode == 2) ok = SpriteAnimateDefineAbs(s, values, n, now);
  }
  if (!ok) ReportWithName(name, msg::kTooManyFramesSuffix);
  return Done(call);
}
bool HAnimateDefine(BuiltinCall& call) {
  return AnimateDefine(call, "sprite_animate_define", 0);
}
bool HAnimateAdd(BuiltinCall& call) {
  return AnimateDefine(call, "sprite_animate_add", 1);
}
bool HAnimateDefineAbs(BuiltinCall& call) {
  // The sprite is looked up here first because a missing one is reported under the name of the
  // plain definition; the name passed to AnimateDefine then serves only for too many frames.
  Sprite* s = FindSprite(U(call, 1));
  if (s == nullptr) {
    ReportWithName("sprite_animate_define", msg::kSpriteMissingSuffix);
    return Done(call);
  }
  return AnimateDefine(call, "sprite_animate_define_abs", 2);
}

bool AlfaDefine(BuiltinCall& call, bool abs) {
  Sprite* s = SpriteOrReport(call, "sprite_alfa_define");
  if (s == nullptr) return Done(call);
  int32_t values[kParamCapacity];
  const int32_t n = IntParams(call, values, kParamCapacity);
  if (n == 0) return Done(call);
  // The length test must come first: it keeps SpriteAlfaDefine from reading n values out of an
  // array that holds fewer.
  if (n > kParamCapacity || !SpriteAlfaDefine(s, values, n, EngineClock(), abs)) {
    ReportWithName(abs ? "sprite_alfa_define_abs" : "sprite_alfa_define",
                   msg::kTooManyFramesSuffix);
  }
  return Done(call);
}
bool HAlfaDefine(BuiltinCall& call) {
  return AlfaDefine(call, false);
}
bool HAlfaDefineAbs(BuiltinCall& call) {
  return AlfaDefine(call, true);
}

bool HAlfaSet(BuiltinCall& call) {
  if (Sprite* s = SpriteOrReport(call, "sprite_alfa_set")) {
    SpriteAlfaSet(s, ArgInt(call, 2), call.argc >= 3 ? ArgInt(call, 3) : 0, EngineClock());
  }
  return Done(call);
}
bool HTlSet(BuiltinCall& call) {
  if (Sprite* s = SpriteOrReport(call, "sprite_tl_set")) SpriteTlSet(s, ArgInt(call, 2));
  return Done(call);
}
bool HRotate(BuiltinCall& call) {
  if (Sprite* s = SpriteOrReport(call, "sprite_rotate")) {
    SpriteRotate(s, ArgFloat(call, 2), call.argc >= 3 ? ArgInt(call, 3) : 0,
                 call.argc >= 4 && ArgInt(call, 4) != 0, EngineClock());
  }
  return Done(call);
}

// Reads value and time pairs after the sprite; an odd parameter left over is a final value without
// a time. Five parameters, arguments 2 to 6, give two pairs from 2 to 5 and the final value from
// 6.
bool ScaleDefine(BuiltinCall& call, bool x_axis) {
  const char* name = x_axis ? "sprite_xmodify_define" : "sprite_ymodify_define";
  Sprite* s = SpriteOrReport(call, name);
  if (s == nullptr) return Done(call);
  const int32_t n = call.argc - 1;
  if (n <= 0) return Done(call);
  float values[kFadeEntries + 1];
  int32_t times[kFadeEntries + 1];
  const int32_t pairs = n / 2;
  const bool final_value = n % 2 != 0;
  // Both forms need fewer pairs than kFadeEntries, and a final value takes an entry of its own.
  // The test stands before the loop because the arrays hold just kFadeEntries + 1 items.
  bool ok = pairs + (final_value ? 1 : 0) <= kFadeEntries && pairs < kFadeEntries;
  if (ok) {
    for (int32_t i = 0; i < pairs; ++i) {
      values[i] = ArgFloat(call, 2 + 2 * i);
      times[i] = ArgInt(call, 3 + 2 * i);
    }
    if (final_value) values[pairs] = ArgFloat(call, call.argc);
    ok = SpriteScaleDefine(s, x_axis, values, times, pairs, final_value, EngineClock());
  }
  if (!ok) ReportWithName(name, msg::kTooManyFramesSuffix);
  return Done(call);
}
bool HXModifyDefine(BuiltinCall& call) {
  return ScaleDefine(call, true);
}
bool HYModifyDefine(BuiltinCall& call) {
  return ScaleDefine(call, false);
}

bool ScaleSet(BuiltinCall& call, bool x_axis) {
  if (Sprite* s = SpriteOrReport(call, x_axis ? "sprite_xmodify_set" : "sprite_ymodify_set")) {
    SpriteScaleSet(s, x_axis, ArgFloat(call, 2), call.argc >= 3 ? ArgInt(call, 3) : 0,
                   EngineClock());
  }
  return Done(call);
}
bool HXModifySet(BuiltinCall& call) {
  return ScaleSet(call, true);
}
bool HYModifySet(BuiltinCall& call) {
  return ScaleSet(call, false);
}

// --- Presentation

bool HInvalidateRect(BuiltinCall& call) {
  Page* page = FindPage(U(call, 1));
  if (page == nullptr) {
    GraphicsReport(msg::kInvalidateRectMissing);
  } else if (call.argc < 5) {
    // Fewer than five arguments cannot hold a page and a full rectangle, so the whole page is
    // marked.
    MarkPageDirty(page);
  } else {
    MarkDirty(page, RectArgs(call, 2));
  }
  return Done(call);
}
bool HInvalidateDisable(BuiltinCall& call) {
  InvalidateDisable();
  return Done(call);
}
bool HInvalidateEnable(BuiltinCall& call) {
  InvalidateEnable();
  return Done(call);
}
bool HGrpHome(BuiltinCall& call) {
  SetShake(ArgInt(call, 1), ArgInt(call, 2));
  return Done(call);
}

struct NamedHandler {
  const char* name;
  BuiltinHandler handler;
};

// Names must match kBuiltinKeys letter for letter: KeyOfName returns 0 for one that does not, and
// its handler is then left unbound without a report. The order of the entries does not matter.
constexpr NamedHandler kHandlers[] = {
    {"page_create", HPageCreate},
    {"page_create_withalfa", HPageCreateWithAlfa},
    {"page_release", HPageRelease},
    {"page_set_antidata", HPageSetAntidata},
    {"get_alfapage", HGetAlfapage},
    {"page_len_x", HPageLenX},
    {"page_len_y", HPageLenY},
    {"page_is_exist", HPageIsExist},
    {"grp_point_get", HPointGet},
    {"grp_point_set", HPointSet},
    {"grp_boxfill", HBoxfill},
    {"grp_extboxfill", HExtboxfill},
    {"grp_mulboxfill", HMulboxfill},
    {"grp_reverse", HReverse},
    {"grp_sepia", HSepia},
    {"grp_copy", HCopy},
    {"grp_swap", HSwap},
    {"grp_extcopy", HExtcopy},
    {"grp_alfa_tabled_copy", HAlfaTabledCopy},
    {"make_alfa_table", HMakeAlfaTable},
    {"rgb", HRgb},
    {"grp_modify_copy", HModifyCopy},
    {"grp_modcopy", HModcopy},
    {"make_mosaic", HMosaic},
    {"sprite_create", HSpriteCreate},
    {"sprite_create_ext", HSpriteCreateExt},
    {"sprite_create_file", HSpriteCreateFile},
    {"sprite_create_file_ext", HSpriteCreateFileExt},
    {"sprite_paste", HSpritePaste},
    {"sprite_release", HSpriteRelease},
    {"sprite_push", HSpritePush},
    {"sprite_pop", HSpritePop},
    {"sprite_move", HSpriteMove},
    {"sprite_priority_low", HPriorityLow},
    {"sprite_priority_high", HPriorityHigh},
    {"sprite_priority_low_single", HPriorityLowSingle},
    {"sprite_priority_high_single", HPriorityHighSingle},
    {"sprite_is_exist", HSpriteIsExist},
    {"sprite_get_page", HSpriteGetPage},
    {"sprite_move_wait", HSpriteMoveWait},
    {"sprite_animate_define", HAnimateDefine},
    {"sprite_animate_define_abs", HAnimateDefineAbs},
    {"sprite_animate_add", HAnimateAdd},
    {"sprite_animate_wait", HSpriteAnimateWait},
    {"sprite_alfa_define", HAlfaDefine},
    {"sprite_alfa_define_abs", HAlfaDefineAbs},
    {"sprite_alfa_set", HAlfaSet},
    {"sprite_alfa_wait", HSpriteAlfaWait},
    {"sprite_tl_set", HTlSet},
    {"sprite_get_pos_x", HSpriteGetPosX},
    {"sprite_get_pos_y", HSpriteGetPosY},
    {"sprite_is_move", HSpriteIsMove},
    {"sprite_rotate", HRotate},
    {"sprite_xmodify_define", HXModifyDefine},
    {"sprite_xmodify_set", HXModifySet},
    {"sprite_ymodify_define", HYModifyDefine},
    {"sprite_ymodify_set", HYModifySet},
    {"invalidate_disable", HInvalidateDisable},
    {"invalidate_enable", HInvalidateEnable},
    {"invalidate_rect", HInvalidateRect},
    {"grp_home", HGrpHome},
};

uint32_t KeyOfName(const char* name) {
  for (const BuiltinKeyInfo& info : kBuiltinKeys) {
    if (std::strcmp(info.name, name) == 0) return info.key;
  }
  return 0;
}

}  // namespace

void RegisterGraphicsBuiltins() {
  SetGraphicsReportSink(ToScriptReporter);
  SetGraphicsRandom(ScriptRandom);
  constexpr size_t kCount = sizeof kHandlers / sizeof kHandlers[0];
  BuiltinBinding bindings[kCount];
  size_t n = 0;
  for (const NamedHandler& h : kHandlers) {
    const uint32_t key = KeyOfName(h.name);
    if (key != 0) bindings[n++] = BuiltinBinding{key, h.handler};
  }
  RegisterBuiltins(bindings, n);
  SetCaptureHandler(WriteWindowCapturePng);
}

// Builds a sprite from a picture file in this order: load the picture or make a 1 x 1 page, attach
// the mask picture if there is one, settle rectangle and destination, create the sprite. An early
// return gives 0 and must first release the pages loaded so far, since until the end no sprite
// owns them.
uint32_t SpriteCreateFile(const char* name, bool transformed, const int32_t* rect_args,
                          int32_t argc, uint32_t topage) {
  char found[kPictureNameSize];
  Page* page = nullptr;
  for (int attempt = 0; attempt < kPictureLookups && page == nullptr; ++attempt) {
    if (LookupPicture(name, found, sizeof found)) page = LoadPictureCopy(found);
    if (page != nullptr) break;
    // A release run gives up at once without a report. In other modes each miss is reported and
    // the loop looks again, so a file supplied meanwhile is found; after the third the code goes
    // on without the picture.
    if (GetRunMode() == RunMode::Release) break;
    GraphicsReport(msg::kSpriteCreateFileMissing, found);
  }
  if (page == nullptr) {
    // A 1 x 1 page takes the place of a missing picture so that the steps below have one to work
    // with. A name with an underscore before the dot, such as face_.bmp, makes it 8 bits deep,
    // others 24.
    page = CreatePage(1, 1, std::strstr(name, "_.") != nullptr ? 8 : 24, false);
  }
  // The mask: the base name with an underscore.
  char mask_name[kPictureNameSize + 1];
  // The size passed is one less than the buffer, which leaves room for the underscore appended
  // next: face becomes face_.
  PictureBaseName(name, mask_name, sizeof mask_name - 1);
  std::strcat(mask_name, "_");
  char mask_file[kPictureNameSize];
  if (LookupPicture(mask_name, mask_file, sizeof mask_file)) {
    Page* mask = LoadPictureCopy(mask_file);
    // A mask must be 8 bits deep and have the picture's size; the depth is checked first, so only
    // one problem is reported. A mask that comes back as nullptr counts as no mask.
    const char* problem = nullptr;
    if (mask != nullptr && !mask->indexed) problem = msg::kSpriteCreateFileDepth;
    if (mask != nullptr && problem == nullptr &&
        (mask->width != page->width || mask->height != page->height)) {
      problem = msg::kSpriteCreateFileSize;
    }
    if (problem != nullptr) {
      GraphicsReport(problem, mask_file);
      // The mask is not attached yet, so it has to be released separately from the page.
      ReleasePage(mask, true);
      ReleasePage(page, true);
      return 0;
    }
    // From here on the page owns its mask, so the release further down needs to name only the
    // page.
    if (mask != nullptr) AttachAlphaPage(page, mask, true);
  }
  int32_t n = argc;
  if (n != 1 && n != 5 && n != 6) {
    GraphicsReport(msg::kSpriteCreateParams);
    n = n < 5 ? 1 : 6;
  }
  ClipRect rect = n == 1 ? ClipRect{0, 0, page->width, page->height}
                         : ClipRect{rect_args[0], rect_args[1], rect_args[2], rect_args[3]};
  Page* dest = n >= 6 ? FindPage(topage) : FrontBuffer();
  if (dest == nullptr) {
    GraphicsReport(msg::kSpriteCreateDstMissing);
    ReleasePageAndOwnedAlpha(page);
    return 0;
  }
  if (rect.w <= 0 || rect.h <= 0) GraphicsReport(msg::kSpriteCreateSize);
  Sprite* s = CreateSprite(page, rect, dest, transformed);
  // The page was loaded for this sprite alone, so the sprite is made its owner;
  // SpriteCreateCommon, which works on a page the script supplied, does not set this.
  s->owns_source = 1;
  return s->handle;
}

// --- Life cycle

void CreateScreenPage(int32_t width, int32_t height) {
  // The handle is stored because scripts can later choose another front buffer; GraphicsAfterRun
  // uses it to bring this page back.
  Page* page = CreatePage(width, height, 24, true);
  g_screen_page = page->handle;
  SetFrontBuffer(page);
}

uint32_t ScreenPageHandle() {
  return g_screen_page;
}

void MarkGraphicsPermanent() {
  MarkAllPagesResident();
  MarkAllSpritesResident();
}

void ResetGraphics() {
  ResetSprites();
}

void GraphicsAfterRun() {
  // A screen page that has been freed is simply not found, and the current front buffer then
  // stays. The second test avoids marking an unchanged front buffer dirty all over again.
  Page* screen = FindPage(g_screen_page);
  if (screen != nullptr && screen != FrontBuffer()) SetFrontBuffer(screen);
}

void ReleaseGraphics() {
  // Sprites go first because they refer to pages as source and destination.
  ReleaseAllSprites();
  ReleaseAllPages();
}

bool GraphicsFrameDue(bool forced) {
  // The limiter remembers the time of a yes, so asking without presenting afterwards uses up the
  // frame's turn.
  return FrameLimiter(EngineClock(), forced);
}
void GraphicsPresent() {
  FrameStep(EngineClock());
}

int32_t GetFrontbufferHandle() {
  return FrontBuffer() != nullptr ? static_cast<int32_t>(FrontBuffer()->handle) : 0;
}

bool SetFrontbufferHandle(int32_t page, int32_t* previous) {
  *previous = GetFrontbufferHandle();
  // The previous handle has been stored by now, so the caller has it even when the new page does
  // not exist and the front buffer stays.
  Page* p = FindPage(static_cast<uint32_t>(page));
  if (p == nullptr) return false;
  SetFrontBuffer(p);
  return true;
}

}  // namespace vk
