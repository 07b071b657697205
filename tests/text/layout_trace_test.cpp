// Console layout traced and compared with one reviewed trace
// (tests/text/golden/layout_trace.txt) that both backends must reproduce:
// the glyph raster differs (FreeType here, GDI under Windows), the line
// breaks, start positions, page-full points and carets may not.
// VK_UPDATE_GOLDEN=1 (or UPDATE_GOLDEN=1) rewrites the trace.
//
// Trace lines, offsets counting the bytes of a scene's texts:
//   line OFFSET X Y WIDTH   a line fitted from the character at OFFSET on
//                           (dropped full-width spaces included)
//   full OFFSET             the page was full before the character at OFFSET
//   caret X Y               the caret after a text
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/text/console.h"
#include "engine/text/text_render.h"
#include "engine/text/text_settings.h"
#include "tests/text/text_fixture.h"

namespace vktest {
namespace {

// A text to show, or (record) a control record to execute.
struct Piece {
  bool record;
  const char* utf8;
};

struct Scene {
  const char* name;
  const char* env;
  std::vector<Piece> pieces;
};

// Narration: a paragraph of full-width text with half-width Latin letters
// and digits that wraps, a break that would put "。" at a line's start, one
// that would leave "「" at a line's end, and enough text for a page full.
const Scene kNarration = {
    "narration",
    "NAMEPOPUP 0\n",
    {
        {false,
         "2026年12月18日の午後、Version 3.10の試験を行いました。結果はOKで、"
         "残る課題は12件、そのうち3件はwineでの表示に関するものです。"},
        {true, "n"},
        {false, "あいうえおかきくけこさしすせそたちつてと。なにぬ"},
        {true, "n"},
        {false, "かきくけこさしすせそたちつてとなにぬね「はひふ」へほ"},
        {true, "n"},
        {false,
         "最後に、ABC123とxyzの幅を確かめる。半角と全角が混ざった行でも、"
         "改行の位置は同じでなければならない。"},
    },
};

// Spoken lines: speaker names raised, the text drawn from its "「" and its
// continuation lines indented past it, full-width spaces dropped at an
// indented line's start, a page full inside a quote.
const Scene kSpoken = {
    "spoken",
    "",
    {
        {false,
         "花子「今日はいい天気ですね。午後3時から、Parkで散歩しましょう。"
         "12番のバスに乗れば、すぐですよ」"},
        {true, "n"},
        {false,
         "太郎「いいよ。でも、雨が降ったら、どうしようか。傘は2本あるけど、"
         "1本は壊れているんだ。　　それでもいい？」"},
        {true, "n"},
        {false, "花子「ええ、それなら一本の傘に入ればいいわ。　　濡れても平気よ」"},
        {true, "n"},
        {false, "二人は笑った。"},
    },
};

struct Mode {
  const char* name;
  const char* face;
  int32_t anti_alias;
};
const Mode kModes[] = {{"plain", "ＭＳ ゴシック", 0}, {"anti-aliased", "ＭＳ ゴシック", 1}};

class LayoutTraceTest : public TextTest {
 protected:
  // Shows one text step by step, tracing lines and page-full points;
  // `base` is the scene offset of the text's first byte.
  void TraceText(const std::string& text, size_t base, std::ostringstream& trace) {
    vk::ConsoleAppendText(text.data(), text.size());
    for (int turn = 0; turn < 1000; ++turn) {
      const size_t offset = base + text.size() - vk::TheConsole().pending.size();
      const size_t seen = events.size();
      const bool done = vk::ConsoleShow();
      for (size_t k = seen; k < events.size(); ++k) {
        const SeenEvent& e = events[k];
        if (e.key == vk::kEventLineDrawn)
          trace << "line " << offset << ' ' << e.values[1] << ' ' << e.values[2] << ' '
                << e.values[3] << '\n';
        if (e.key == vk::kEventConsoleCls) trace << "full " << offset << '\n';
      }
      if (done) break;
    }
    trace << "caret " << vk::TheConsole().rec.x << ' ' << vk::TheConsole().rec.y << '\n';
  }

  std::string TraceScene(const Scene& scene, const Mode& mode) {
    std::ostringstream trace;
    trace << "== " << scene.name << ", " << mode.name << '\n';
    Env(scene.env);
    events.clear();
    vk::SetAntiAliasMode(mode.anti_alias);
    // Four lines of twenty full-width characters a page.
    ConsolePage(440, 140, 0, 20, 20, 400, 100);
    const std::string face = Sj(mode.face);
    vk::SetTextFont(&vk::TheConsole().rec, face.c_str(), 20, 10, 25, 0);
    size_t base = 0;
    for (const Piece& piece : scene.pieces) {
      const std::string bytes = Sj(piece.utf8);
      if (piece.record) {
        vk::ExecuteRecord(bytes.data(), bytes.size(), false);
        continue;
      }
      TraceText(bytes, base, trace);
      base += bytes.size();
    }
    return trace.str();
  }
};

std::string TracePath() {
  return std::string(VK_SOURCE_DIR) + "/tests/text/golden/layout_trace.txt";
}

bool ReadFile(const std::string& path, std::string* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
  std::fclose(f);
  return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

TEST_F(LayoutTraceTest, MatchesTheReviewedTrace) {
  std::string trace;
  for (const Scene* scene : {&kNarration, &kSpoken})
    for (const Mode& mode : kModes) trace += TraceScene(*scene, mode);
  if (UpdateGoldenRequested()) {
    ASSERT_TRUE(WriteFile(TracePath(), trace)) << TracePath();
    return;
  }
  std::string expected;
  ASSERT_TRUE(ReadFile(TracePath(), &expected)) << "no trace " << TracePath();
  EXPECT_EQ(trace, expected);
}

}  // namespace
}  // namespace vktest
