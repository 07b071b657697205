// The text-settings record shared by the fontout built-ins and the message
// console, the per-thread text stack and the anti-alias mode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

struct ScriptThread;

inline constexpr size_t kFaceSize = 32;

struct TextSettings {
  char face[kFaceSize];  // code page 932, zero-terminated
  int32_t style;
  int32_t thicken;  // 1 when the face contains "明朝": every glyph drawn twice
  int32_t size;     // character height in pixels
  int32_t width;    // character width (lfWidth)
  int32_t pitch;    // line pitch of the console
  uint32_t colour;  // 0x00BBGGRR
  int32_t shadow;   // effect colour in bits 0-23, effect kind in bits 24-30
  int32_t reserved0;
  int32_t reserved1;
  uint32_t page;  // output page handle
  int32_t x, y;   // top-left of the next character
  int32_t area_x, area_y, area_w, area_h;
  int32_t indent;
  int32_t cache_match;
  TextSettings* next;  // the record below on the stack
};

enum EffectKind : int32_t { kEffectShadow = 0, kEffectOutline = 1, kEffectOutlineShadow = 2 };
inline int32_t EffectKindOf(int32_t shadow) {
  return (shadow >> 24) & 0x7F;
}

// Positions and sizes come from scripts and saves: arithmetic on them wraps
// as script integers do.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The defaults, page = the current front buffer.
void DefaultTextSettings(TextSettings* s);
// Copies the face bounded and sets thicken from it.
void SetTextFace(TextSettings* s, const char* face);
// Sets face (kept when empty), size and the derived defaults (-1 for width,
// pitch or style: size / 2, size * 5 / 4, 0).
void SetTextFont(TextSettings* s, const char* face, int32_t size, int32_t width, int32_t pitch,
                 int32_t style);

// Byte offset of `needle` in text[0..length), stepping by characters; -1.
int64_t FindCharwise(const char* text, size_t length, const char* needle);

// --- The text stack of a script thread (kept in ScriptThread::textSettings).
// The top record; pushes a copy of the defaults when the stack is empty.
TextSettings* CurrentTextSettings(ScriptThread* t);
void PushTextSettings(ScriptThread* t);
void PopTextSettings(ScriptThread* t);
// Frees the whole stack (thread reset and end).
void ReleaseTextStack(ScriptThread* t);

// --- Anti-alias mode: 0 off, 1 on, 2 on except while skipping.
void SetAntiAliasMode(int32_t mode);
int32_t AntiAliasMode();
bool AntiAliasActive();

}  // namespace vk
