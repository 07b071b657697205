// Sprite timelines: moves, cells, transparency, scales and rotation.
#include "engine/graphics/timeline.h"

#include "tests/graphics/graphics_fixture.h"

namespace vktest {
namespace {

using vk::Page;
using vk::Sprite;

// Tests give a sprite a move, animation, fade, rotation or scale, step it with explicit times and
// compare the fields it leaves behind. Single timelines are stepped by their own function, while
// the test of the resting screen goes through FrameStep. Time is just the number passed in, so a
// test can jump, arrive late or stop between two values. The shared sprite shows a 100 x 50 cell
// of a 300 x 200 sheet, which gives 3 cells per row, counted from 0.
class TimelineTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    screen_ = vk::CreatePage(320, 240, 24, true);
    vk::SetFrontBuffer(screen_);
    sheet_ = vk::CreatePage(300, 200, 24, false);
    sprite_ = vk::CreateSprite(sheet_, vk::ClipRect{0, 0, 100, 50}, screen_, false);
  }
  Page* screen_ = nullptr;
  Page* sheet_ = nullptr;
  Sprite* sprite_ = nullptr;
};

TEST_F(TimelineTest, MoveInterpolatesAndArrives) {
  Sprite* s = sprite_;
  EXPECT_EQ(vk::SpritePosX(s), 0);  // never moved
  // A move of duration 0, applied by the next step, puts the sprite at a known start.
  vk::SpriteMove(s, 0, 0, 0, 1000);
  vk::StepMove(s, 1000);
  vk::SpriteMove(s, 100, 40, 1000, 1000);
  EXPECT_TRUE(vk::SpriteIsMoving(s));
  vk::StepMove(s, 1500);
  EXPECT_EQ(s->x, 50);
  EXPECT_EQ(s->y, 20);
  EXPECT_EQ(vk::SpritePosX(s), 50);
  vk::StepMove(s, 2000);
  EXPECT_EQ(s->x, 100);
  EXPECT_FALSE(vk::SpriteIsMoving(s));
  // A pending move of duration 0 is the start of the next one.
  vk::SpriteMove(s, 10, 10, 0, 2000);
  // No step ran between these two moves, so s->x is still 100. The second takes the pending
  // target, 10, as its start.
  vk::SpriteMove(s, 20, 10, 100, 2000);
  EXPECT_EQ(s->move_from_x, 10);
  EXPECT_EQ(vk::SpritePosX(s), s->x);
  // Negative directions truncate toward zero.
  vk::SpriteMove(s, 0, 0, 0, 3000);
  vk::StepMove(s, 3000);
  // After 1 of 3 time units the way is -10 / 3 = -3.33, which becomes -3 and not -4.
  vk::SpriteMove(s, -10, 0, 3, 3000);
  vk::StepMove(s, 3001);
  EXPECT_EQ(s->x, -3);
}

// The run loop may wait for window messages only while a frame would change
// nothing: every running timeline and every page waiting to be drawn again
// keeps the screen busy until the frame that finishes it.
TEST_F(TimelineTest, ScreenRestsOnlyWhenNoTimelineRunsAndNothingWaitsToBeDrawn) {
  // A first frame settles the new sprite, so what follows depends on the timelines.
  vk::FrameStep(0);
  EXPECT_TRUE(vk::CompositorAtRest());
  vk::SpriteMove(sprite_, 100, 40, 1000, 0);
  EXPECT_FALSE(vk::CompositorAtRest());
  vk::FrameStep(500);
  EXPECT_FALSE(vk::CompositorAtRest());  // still moving
  vk::FrameStep(1000);                   // arrives and is drawn
  EXPECT_TRUE(vk::CompositorAtRest());

  const int32_t looped[] = {1, 100, 2, 100};
  ASSERT_TRUE(vk::SpriteAnimateDefine(sprite_, looped, 4, 2000));
  vk::FrameStep(2000);
  vk::FrameStep(5000);
  EXPECT_FALSE(vk::CompositorAtRest());  // a loop never ends by itself

  const int32_t still[] = {0};
  // Replaces the endless loop with a single cell, which ends by itself; after that the fade alone
  // keeps the screen busy until 6300.
  ASSERT_TRUE(vk::SpriteAnimateDefine(sprite_, still, 1, 6000));
  vk::SpriteAlfaSet(sprite_, 128, 300, 6000);
  vk::FrameStep(6000);
  EXPECT_FALSE(vk::CompositorAtRest());  // fading
  vk::FrameStep(6300);
  EXPECT_TRUE(vk::CompositorAtRest());
}

TEST_F(TimelineTest, CellsOfTheSheet) {
  // Counted from 0, cell 4 is column 4 % 3 = 1 and row 4 / 3 = 1.
  EXPECT_TRUE(vk::SelectSpriteCell(sprite_, 4));  // 300 / 100 = 3 per row
  EXPECT_EQ(sprite_->src_x, 100);
  EXPECT_EQ(sprite_->src_y, 50);
  // A negative cell counts as 0. Selecting 0 again then returns false, because the result tells
  // whether the cell changed.
  vk::SelectSpriteCell(sprite_, -2);
  EXPECT_EQ(sprite_->src_x, 0);
  EXPECT_EQ(sprite_->src_y, 0);
  EXPECT_FALSE(vk::SelectSpriteCell(sprite_, 0));
}

TEST_F(TimelineTest, AnimationStepsLoopsAndStops) {
  const int32_t looped[] = {1, 100, 2, 100};
  ASSERT_TRUE(vk::SpriteAnimateDefine(sprite_, looped, 4, 0));
  vk::StepAnimation(sprite_, 0);
  EXPECT_EQ(sprite_->src_x, 100);
  vk::StepAnimation(sprite_, 150);
  EXPECT_EQ(sprite_->src_x, 200);
  // One round lasts 200, so 250 is 50 into the second round and shows cell 1 again.
  vk::StepAnimation(sprite_, 250);  // late: catches up over the loop end
  EXPECT_EQ(sprite_->anim.s.state, 2);
  EXPECT_EQ(sprite_->src_x, 100);

  // With an odd count the last value is a cell without a duration. Cell 5 is column 2, row 1,
  // hence 200 and 50.
  const int32_t once[] = {1, 100, 5};  // final cell stops it
  ASSERT_TRUE(vk::SpriteAnimateDefine(sprite_, once, 3, 1000));
  vk::StepAnimation(sprite_, 1000);
  vk::StepAnimation(sprite_, 1100);
  EXPECT_EQ(sprite_->anim.s.state, 0);
  EXPECT_EQ(sprite_->src_x, 200);
  EXPECT_EQ(sprite_->src_y, 50);

  const int32_t single[] = {3};
  ASSERT_TRUE(vk::SpriteAnimateDefine(sprite_, single, 1, 2000));
  EXPECT_EQ(sprite_->anim.s.count, 1);
  vk::StepAnimation(sprite_, 2000);
  EXPECT_EQ(sprite_->src_y, 50);
  EXPECT_EQ(sprite_->anim.s.state, 0);
}

TEST_F(TimelineTest, DefinitionsThatDoNotFitAreRefusedAndKeepTheOldOne) {
  std::vector<int32_t> values;
  // 63 pairs and a final cell make 127 values and fill 64 entries. 64 pairs are refused, so the
  // last entry can only be a final cell.
  for (int i = 0; i < 63; ++i) values.insert(values.end(), {i % 6, 10});
  values.push_back(0);
  EXPECT_TRUE(vk::SpriteAnimateDefine(sprite_, values.data(), int32_t(values.size()), 0));
  EXPECT_EQ(sprite_->anim.s.count, 64);
  std::vector<int32_t> too_long(128, 1);  // 64 pairs
  // Set by hand, so that a refused definition that restarted or stopped the animation would show.
  sprite_->anim.s.state = 2;
  EXPECT_FALSE(vk::SpriteAnimateDefine(sprite_, too_long.data(), 128, 0));
  EXPECT_EQ(sprite_->anim.s.count, 64);
  EXPECT_EQ(sprite_->anim.s.state, 2);
  EXPECT_FALSE(vk::SpriteAnimateDefineAbs(sprite_, too_long.data(), 128, 0));

  // Appending counts what is there already.
  const int32_t pair[] = {1, 10};
  EXPECT_FALSE(vk::SpriteAnimateAdd(sprite_, pair, 2, 0));
  // Adding to a stopped animation starts a new list, so the 64 old entries no longer count and two
  // additions give 2.
  vk::SpriteAnimateStop(sprite_);
  EXPECT_TRUE(vk::SpriteAnimateAdd(sprite_, pair, 2, 0));
  EXPECT_EQ(sprite_->anim.s.state, 1);
  EXPECT_TRUE(vk::SpriteAnimateAdd(sprite_, pair, 2, 0));
  EXPECT_EQ(sprite_->anim.s.count, 2);

  std::vector<int32_t> fade(64, 10);  // 32 pairs do not fit 31 + final
  EXPECT_FALSE(vk::SpriteAlfaDefine(sprite_, fade.data(), 64, 0, false));
  EXPECT_TRUE(vk::SpriteAlfaDefine(sprite_, fade.data(), 63, 0, false));
  std::vector<float> scales(40, 1.0f);
  std::vector<int32_t> times(40, 10);
  EXPECT_FALSE(vk::SpriteScaleDefine(sprite_, true, scales.data(), times.data(), 32, false, 0));
  EXPECT_TRUE(vk::SpriteScaleDefine(sprite_, true, scales.data(), times.data(), 31, true, 0));
}

TEST_F(TimelineTest, AbsoluteDefinitionsAlignToTheirPeriod) {
  const int32_t v[] = {1, 100, 2, 150};
  ASSERT_TRUE(vk::SpriteAnimateDefineAbs(sprite_, v, 4, 1234));
  EXPECT_EQ(sprite_->anim.s.step_start, 1000u);  // 250 * (1234 / 250)
  const int32_t zero[] = {1, 0, 2};
  // The only pair lasts 0, so there is no period to divide by and the start is the given time.
  ASSERT_TRUE(vk::SpriteAnimateDefineAbs(sprite_, zero, 3, 1234));
  EXPECT_EQ(sprite_->anim.s.step_start, 1234u);
}

TEST_F(TimelineTest, TransparencyFadeAndImmediateSet) {
  vk::SpriteAlfaSet(sprite_, 255, 1000, 0);
  vk::StepFade(sprite_, 0);
  EXPECT_EQ(sprite_->transparency, 0);
  vk::StepFade(sprite_, 500);
  // 255 * 500 / 1000 = 127.5, cut to 127.
  EXPECT_EQ(sprite_->transparency, 127);
  vk::StepFade(sprite_, 999);
  EXPECT_EQ(sprite_->transparency, 254);
  vk::StepFade(sprite_, 1000);
  EXPECT_EQ(sprite_->transparency, 255);
  EXPECT_EQ(sprite_->fade.s.state, 0);

  vk::SpriteAlfaSet(sprite_, 40, 0, 2000);
  EXPECT_EQ(sprite_->transparency, 40);
  EXPECT_EQ(sprite_->fade.s.state, 0);

  const int32_t pulse[] = {100, 100, 0, 100};
  ASSERT_TRUE(vk::SpriteAlfaDefine(sprite_, pulse, 4, 3000, false));
  vk::StepFade(sprite_, 3000);
  vk::StepFade(sprite_, 3050);
  // The list fades from the current value, 40, to its first value, 100, so halfway gives 70.
  EXPECT_EQ(sprite_->transparency, (50 * 100 + 50 * 40) / 100);
  // tl_set ends a running fade at the value on the next step.
  vk::SpriteTlSet(sprite_, 77);
  vk::StepFade(sprite_, 3060);
  EXPECT_EQ(sprite_->transparency, 77);
  EXPECT_EQ(sprite_->fade.s.state, 0);
}

TEST_F(TimelineTest, RotationAndScalesMakeTheSpriteTransformed) {
  vk::SpriteRotate(sprite_, 90.0, 1000, false, 0);
  EXPECT_EQ(sprite_->transformed, 1);
  vk::StepRotation(sprite_, 500);
  EXPECT_DOUBLE_EQ(sprite_->angle, 45.0);
  vk::StepRotation(sprite_, 1500);
  EXPECT_DOUBLE_EQ(sprite_->angle, 90.0);
  EXPECT_EQ(sprite_->rot_state, 0);
  // 180 is the angle to reach, not an amount to add: from 90 that is 90 degrees per 1000, so 2000
  // later the sprite stands at 90 + 180 = 270.
  vk::SpriteRotate(sprite_, 180.0, 1000, true, 2000);
  vk::StepRotation(sprite_, 4000);  // continuous: keeps turning past the end
  EXPECT_DOUBLE_EQ(sprite_->angle, 270.0);

  vk::SpriteScaleSet(sprite_, true, 3.0f, 100, 0);
  // This step starts the change at time 0; halfway from 1.0 to 3.0 is 2.0.
  vk::StepScale(sprite_, &sprite_->xscale, 0);
  vk::StepScale(sprite_, &sprite_->xscale, 50);
  EXPECT_FLOAT_EQ(sprite_->xscale.current, 2.0f);
  // Set by hand to see that a change of scale clears it.
  sprite_->render_valid = 1;
  vk::StepScale(sprite_, &sprite_->xscale, 500);
  EXPECT_FLOAT_EQ(sprite_->xscale.current, 3.0f);
  EXPECT_EQ(sprite_->render_valid, 0);
  vk::SpriteScaleSet(sprite_, false, 0.5f, 0, 0);
  EXPECT_FLOAT_EQ(sprite_->yscale.current, 0.5f);
}

TEST_F(TimelineTest, TimelinesStopAtReset) {
  vk::SpriteMove(sprite_, 5, 5, 100, 0);
  vk::SpriteRotate(sprite_, 10.0, 100, true, 0);
  // Neither timeline has been stepped yet; the pending move and the continuous rotation must both
  // end in state 0.
  vk::StopTimelines(sprite_);
  EXPECT_EQ(sprite_->move_state, 0);
  EXPECT_EQ(sprite_->rot_state, 0);
}

}  // namespace
}  // namespace vktest
