// Console events are queued while the console works and fired once the
// calling instruction or built-in has put its stack in order, so that a
// handler frame pushed on the same thread never sits below values the
// caller still removes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vk {

void RaiseConsoleEvent(uint32_t key, std::initializer_list<int32_t> values);
void RaiseConsoleEvent(uint32_t key, const std::vector<int32_t>& values);
void RaiseConsoleEventText(uint32_t key, const char* text);
// Fires the queued events in order and empties the queue; true when there
// were any.
bool FlushConsoleEvents();
void DropConsoleEvents();

// Tests: an observer that sees each event as it is fired (text is null for
// integer events).
using ConsoleEventObserver = void (*)(uint32_t key, const int32_t* values, int count,
                                      const char* text);
void SetConsoleEventObserver(ConsoleEventObserver observer);

}  // namespace vk
