/*
 * Keeps each script thread's text settings as a linked stack whose top record is the current one,
 * and fills in values derived from the face and size. CurrentTextSettings creates a record on
 * demand, so callers need no prior push. The anti-alias mode is one value for all threads.
 */
#include "engine/text/text_settings.h"

#include <cstring>

#include "common/cp932.h"
#include "engine/graphics/page.h"
#include "engine/script/threads.h"
#include "engine/text/glyph_cache.h"
#include "engine/text/text_messages.h"

namespace vk {
namespace {

int32_t g_anti_alias = 0;

// Returns a reference so that push and pop can replace the thread's top pointer in place.
TextSettings*& StackTop(ScriptThread* t) {
  return *reinterpret_cast<TextSettings**>(&t->textSettings);
}

}  // namespace

void DefaultTextSettings(TextSettings* s) {
  std::memset(s, 0, sizeof *s);
  SetTextFace(s, kDefaultFace);
  s->size = 20;
  s->width = 10;
  s->pitch = 25;
  s->colour = 0xFFFFFF;
  s->shadow = -1;
  s->reserved1 = -1;
  s->page = FrontBuffer() ? FrontBuffer()->handle : 0;
  s->area_w = 640;
  s->area_h = 480;
  // Comes last because the match is judged on the finished record.
  s->cache_match = GlyphCacheMatches(*s) ? 1 : 0;
}

// Stepping over double-byte characters whole prevents a match that starts on a second byte.
int64_t FindCharwise(const char* text, size_t length, const char* needle) {
  const size_t n = std::strlen(needle);
  size_t i = 0;
  while (i < length) {
    if (i + n <= length && std::memcmp(text + i, needle, n) == 0) return static_cast<int64_t>(i);
    i += (IsLeadByte(text[i]) && i + 1 < length) ? 2 : 1;
  }
  return -1;
}

void SetTextFace(TextSettings* s, const char* face) {
  CopyBounded(s->face, sizeof s->face, face ? face : "");
  s->thicken = FindCharwise(s->face, std::strlen(s->face), kMinchoMark) >= 0 ? 1 : 0;
}

void SetTextFont(TextSettings* s, const char* face, int32_t size, int32_t width, int32_t pitch,
                 int32_t style) {
  if (face && face[0]) SetTextFace(s, face);
  s->size = size;
  s->width = width == -1 ? size / 2 : width;
  // Widened so that a huge size does not overflow before the division; size 20 gives 25.
  s->pitch = pitch == -1 ? static_cast<int32_t>(static_cast<int64_t>(size) * 5 / 4) : pitch;
  s->style = style == -1 ? 0 : style;
  s->cache_match = GlyphCacheMatches(*s) ? 1 : 0;
}

TextSettings* CurrentTextSettings(ScriptThread* t) {
  if (!StackTop(t)) PushTextSettings(t);
  return StackTop(t);
}

// The new record starts from the defaults, not from the one below it.
void PushTextSettings(ScriptThread* t) {
  TextSettings* s = new TextSettings;
  DefaultTextSettings(s);
  s->next = StackTop(t);
  StackTop(t) = s;
}

void PopTextSettings(ScriptThread* t) {
  TextSettings* s = StackTop(t);
  if (!s) return;
  StackTop(t) = s->next;
  delete s;
}

void ReleaseTextStack(ScriptThread* t) {
  while (StackTop(t)) PopTextSettings(t);
}

void SetAntiAliasMode(int32_t mode) {
  g_anti_alias = mode;
}
int32_t AntiAliasMode() {
  return g_anti_alias;
}
// Any mode other than 1 or 2 counts as off.
bool AntiAliasActive() {
  return g_anti_alias == 1 || (g_anti_alias == 2 && !IsSkipping());
}

}  // namespace vk
