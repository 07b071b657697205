// The vkasm and vkdis programs, run as the build runs them (host only).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/asm/asm_test_util.h"

namespace vkasm::test {
namespace {

// The programs: a failing source gives a non-zero exit, the messages on
// stderr and no object, not even a stale one.
// Each test works in a folder of its own: ctest runs the tests of a binary
// in parallel, and several build trees may run at once.
class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "vkasm_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(std::system(("mkdir -p " + dir_).c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  int Run(const std::string& command) {
    int status = std::system((command + " 2>" + dir_ + "/stderr.txt").c_str());
    return WEXITSTATUS(status);
  }
  std::string Stderr() { return ReadOrFail(dir_ + "/stderr.txt"); }
  std::string dir_;
};

TEST_F(Programs, FailingSourceLeavesNoObject) {
  std::string src = dir_ + "/bad.vkasm", vko = dir_ + "/bad.vko";
  ASSERT_TRUE(WriteWholeFile(src, "ret\nfrob 1\n"));
  ASSERT_TRUE(WriteWholeFile(vko, "stale"));
  EXPECT_NE(Run(std::string(VKASM_PATH) + " -o " + vko + " " + src), 0);
  EXPECT_EQ(Stderr(), src + ":2: unknown instruction 'frob'\n");
  std::string ignored;
  EXPECT_FALSE(ReadWholeFile(vko, &ignored));
}

TEST_F(Programs, AssembleThenDisassemble) {
  std::string src = dir_ + "/good.vkasm", vko = dir_ + "/good.vko", sym = dir_ + "/good.sym";
  std::string source =
      ".entry main\n.func \"$main@GLOBAL\" main\n\nmain:\n  bcall.drop debugout 0\n  ret\n";
  ASSERT_TRUE(WriteWholeFile(src, source));
  ASSERT_EQ(Run(std::string(VKASM_PATH) + " -o " + vko + " -s " + sym + " " + src), 0) << Stderr();
  std::string out = dir_ + "/good.txt";
  ASSERT_EQ(Run(std::string(VKDIS_PATH) + " -s " + sym + " -o " + out + " " + vko), 0) << Stderr();
  EXPECT_EQ(ReadOrFail(out), source);
  // Without -o the text goes to stdout.
  ASSERT_EQ(Run(std::string(VKDIS_PATH) + " -s " + sym + " " + vko + " >" + out), 0);
  EXPECT_EQ(ReadOrFail(out), source);
}

TEST_F(Programs, DisassemblerRefusesWhatIsNoObject) {
  std::string path = dir_ + "/junk.vko";
  ASSERT_TRUE(WriteWholeFile(path, "VaskorObjV1.001" + std::string(40, '\0')));
  EXPECT_NE(Run(std::string(VKDIS_PATH) + " " + path + " >/dev/null"), 0);
  EXPECT_EQ(Stderr(), path + ": not a compiled script object (bad signature)\n");
  EXPECT_NE(Run(std::string(VKDIS_PATH) + " " + dir_ + "/missing.vko"), 0);
  EXPECT_EQ(Stderr(), dir_ + "/missing.vko: cannot read the file\n");
  EXPECT_EQ(Run(std::string(VKASM_PATH)), 2);  // usage
}

}  // namespace
}  // namespace vkasm::test
