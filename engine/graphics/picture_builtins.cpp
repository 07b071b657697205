/*
 * Connects script calls to the picture functions: a handler reads its arguments, counted from 1,
 * pushes one integer result and returns true. RegisterPictureBuiltins looks up each key by name
 * and binds the handlers in one call. Page handles travel as signed integers, and the casts in
 * both directions keep their 32 bits.
 */
#include "engine/graphics/picture_builtins.h"

#include "engine/graphics/page.h"
#include "engine/script/builtin.h"
#include "engine/script/builtin_keys.h"

namespace vk {
namespace {

bool HandlePageCreateFile(BuiltinCall& call) {
  PushInt(call, int32_t(PageCreateFile(ArgString(call, 1), false)->handle));
  return true;
}

bool HandlePageCreateFileWithAlfa(BuiltinCall& call) {
  PushInt(call, int32_t(PageCreateFile(ArgString(call, 1), true)->handle));
  return true;
}

bool HandlePicUnpack(BuiltinCall& call) {
  // The point counts only when both coordinates are given; with three arguments the third is
  // ignored and the picture goes to (0, 0).
  const bool has_point = call.argc >= 4;
  PicUnpack(uint32_t(ArgInt(call, 1)), ArgString(call, 2), has_point ? ArgInt(call, 3) : 0,
            has_point ? ArgInt(call, 4) : 0);
  PushInt(call, 0);
  return true;
}

bool HandlePicLenX(BuiltinCall& call) {
  PushInt(call, PicLength(ArgString(call, 1), false));
  return true;
}

bool HandlePicLenY(BuiltinCall& call) {
  PushInt(call, PicLength(ArgString(call, 1), true));
  return true;
}

bool HandlePicIsExist(BuiltinCall& call) {
  PushInt(call, PicIsExist(ArgString(call, 1)) ? 1 : 0);
  return true;
}

// A name without an entry gives key 0.
uint32_t KeyOf(const char* name) {
  const BuiltinKeyInfo* info = FindBuiltinByName(name);
  return info ? info->key : 0;
}

}  // namespace

void RegisterPictureBuiltins() {
  const BuiltinBinding bindings[] = {
      {KeyOf("page_create_file"), HandlePageCreateFile},
      {KeyOf("page_create_file_withalfa"), HandlePageCreateFileWithAlfa},
      {KeyOf("pic_unpack"), HandlePicUnpack},
      {KeyOf("pic_len_x"), HandlePicLenX},
      {KeyOf("pic_len_y"), HandlePicLenY},
      {KeyOf("pic_is_exist"), HandlePicIsExist},
  };
  RegisterBuiltins(bindings, sizeof bindings / sizeof bindings[0]);
}

}  // namespace vk
