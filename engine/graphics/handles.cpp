#include "engine/graphics/handles.h"

#include <unordered_map>

namespace vk {
namespace {

struct HandleTarget {
  Page* page;
  Sprite* sprite;
};

struct HandleSpace {
  uint32_t next = 1;
  std::unordered_map<uint32_t, HandleTarget> live;
};

// Built on first use and never destroyed: handles may be looked up by exit
// handlers after static destructors would have run.
HandleSpace& Space() {
  static HandleSpace* space = new HandleSpace;
  return *space;
}

uint32_t Acquire(HandleTarget target) {
  HandleSpace& s = Space();
  // Skip 0 and handles still in use; terminates because fewer than 2^32 - 1
  // records can be live at once.
  while (s.next == 0 || s.live.count(s.next) != 0) ++s.next;
  uint32_t handle = s.next++;
  s.live.emplace(handle, target);
  return handle;
}

}  // namespace

uint32_t AcquirePageHandle(Page* page) {
  return Acquire({page, nullptr});
}
uint32_t AcquireSpriteHandle(Sprite* sprite) {
  return Acquire({nullptr, sprite});
}

void ReleaseGraphicsHandle(uint32_t handle) {
  Space().live.erase(handle);
}

Page* PageOfHandle(uint32_t handle) {
  auto it = Space().live.find(handle);
  return it == Space().live.end() ? nullptr : it->second.page;
}

Sprite* SpriteOfHandle(uint32_t handle) {
  auto it = Space().live.find(handle);
  return it == Space().live.end() ? nullptr : it->second.sprite;
}

void SetNextHandleForTest(uint32_t next) {
  Space().next = next;
}

}  // namespace vk
