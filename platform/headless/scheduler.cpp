// The token scheduler of the virtual clock.
//
// Under the virtual clock the threads of the program (the thread that called
// init and every thread started with thread_start) take turns: exactly one
// of them runs, and the turn passes only where a real program would give
// way: in sleep_ms and when lock_enter finds the lock taken. A sleeping
// thread wakes at its virtual wake time; when no thread can run now, the
// clock jumps to the earliest wake time (ties go to the thread that went to
// sleep first). So the run loop's short sleeps, a streaming thread's longer
// ones and waits inside locks all advance one clock, and every run of the
// same program interleaves its threads the same way.
//
// Threads the backend did not start (a test's own threads, say) are not
// scheduled: their sleeps advance the clock at once, as without threads.
//
// A thread that blocks outside these points (a real sleep, a pipe, a
// library's own lock) for a while lends its turn to the next thread and
// rejoins at its next switch point. If no turn changes hands for a long real
// time (a busy wait), the scheduler reports it on stderr and switches itself
// off for the rest of the run, so that a program never hangs on it.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/virtual_clock.h"
#include "platform/headless/headless_internal.h"

namespace plat::headless {
namespace {

struct Participant {
  pid_t tid = 0;  // the kernel's id of the thread, to see whether it is blocked
  bool has_turn = false;
  uint64_t wake = 0;   // virtual ms, while sleeping
  uint64_t order = 0;  // when it went to sleep, for ties
};

struct Blocked {
  Lock* lock;
  Participant* who;
};

// Never destroyed: parked threads may still wait while the process exits.
std::mutex& g_mutex = *new std::mutex;
std::condition_variable& g_turn_changed = *new std::condition_variable;
bool g_enabled = false;
Participant* g_running = nullptr;
std::deque<Participant*>& g_ready = *new std::deque<Participant*>;
std::vector<Participant*>& g_sleeping = *new std::vector<Participant*>;
std::vector<Blocked>& g_blocked = *new std::vector<Blocked>;
// Every record ever made: a thread's record outlives it, since a reset may
// have left it queued.
std::vector<Participant*>& g_all = *new std::vector<Participant*>;
uint64_t g_next_order = 0;
uint64_t g_turns = 0;  // counts hand-overs, to tell progress from a stall
thread_local Participant* t_self = nullptr;

Participant* NewParticipant() {
  auto* p = new Participant;
  g_all.push_back(p);
  return p;
}

std::chrono::milliseconds PatienceFromEnv() {
  const char* text = getenv("VASKOR_SCHEDULER_PATIENCE_MS");
  long value = text ? strtol(text, nullptr, 10) : 0;
  return std::chrono::milliseconds(value > 0 ? value : 20000);
}

// Gives the turn to the next thread (g_mutex held).
void PassTurn() {
  g_running = nullptr;
  Participant* next = nullptr;
  if (!g_ready.empty()) {
    next = g_ready.front();
    g_ready.pop_front();
  } else if (!g_sleeping.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < g_sleeping.size(); ++i) {
      const Participant* a = g_sleeping[i];
      const Participant* b = g_sleeping[best];
      if (a->wake < b->wake || (a->wake == b->wake && a->order < b->order)) best = i;
    }
    next = g_sleeping[best];
    g_sleeping.erase(g_sleeping.begin() + static_cast<ptrdiff_t>(best));
    common::VirtualAdvanceTo(next->wake);
  }
  ++g_turns;
  if (!next) return;  // every thread waits on something outside the scheduler
  next->has_turn = true;
  g_running = next;
  g_turn_changed.notify_all();
}

void MakeReady(Participant* p) {
  g_ready.push_back(p);
  if (!g_running) PassTurn();
}

// Switches the scheduler off for good: every parked thread runs on.
void GiveUp(const char* why) {
  if (!g_enabled) return;
  fprintf(stderr, "virtual clock: %s; threads now run freely and this run may not repeat exactly\n",
          why);
  g_enabled = false;
  g_ready.clear();
  g_sleeping.clear();
  g_blocked.clear();
  g_running = nullptr;
  g_turn_changed.notify_all();
}

// True when the thread sleeps in the kernel (a lock, a pipe, a real sleep),
// or is gone (it ended without a word, or lives only in the parent of a
// forked process).
bool BlockedInKernel(pid_t tid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
  FILE* f = fopen(path, "rb");
  if (!f) return true;
  char text[512];
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = '\0';
  const char* end_of_name = strrchr(text, ')');
  return end_of_name && end_of_name[1] == ' ' && (end_of_name[2] == 'S' || end_of_name[2] == 'D');
}

// Waits until `self` has the turn. While the running thread is blocked
// outside the scheduler's switch points for a while, the turn is lent to the
// next thread (the blocked one rejoins at its next switch point); after a
// long time without any hand-over the scheduler gives up.
void WaitForTurn(std::unique_lock<std::mutex>& hold, Participant* self) {
  using Clock = std::chrono::steady_clock;
  const auto patience = PatienceFromEnv();
  const auto poll = std::chrono::milliseconds(20);
  constexpr int kBlockedPolls = 5;
  auto last_progress = Clock::now();
  uint64_t turns_seen = g_turns;
  int blocked_polls = 0;
  while (g_enabled && !self->has_turn) {
    if (g_turn_changed.wait_for(hold, poll) == std::cv_status::no_timeout) continue;
    if (self->has_turn || !g_enabled) break;
    if (g_turns != turns_seen) {
      turns_seen = g_turns;
      last_progress = Clock::now();
      blocked_polls = 0;
    }
    Participant* running = g_running;
    blocked_polls =
        (running && running->tid && BlockedInKernel(running->tid)) ? blocked_polls + 1 : 0;
    if (blocked_polls >= kBlockedPolls) {
      blocked_polls = 0;
      PassTurn();
    } else if (Clock::now() - last_progress > patience) {
      GiveUp("a thread waited too long for its turn");
    }
  }
}

// Hands the turn on when the caller has it (or nobody has).
void PassTurnIfMine(Participant* self) {
  if (g_running == self || g_running == nullptr) PassTurn();
}

}  // namespace

void SchedulerReset(bool enabled) {
  const char* off = getenv("VASKOR_SCHEDULER");
  bool wanted = enabled && !(off && std::string(off) == "off");
  std::lock_guard<std::mutex> hold(g_mutex);
  if (!wanted) {
    if (g_enabled) GiveUp("the clock is real again");
    return;
  }
  // Threads already parked keep their places; the thread that (re)starts
  // the program has the turn.
  g_enabled = true;
  if (!t_self) t_self = NewParticipant();
  t_self->tid = gettid();
  t_self->has_turn = true;
  g_running = t_self;
  g_turn_changed.notify_all();
}

bool SchedulerSleep(uint32_t ms) {
  std::unique_lock<std::mutex> hold(g_mutex);
  Participant* self = t_self;
  if (!g_enabled || !self) return false;
  self->has_turn = false;
  self->wake = common::VirtualNow() + (ms > 0 ? ms : 1);
  self->order = ++g_next_order;
  g_sleeping.push_back(self);
  PassTurnIfMine(self);
  WaitForTurn(hold, self);
  return true;
}

void* SchedulerNewThread() {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (!g_enabled) return nullptr;
  Participant* p = NewParticipant();
  MakeReady(p);
  return p;
}

void SchedulerThreadBegin(void* participant) {
  if (!participant) return;
  std::unique_lock<std::mutex> hold(g_mutex);
  t_self = static_cast<Participant*>(participant);
  t_self->tid = gettid();
  WaitForTurn(hold, t_self);
}

void SchedulerThreadEnd() {
  std::lock_guard<std::mutex> hold(g_mutex);
  Participant* self = t_self;
  t_self = nullptr;
  if (!self) return;
  if (g_running == self) PassTurn();
}

bool SchedulerWaitForLock(Lock* lock, void* owner) {
  std::unique_lock<std::mutex> hold(g_mutex);
  Participant* self = t_self;
  // A lock held by a thread outside the scheduler is waited for in real
  // time, keeping the turn: that thread runs on its own.
  if (!g_enabled || !self || !owner || owner == self) return false;
  self->has_turn = false;
  g_blocked.push_back({lock, self});
  PassTurnIfMine(self);
  WaitForTurn(hold, self);
  return true;
}

void SchedulerLockReleased(Lock* lock) {
  std::lock_guard<std::mutex> hold(g_mutex);
  for (size_t i = 0; i < g_blocked.size();) {
    if (g_blocked[i].lock == lock) {
      Participant* who = g_blocked[i].who;
      g_blocked.erase(g_blocked.begin() + static_cast<ptrdiff_t>(i));
      MakeReady(who);
    } else {
      ++i;
    }
  }
}

void* SchedulerSelf() {
  return t_self;
}

}  // namespace plat::headless
