/*
 * Checks kBuiltinKeys, the table of built-in functions, and the lookups by key and by name that
 * read it. The first tests fix its size, its order and the agreement of both lookups with it; the
 * others pin chosen entries and make sure that unknown keys and names are refused. The tests only
 * read the table, so they do not depend on each other's order.
 */
#include "engine/script/builtin_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vk {
namespace {

TEST(BuiltinKeys, HoldsExactly390DistinctKeysAndNames) {
  std::set<uint32_t> keys;
  std::set<std::string> names;
  for (const BuiltinKeyInfo& e : kBuiltinKeys) {
    keys.insert(e.key);
    names.insert(e.name);
  }
  // Size and sets are compared together: one repeated key would leave the size at 390 but keys at
  // 389.
  EXPECT_EQ(kBuiltinKeys.size(), 390u);
  EXPECT_EQ(keys.size(), 390u);
  EXPECT_EQ(names.size(), 390u);
}

TEST(BuiltinKeys, SortedByKeyAndEveryEntryFoundBothWays) {
  for (size_t i = 0; i < kBuiltinKeys.size(); ++i) {
    const BuiltinKeyInfo& e = kBuiltinKeys[i];
    if (i > 0) {
      // Strictly less, so a repeated key fails here as well as a wrong order.
      EXPECT_LT(kBuiltinKeys[i - 1].key, e.key);
    }
    EXPECT_EQ(BuiltinIndexOfKey(e.key), static_cast<int>(i));
    // Both lookups must return the address of this very element, not an equal entry elsewhere.
    EXPECT_EQ(FindBuiltinByKey(e.key), &e);
    EXPECT_EQ(FindBuiltinByName(e.name), &e) << e.name;
    EXPECT_STRNE(BuiltinGroupName(e.group), "?") << e.name;
  }
}

TEST(BuiltinKeys, BothAudioExistsKeysPresent) {
  const BuiltinKeyInfo* a = FindBuiltinByKey(kAudioExistsKey);
  const BuiltinKeyInfo* b = FindBuiltinByKey(kAudioExistsAltKey);
  // ASSERT, because the checks below dereference both pointers.
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(a->name, "audio_exists");
  EXPECT_STREQ(b->name, "audio_exists_alt");
  EXPECT_EQ(a->group, kGroupAudio);
  EXPECT_EQ(b->group, kGroupAudio);
}

TEST(BuiltinKeys, KindsAndSpotChecks) {
  struct Case {
    const char* name;
    uint32_t key;
    BuiltinKind kind;
    BuiltinGroup group;
  };
  const Case cases[] = {
      {"call", 0xCD00D280, BuiltinKind::StackManaging, kGroupObjectCalls},
      {"strmid$", 0x8AEF9167, BuiltinKind::Plain, kGroupGeneral},
      {"rand!", 0x46B18379, BuiltinKind::Plain, kGroupGeneral},
      {"sin%", 0xEE2B6D92, BuiltinKind::Plain, kGroupGeneral},
      {"dim_create$#", 0x1F57B724, BuiltinKind::Plain, kGroupGeneral},
      {"wait_input", 0x008ACBC0, BuiltinKind::Waiting, kGroupThreads},
      {"is_skip", 0xA62AA5EB, BuiltinKind::Waiting, kGroupThreads},
      {"console_cls", 0xB5A1E3C9, BuiltinKind::StackManaging, kGroupConsole},
      {"movie_wait", 0xF63CB36C, BuiltinKind::Waiting, kGroupMovies},
      {"mouse_hook_check", 0xAD0F8767, BuiltinKind::StackManaging, kGroupMouse},
      {"mahjong_com_chi", 0xFB7FB744, BuiltinKind::Plain, kGroupMahjong},
  };
  for (const Case& c : cases) {
    const BuiltinKeyInfo* e = FindBuiltinByName(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->key, c.key) << c.name;
    EXPECT_EQ(e->kind, c.kind) << c.name;
    EXPECT_EQ(e->group, c.group) << c.name;
  }
  int waiting = 0, managing = 0;
  for (const BuiltinKeyInfo& e : kBuiltinKeys) {
    // A comparison adds 1 or 0. With 22 waiting and 16 stack-managing entries, 390 - 38 = 352 are
    // of neither kind.
    waiting += e.kind == BuiltinKind::Waiting;
    managing += e.kind == BuiltinKind::StackManaging;
  }
  EXPECT_EQ(waiting, 22);
  EXPECT_EQ(managing, 16);
}

TEST(BuiltinKeys, UnknownLookupsFail) {
  EXPECT_EQ(BuiltinIndexOfKey(0), -1);
  EXPECT_EQ(FindBuiltinByKey(0xFFFFFFFF), nullptr);
  EXPECT_EQ(FindBuiltinByName("STRMID$"), nullptr);  // names are case-sensitive
  // The type mark belongs to the name, so strmid$ is not found without its $.
  EXPECT_EQ(FindBuiltinByName("strmid"), nullptr);
  EXPECT_EQ(FindBuiltinByName(""), nullptr);
  EXPECT_EQ(FindBuiltinByName(nullptr), nullptr);
}

}  // namespace
}  // namespace vk
