// Every snippet of docs/tutorial.md compiles, in the order the tutorial
// gives them (a snippet headed "<!-- file: NAME -->" replaces that file).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/compiler/vkc_run.h"
#include "tools/vkc/compiler.h"

namespace {

namespace fs = std::filesystem;

// A named code block of the tutorial, with the line of its opening fence so that a failed compile
// can be traced back to the text.
struct Snippet {
  std::string file;
  std::string text;
  int line;  // in the tutorial
};

std::vector<Snippet> Snippets(const std::string& markdown) {
  std::vector<Snippet> out;
  std::istringstream in(markdown);
  std::string line, pending;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string tag = "<!-- file: ";
    if (line.rfind(tag, 0) == 0) {
      // For "<!-- file: a.vks -->" the end mark is found at 16 and the tag is 11 long, which
      // leaves the 5 characters of the name. The name waits for the next vks fence; a fence with
      // no name before it is skipped.
      pending = line.substr(tag.size(), line.find(" -->") - tag.size());
    } else if (line == "```vks" && !pending.empty()) {
      Snippet s{pending, "", number};
      while (std::getline(in, line) && line != "```") {
        ++number;
        s.text += line + "\n";
      }
      // Counts the closing fence, which the inner loop reads but does not count.
      ++number;
      out.push_back(s);
      pending.clear();
    }
  }
  return out;
}

TEST(Tutorial, EverySnippetCompilesInOrder) {
  std::string markdown = vkctest::ReadHost(std::string(VK_SOURCE_DIR) + "/docs/tutorial.md");
  std::vector<Snippet> snippets = Snippets(markdown);
  ASSERT_GE(snippets.size(), 4u);
  char pattern[] = "/tmp/vkc_tutorial_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  for (const Snippet& s : snippets) {
    vkctest::WriteHost(dir + "/" + s.file, s.text);
    // Other files, such as headers, are just written, so that later scripts in the same folder can
    // include them.
    if (fs::path(s.file).extension() != ".vks") continue;
    vkc::CompileResult r = vkc::CompileFile(dir + "/" + s.file, {});
    EXPECT_TRUE(r.ok) << "tutorial.md line " << s.line << ":\n" << vkctest::Messages(r);
  }
  // After a failure the folder stays for inspection.
  if (!testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
