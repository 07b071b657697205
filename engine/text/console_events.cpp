/*
 * Holds console events in one process-wide queue until a flush fires them in the order they were
 * raised. An event carries either a list of integers or one text, and the flush turns these into
 * script values for FireEvent. An optional observer sees each event just before it fires.
 */
#include "engine/text/console_events.h"

#include <string>

#include "engine/script/threads.h"
#include "engine/script/values.h"

namespace vk {
namespace {

struct QueuedEvent {
  uint32_t key;
  std::vector<int32_t> values;
  bool has_text;
  std::string text;
};
std::vector<QueuedEvent> g_queue;
ConsoleEventObserver g_observer = nullptr;

}  // namespace

void RaiseConsoleEvent(uint32_t key, std::initializer_list<int32_t> values) {
  g_queue.push_back(QueuedEvent{key, std::vector<int32_t>(values), false, {}});
}

void RaiseConsoleEvent(uint32_t key, const std::vector<int32_t>& values) {
  g_queue.push_back(QueuedEvent{key, values, false, {}});
}

void RaiseConsoleEventText(uint32_t key, const char* text) {
  // Null becomes an empty text while has_text stays true, so the observer gets "" and not null.
  g_queue.push_back(QueuedEvent{key, {}, true, text ? text : ""});
}

bool FlushConsoleEvents() {
  std::vector<QueuedEvent> events;
  // Events raised while the loop runs land in the emptied g_queue and wait for the next flush.
  events.swap(g_queue);
  for (const QueuedEvent& e : events) {
    if (g_observer) {
      g_observer(e.key, e.values.data(), static_cast<int>(e.values.size()),
                 e.has_text ? e.text.c_str() : nullptr);
    }
    std::vector<Value> values;
    if (e.has_text) {
      values.push_back(MakeString(NewString(e.text.data(), e.text.size())));
    } else {
      // Hook values go in stack order, as `do_event` leaves them (the last
      // argument first), so that the handler's first parameter is the first value.
      for (auto v = e.values.rbegin(); v != e.values.rend(); ++v) values.push_back(MakeInt(*v));
    }
    FireEvent(e.key, values.data(), static_cast<uint32_t>(values.size()));
    for (Value& v : values) ReleaseValue(v);
  }
  return !events.empty();
}

void DropConsoleEvents() {
  g_queue.clear();
}

void SetConsoleEventObserver(ConsoleEventObserver observer) {
  g_observer = observer;
}

}  // namespace vk
