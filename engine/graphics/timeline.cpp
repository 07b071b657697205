/*
 * Stores timeline definitions with their start times and moves them forward whenever a step
 * function is called with the current clock value. Cell, fade and scale timelines share one
 * TimelineState and run through StartTimeline and Advance, while moves and rotation compute their
 * value from a start time and a duration. A new angle or scale, or a move of a transformed sprite,
 * clears render_valid; cell changes, fades and moves of plain sprites mark dirty areas.
 */
#include "engine/graphics/timeline.h"

#include <cstdlib>

#include "engine/graphics/compositor.h"

namespace vk {
namespace {

// Also ends the loop for tables whose durations are all 0, where no entry would ever hold the
// time.
constexpr int kMaxAdvance = 100;  // entries one late step may pass

int32_t Elapsed(uint32_t now, uint32_t start) {
  // |now - start| on the wrapping engine clock.
  const auto d = static_cast<int32_t>(now - start);
  // INT32_MIN has no positive counterpart, so abs would overflow. A start of 0xFFFFFFF0 and a now
  // of 0x10 give 32 across the wrap.
  return d == INT32_MIN ? INT32_MAX : std::abs(d);
}

// Index -1 with a step of 0 ms makes the next Advance enter entry 0 at once without calling
// `remember` for it, so the previous value set by the caller serves as the start of the first
// blend.
void StartTimeline(TimelineState* t, int32_t count, uint32_t step_start) {
  t->count = count;
  t->state = 1;
  t->catch_up = 1;
  t->step_duration = 0;
  t->index = -1;
  t->step_start = step_start;
}

// Start of a definition aligned to the clock, so that timelines with one
// period stay in step: D * (now / D).
uint32_t AlignedStart(uint32_t now, int64_t period) {
  // A period of 0 or beyond 32 bits becomes 1, which makes the start equal to now. With now 1050
  // and period 400 the start is 800, so the first step is already 250 ms in.
  if (period <= 0 || period > UINT32_MAX) period = 1;
  const auto d = static_cast<uint32_t>(period);
  return d * (now / d);
}

// Advances a timeline whose entries have the given durations. `previous` is
// called with the index whose value becomes the previous value. Returns the
// time spent in the current entry; *active is false when nothing runs.
template <typename DurationOf, typename RememberPrevious>
int32_t Advance(TimelineState* t, uint32_t now, DurationOf duration_of, RememberPrevious remember,
                bool* active) {
  *active = false;
  if (t->state == 0) return 0;
  if (t->count <= 0) {
    t->state = 0;
    return 0;
  }
  // With two entries of 100 ms begun at 0, a first step at 250 passes both, wraps to entry 0 with
  // state 2 and a = 50, and step_start becomes 200.
  int64_t a = Elapsed(now, t->step_start);
  if (a >= t->step_duration) {
    const int limit = t->catch_up ? kMaxAdvance : 1;
    for (int i = 0; i < limit; ++i) {
      if (t->index >= 0) remember(t->index);
      const int32_t old_duration = t->step_duration;
      if (++t->index >= t->count) {
        t->index = 0;
        t->state = 2;
      }
      const int32_t d = duration_of(t->index);
      // A negative duration ends the timeline on this entry. The index stays valid, so *active
      // still comes out true and the caller applies the final value once.
      if (d < 0) {
        t->state = 0;
        a = 0;
        break;
      }
      a -= old_duration;
      t->step_duration = d;
      if (a < d) break;
    }
    // Carries the unused time into the next step, so late frames do not add up to a drift.
    t->step_start = now - static_cast<uint32_t>(a);
  }
  *active = t->index >= 0 && t->index < t->count;
  return static_cast<int32_t>(a);
}

// Reads (value, time) pairs and an optional final value into `table`.
// Returns the number of entries, or -1 when more than max_pairs pairs or
// max_entries entries would be stored.
int32_t ReadPairs(const int32_t* values, int32_t count, TimelineEntry* table, int32_t max_pairs,
                  int32_t max_entries) {
  // {5, 100, 6, 200, 7} gives (5, 100), (6, 200) and (7, -1). The limits are checked before
  // anything is written to the table.
  const int32_t pairs = count / 2;
  const int32_t entries = pairs + (count % 2);
  if (pairs > max_pairs || entries > max_entries) return -1;
  for (int32_t i = 0; i < pairs; ++i) table[i] = TimelineEntry{values[2 * i], values[2 * i + 1]};
  if (count % 2) table[pairs] = TimelineEntry{values[count - 1], -1};
  return entries;
}

int64_t SumDurations(const TimelineEntry* table, int32_t entries) {
  int64_t sum = 0;
  for (int32_t i = 0; i < entries; ++i) {
    if (table[i].duration > 0) sum += table[i].duration;
  }
  return sum;
}

void MarkPlacement(Sprite* s) {
  MarkDirty(s->dest, ClipRect{s->x, s->y, s->width, s->height});
}

// The plain area is marked before the flag changes, since afterwards MarkSpriteDirty looks only at
// the transformed page.
void MakeTransformed(Sprite* s) {
  if (s->transformed) return;
  MarkSpriteDirty(s);
  s->transformed = 1;
  s->render_valid = 0;
}

int32_t WrapSum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t kCellPairs = 63;
constexpr int32_t kCellEntries = kAnimationEntries - 1;
constexpr int32_t kFadePairs = kFadeEntries - 1;

}  // namespace

// --- Move

void SpriteMove(Sprite* s, int32_t x, int32_t y, int32_t time, uint32_t now) {
  int32_t from_x = s->x, from_y = s->y;
  // A move without duration may not have been stepped yet, leaving x and y behind, so its target
  // is the true start. After a move from 10 to 50 with time 0, a move to 90 made at once starts at
  // 50.
  if (s->move_state != 0 && s->move_duration == 0) {
    from_x = WrapSum(s->move_from_x, s->move_dx);
    from_y = WrapSum(s->move_from_y, s->move_dy);
  }
  MarkSpriteDirty(s);
  s->move_from_x = from_x;
  s->move_from_y = from_y;
  s->move_dx = static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(from_x));
  s->move_dy = static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(from_y));
  s->move_duration = time > 0 ? time : 0;
  s->move_state = 1;
  s->move_start = now;
}

bool SpriteIsMoving(const Sprite* s) {
  return s->move_state == 1;
}

// A move without duration reports its target right away, even before StepMove has updated x.
int32_t SpritePosX(const Sprite* s) {
  return s->move_duration > 0 ? s->x : WrapSum(s->move_from_x, s->move_dx);
}
int32_t SpritePosY(const Sprite* s) {
  return s->move_duration > 0 ? s->y : WrapSum(s->move_from_y, s->move_dy);
}

void StepMove(Sprite* s, uint32_t now) {
  if (s->move_state != 1) return;
  int64_t t = static_cast<uint32_t>(now - s->move_start);
  // Capping t makes the last step land on the target, however late it comes.
  if (t >= s->move_duration) {
    s->move_state = 2;
    t = s->move_duration;
  }
  // Positions are script integers: the sums wrap in 32 bits.
  int32_t ox = s->move_dx, oy = s->move_dy;
  // With duration 0 the full distance applies and the division is skipped. The product is taken in
  // double, as it can exceed 32 bits, and the cast drops the fraction: -100 over 300 ms is -33
  // after 100 ms.
  if (s->move_duration > 0) {
    ox = static_cast<int32_t>(static_cast<double>(s->move_dx) * t / s->move_duration);
    oy = static_cast<int32_t>(static_cast<double>(s->move_dy) * t / s->move_duration);
  }
  const auto nx =
      static_cast<int32_t>(static_cast<uint32_t>(s->move_from_x) + static_cast<uint32_t>(ox));
  const auto ny =
      static_cast<int32_t>(static_cast<uint32_t>(s->move_from_y) + static_cast<uint32_t>(oy));
  if (nx == s->x && ny == s->y) return;
  if (s->transformed) {
    s->x = nx;
    s->y = ny;
    s->render_valid = 0;
    return;
  }
  // Both the area left and the area entered have to be redrawn.
  MarkPlacement(s);
  s->x = nx;
  s->y = ny;
  MarkPlacement(s);
}

// --- Cell animation

bool SpriteAnimateDefine(Sprite* s, const int32_t* values, int32_t count, uint32_t now) {
  if (count <= 0) {
    SpriteAnimateStop(s);
    return true;
  }
  // Read into a local table first, so a refused list leaves the running animation untouched.
  TimelineEntry table[kAnimationEntries];
  const int32_t entries = ReadPairs(values, count, table, kCellPairs, kCellEntries);
  if (entries < 0) return false;
  for (int32_t i = 0; i < entries; ++i) s->anim_table[i] = table[i];
  StartTimeline(&s->anim.s, entries, now);
  return true;
}

bool SpriteAnimateAdd(Sprite* s, const int32_t* values, int32_t count, uint32_t now) {
  const int32_t have = s->anim.s.count;
  TimelineEntry table[kAnimationEntries];
  const int32_t entries = ReadPairs(values, count, table, kCellPairs, kCellEntries);
  if (entries < 0 || have + entries > kCellEntries) return false;
  for (int32_t i = 0; i < entries; ++i) s->anim_table[have + i] = table[i];
  // Only an empty table starts the clock; otherwise the new entries join the end and the current
  // entry keeps its time.
  if (have == 0) {
    StartTimeline(&s->anim.s, entries, now);
  } else {
    s->anim.s.count = have + entries;
  }
  return true;
}

bool SpriteAnimateDefineAbs(Sprite* s, const int32_t* values, int32_t count, uint32_t now) {
  TimelineEntry table[kAnimationEntries];
  const int32_t entries = ReadPairs(values, count, table, kCellPairs, kCellEntries);
  if (entries <= 0) return false;
  for (int32_t i = 0; i < entries; ++i) s->anim_table[i] = table[i];
  StartTimeline(&s->anim.s, entries, AlignedStart(now, SumDurations(table, entries)));
  return true;
}

// Clearing count as well lets a later SpriteAnimateAdd begin a new table. The cell shown last
// stays selected.
void SpriteAnimateStop(Sprite* s) {
  s->anim.s.state = 0;
  s->anim.s.count = 0;
  s->anim.s.index = 0;
}

void StepAnimation(Sprite* s, uint32_t now) {
  bool active;
  Advance(
      &s->anim.s, now, [&](int32_t i) { return s->anim_table[i].duration; }, [](int32_t) {},
      &active);
  if (!active) return;
  if (SelectSpriteCell(s, s->anim_table[s->anim.s.index].value)) MarkSpriteDirty(s);
}

// --- Transparency

bool SpriteAlfaDefine(Sprite* s, const int32_t* values, int32_t count, uint32_t now, bool abs) {
  TimelineEntry table[kFadeEntries];
  const int32_t entries = ReadPairs(values, count, table, kFadePairs, kFadeEntries);
  if (entries <= 0) return false;
  for (int32_t i = 0; i < entries; ++i) s->fade_table[i] = table[i];
  s->fade.previous = s->transparency;
  StartTimeline(&s->fade.s, entries, abs ? AlignedStart(now, SumDurations(table, entries)) : now);
  return true;
}

void SpriteAlfaSet(Sprite* s, int32_t value, int32_t time, uint32_t now) {
  s->fade_table[0] = TimelineEntry{value, time};
  s->fade_table[1] = TimelineEntry{value, -1};
  s->fade.s.count = 2;
  if (time <= 0) {
    s->transparency = value < 0 ? 0 : (value > 255 ? 255 : value);
    s->fade.s.state = 0;
    MarkSpriteDirty(s);
    return;
  }
  s->fade.previous = s->transparency;
  StartTimeline(&s->fade.s, 2, now);
}

// Leaves the state alone: a running fade restarts on this entry and ends with it, a stopped one
// remains stopped.
void SpriteTlSet(Sprite* s, int32_t value) {
  s->fade_table[0] = TimelineEntry{value, -1};
  s->fade_table[1] = TimelineEntry{value, -1};
  TimelineState& t = s->fade.s;
  t.count = 1;
  t.catch_up = 1;
  t.step_duration = 0;
  t.index = -1;
}

void StepFade(Sprite* s, uint32_t now) {
  bool active;
  const int32_t a = Advance(
      &s->fade.s, now, [&](int32_t i) { return s->fade_table[i].duration; },
      [&](int32_t i) { s->fade.previous = s->fade_table[i].value; }, &active);
  if (!active) return;
  const TimelineEntry& e = s->fade_table[s->fade.s.index];
  // From 0 to 200 over 100 ms, a = 25 gives 25 * 200 / 100 = 50. Entries of 0 or -1 ms take their
  // value directly, which also avoids a division by zero.
  int64_t v = e.value;
  if (e.duration >= 1) {
    v = (static_cast<int64_t>(a) * e.value +
         static_cast<int64_t>(e.duration - a) * s->fade.previous) /
        e.duration;
  }
  if (v > 254) v = 255;
  if (v <= 0) v = 0;
  if (v == s->transparency) return;
  // Mark first: a sprite that turns invisible must still leave the screen.
  MarkSpriteDirty(s);
  s->transparency = static_cast<int32_t>(v);
}

// --- Rotation

void SpriteRotate(Sprite* s, double angle, int32_t time, bool loop, uint32_t now) {
  MakeTransformed(s);
  s->rot_from = s->angle;
  s->rot_to = angle;
  s->rot_start = now;
  s->rot_duration = time;
  s->rot_state = loop ? 2 : 1;
  if (time <= 0) {
    s->rot_state = 0;
    if (s->angle != angle) s->render_valid = 0;
    s->angle = angle;
  }
}

void StepRotation(Sprite* s, uint32_t now) {
  if (s->rot_state == 0) return;
  double angle;
  if (s->rot_duration <= 0) {
    angle = s->rot_to;
    s->rot_state = 0;
  } else {
    int64_t a = Elapsed(now, s->rot_start);
    // A single rotation stops at its duration; a looping one is not capped and turns on past
    // rot_to: 0 to 90 in 1000 ms stands at 225 after 2500.
    if (s->rot_state == 1 && a >= s->rot_duration) {
      a = s->rot_duration;
      s->rot_state = 0;
    }
    angle = s->rot_from + (s->rot_to - s->rot_from) / s->rot_duration * static_cast<double>(a);
  }
  if (angle != s->angle) s->render_valid = 0;
  s->angle = angle;
}

// --- Scales

bool SpriteScaleDefine(Sprite* s, bool x_axis, const float* values, const int32_t* times,
                       int32_t count, bool final_value, uint32_t now) {
  const int32_t entries = count + (final_value ? 1 : 0);
  // Refuses before MakeTransformed, so a bad list does not turn a plain sprite into a transformed
  // one. `values` needs count + 1 elements when final_value is set, `times` only count.
  if (count < 0 || count > kFadePairs || entries <= 0 || entries > kFadeEntries) return false;
  MakeTransformed(s);
  ScaleTimeline& t = x_axis ? s->xscale : s->yscale;
  for (int32_t i = 0; i < count; ++i) t.table[i] = ScaleEntry{values[i], times[i]};
  if (final_value) t.table[count] = ScaleEntry{values[count], -1};
  t.previous = t.current;
  StartTimeline(&t.s, entries, now);
  return true;
}

void SpriteScaleSet(Sprite* s, bool x_axis, float value, int32_t time, uint32_t now) {
  MakeTransformed(s);
  ScaleTimeline& t = x_axis ? s->xscale : s->yscale;
  t.table[0] = ScaleEntry{value, time};
  t.table[1] = ScaleEntry{value, -1};
  t.s.count = 2;
  if (time <= 0) {
    if (t.current != value) s->render_valid = 0;
    t.current = value;
    t.s.state = 0;
    return;
  }
  t.previous = t.current;
  StartTimeline(&t.s, 2, now);
}

void StepScale(Sprite* s, ScaleTimeline* t, uint32_t now) {
  bool active;
  int32_t a = Advance(
      &t->s, now, [&](int32_t i) { return t->table[i].duration; },
      [&](int32_t i) { t->previous = t->table[i].value; }, &active);
  if (!active) return;
  const ScaleEntry& e = t->table[t->s.index];
  float v = e.value;
  if (e.duration >= 1) {
    // When Advance stops at kMaxAdvance, a can still exceed the duration; without the cap the
    // blend would overshoot the value.
    if (a < 0) a = 0;
    if (a > e.duration) a = e.duration;
    v = static_cast<float>(
        (static_cast<double>(a) * e.value + static_cast<double>(e.duration - a) * t->previous) /
        e.duration);
  }
  if (v != t->current) s->render_valid = 0;
  t->current = v;
}

// Clears only the states; position, angle, scales and transparency stay as last stepped.
void StopTimelines(Sprite* s) {
  s->move_state = 0;
  s->anim.s.state = 0;
  s->fade.s.state = 0;
  s->rot_state = 0;
  s->xscale.s.state = 0;
  s->yscale.s.state = 0;
}

}  // namespace vk
