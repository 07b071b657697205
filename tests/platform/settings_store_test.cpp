/*
 * Checks the settings store behind the reg_ functions against the text file that holds it:
 * escaping, types, case rules, damaged input, deletion and sharing between processes. Most tests
 * write through the store or place a file by hand, then read back through the store and often
 * search the raw text as well. ReadBackFromCopy separates what is really in the file from what the
 * store may still hold in memory. VASKOR_SETTINGS_FILE selects the file, so changing it redirects
 * later reads and writes in the same process.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/platform/temp_env.h"

namespace {

using plat::Hive;
using plat::ValueType;

class Settings : public TempEnv {
 protected:
  // Reads into a 512-byte area, so texts of up to 511 characters come back whole. The type goes
  // out through the pointer, and callers that care only about the type ignore the returned text.
  static std::string Get(Hive hive, const std::string& key, const char* name, ValueType* type) {
    char out[512];
    *type = plat::reg_get(hive, key.c_str(), name, out, sizeof out);
    return out;
  }
  // For a value that is not a string, the number of its type in angle brackets replaces the text.
  // A wrong type then fails a plain text comparison and shows up in the message, as with the "<0>"
  // expected for a file that cannot be read.
  static std::string GetString(const std::string& key, const char* name) {
    ValueType type;
    std::string text = Get(Hive::CurrentUser, key, name, &type);
    return type == ValueType::String ? text : "<" + std::to_string(static_cast<int>(type)) + ">";
  }
  // Points the store at a copy of its file: the next read parses the text
  // from scratch, as another process would.
  void ReadBackFromCopy() {
    // The copy has another path, and the variable stays on it afterwards. Later writes in the same
    // test therefore change the copy, while SettingsPath() still names the original file.
    std::string copy = root_ + "/copy/settings.reg";
    WriteHostFile(copy, ReadHostFile(SettingsPath()));
    setenv("VASKOR_SETTINGS_FILE", copy.c_str(), 1);
  }
};

TEST_F(Settings, HostileNamesAndTextsSurviveTheFile) {
  // Each row puts characters with a meaning in the file format into places where they are plain
  // data: brackets, quotes, line breaks, percent signs, semicolons. In "\x95\x5C" the second byte
  // of one CP932 character equals a backslash, so splitting keys byte by byte would cut the
  // character in two.
  struct Entry {
    std::string key;
    std::string name;
    std::string text;
  } entries[] = {
      {"Software\\Maker\\Game", "Plain", "text"},
      {"Software\\a]\n[HKEY_LOCAL_MACHINE\\Evil", "x\"=\"y", "line one\r\nline \"two\"\n"},
      {"Software\\..\\..", "..\\..\\etc", "C:\\path\\with\\\x95\x5C"},
      {"Software\\100%25\\%41", "%", "100% %41 %%"},
      {"Software\\sp ace\\sl/ash\\=eq", "[section]", "]\n[HKEY_CURRENT_USER\\Fake]\n\"a\"=\"b\""},
      {"Software\\\x95\x5C\\\x83\x5C\x83\x74\x83\x67", "\x96\xBC\x91\x4F", "\x92\x6C\t\x01\x7F"},
      {"Software\\semi;colon", "@", "@"},
      {"Software\\Bytes\\\xFF\xA0", "\xFD\xFE", "\x80\xFF"},
  };
  // All entries are stored before the first is read back, so one that breaks out of its line can
  // also be caught by the damage it does to another.
  for (const Entry& e : entries)
    ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, e.key.c_str(), e.name.c_str(),
                                     e.text.c_str(), false))
        << e.key;
  ReadBackFromCopy();
  for (const Entry& e : entries) EXPECT_EQ(GetString(e.key, e.name.c_str()), e.text) << e.key;
  // These keys would exist if a line break inside a name or a text had started a new line with a
  // key header.
  EXPECT_FALSE(plat::reg_key_exists(Hive::LocalMachine, "Evil"));
  EXPECT_FALSE(plat::reg_key_exists(Hive::CurrentUser, "Fake"));
  // Readable text stays readable: CP932 double-byte names appear as UTF-8.
  std::string file = ReadHostFile(SettingsPath());
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\\xE8\xA1\xA8\\\xE3\x82\xBD\xE3\x83\x95"
                      "\xE3\x83\x88]"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("\"Plain\"=\"text\""), std::string::npos);
}

TEST_F(Settings, KeysAndNamesIgnoreCaseAndKeepTypes) {
  ASSERT_TRUE(plat::reg_set_dword(Hive::CurrentUser, "Software\\Maker\\Game", "Volume", 10));
  // A null name addresses the default value of the key; the read below reaches the same value with
  // an empty name.
  ASSERT_TRUE(
      plat::reg_set_string(Hive::CurrentUser, "Software\\Maker\\Game", nullptr, "def", true));
  // The same key and name in the other hive, with another type, must stay a separate value.
  ASSERT_TRUE(
      plat::reg_set_string(Hive::LocalMachine, "Software\\Maker\\Game", "Volume", "lm", false));
  ReadBackFromCopy();
  char out[16];
  // The spelling differs from the one written in both key and name, and the number comes back as
  // text.
  ASSERT_EQ(plat::reg_get(Hive::CurrentUser, "SOFTWARE\\maker\\GAME", "volume", out, sizeof out),
            ValueType::Dword);
  EXPECT_STREQ(out, "10");  // as decimal text
  EXPECT_EQ(GetString("software\\MAKER\\game", ""), "def");
  ValueType type;
  EXPECT_EQ(Get(Hive::LocalMachine, "Software\\Maker\\Game", "VOLUME", &type), "lm");
  EXPECT_EQ(type, ValueType::String);
  // Rewriting under another spelling keeps one value and one key.
  ASSERT_TRUE(
      plat::reg_set_dword(Hive::CurrentUser, "software\\maker\\game", "VOLUME", 0x1234abcd));
  // The store has pointed at the copy since ReadBackFromCopy, so the rewritten value is there and
  // not in SettingsPath().
  std::string file = ReadHostFile(root_ + "/copy/settings.reg");
  EXPECT_NE(file.find("\"Volume\"=dword:1234abcd"), std::string::npos) << file;
  // The spelling of the first write stays in the file; a later write changes only the data.
  EXPECT_EQ(file.find("VOLUME"), std::string::npos);
  ASSERT_EQ(plat::reg_get(Hive::CurrentUser, "Software\\Maker\\Game", "Volume", out, sizeof out),
            ValueType::Dword);
  EXPECT_STREQ(out, "305441741");
  // A value keeps the type it was last written with.
  ASSERT_TRUE(
      plat::reg_set_string(Hive::CurrentUser, "Software\\Maker\\Game", "volume", "12", false));
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, "Software\\Maker\\Game", "Volume", out, sizeof out),
            ValueType::String);
  EXPECT_STREQ(out, "12");
}

// The limit counts the terminator: 511 characters need 512 bytes and just fit, while 512
// characters need 513 and are reported as Other with an empty text.
TEST_F(Settings, TextLongerThanTheQueryAreaIsOther) {
  struct Case {
    size_t length;
    ValueType type;
  } cases[] = {{0, ValueType::String},
               {511, ValueType::String},
               {512, ValueType::Other},
               {600, ValueType::Other}};
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    ASSERT_TRUE(
        plat::reg_set_string(Hive::CurrentUser, "Software\\Long", "v", text.c_str(), false));
    char out[512];
    // Filling the area first makes a missing terminator visible. For the long texts the comparison
    // below passes only if reg_get has put a zero into the first byte.
    memset(out, 'j', sizeof out);
    EXPECT_EQ(plat::reg_get(Hive::CurrentUser, "Software\\Long", "v", out, sizeof out), c.type)
        << c.length;
    EXPECT_EQ(std::string(out), c.type == ValueType::String ? text : "") << c.length;
  }
  char out[4];
  // A missing value in an existing key and a missing key give the same answer, None.
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, "Software\\Long", "absent", out, 4), ValueType::None);
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, "Software\\Nowhere", "v", out, 4), ValueType::None);
}

TEST_F(Settings, UnreadableLinesAreReportedKeptAndHarmless) {
  WriteHostFile(SettingsPath(),
                "[HKEY_CURRENT_USER\\Software\\Game]\r\n"
                "\"Good\"=\"one\"\r\n"
                "\"Broken=\"no end\r\n"
                "\"Bad\"=dword:xyz\r\n"
                "\"Other\"=hex:01,02,\\\r\n"
                "  03,04\r\n"
                "[HKEY_NOWHERE\\x]\r\n"
                "\"Lost\"=\"in a bad key\"\r\n"
                "[HKEY_CURRENT_USER\\Software\\Game\\Sub]\r\n"
                "\"Two\"=dword:00000002\r\n");
  // The capture has to start before the first read, since that read parses the file and prints the
  // warnings.
  testing::internal::CaptureStderr();
  EXPECT_EQ(GetString("Software\\Game", "Good"), "one");
  std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_NE(warnings.find("settings.reg:3:"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("settings.reg:4:"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("settings.reg:7:"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("settings.reg:8:"), std::string::npos) << warnings;
  char out[16];
  // A hex value is well formed but neither string nor number, so it is Other; the broken dword
  // does not exist for readers at all.
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, "Software\\Game", "Other", out, sizeof out),
            ValueType::Other);
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, "Software\\Game", "Bad", out, sizeof out),
            ValueType::None);

  // A write rewrites the file: the unreadable lines are still there, the
  // other values too.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, "Software\\Game", "New", "v", true));
  ReadBackFromCopy();
  EXPECT_EQ(GetString("Software\\Game", "Good"), "one");
  EXPECT_EQ(GetString("Software\\Game", "New"), "v");
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, "Software\\Game\\Sub", "Two", out, sizeof out),
            ValueType::Dword);
  EXPECT_EQ(plat::reg_get(Hive::CurrentUser, "Software\\Game", "Other", out, sizeof out),
            ValueType::Other);
  testing::internal::GetCapturedStderr();
  // The original is examined here, as the write went to it before the switch to the copy. The
  // continued hex value is expected with plain line feeds although the input had carriage returns
  // too, and with its indentation kept.
  std::string file = ReadHostFile(SettingsPath());
  for (const char* kept : {"\"Broken=\"no end", "\"Bad\"=dword:xyz", "hex:01,02,\\\n  03,04",
                           "[HKEY_NOWHERE\\x]", "\"Lost\"=\"in a bad key\""})
    EXPECT_NE(file.find(kept), std::string::npos) << kept << "\n" << file;
  // No temporary file named after this process may remain once the write is done.
  EXPECT_FALSE(fs::exists(SettingsPath() + ".tmp" + std::to_string(getpid())));
}

TEST_F(Settings, AFileThatCannotBeReadIsNeverOverwritten) {
  WriteHostFile(SettingsPath(), "");
  // Extends the empty file to 17 MiB without having to write that much data.
  ASSERT_EQ(truncate(SettingsPath().c_str(), 17 * 1024 * 1024), 0);  // far too large
  testing::internal::CaptureStderr();
  // The write has to fail: the store could not load the old content, so saving would replace it
  // with the new value alone.
  EXPECT_FALSE(plat::reg_set_string(Hive::CurrentUser, "Software\\G", "v", "x", true));
  EXPECT_EQ(GetString("Software\\G", "v"), "<0>");
  std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("cannot read"), std::string::npos) << warning;
  EXPECT_EQ(fs::file_size(SettingsPath()), 17u * 1024 * 1024);
}

TEST_F(Settings, CommentsBomAndExportHeaderAreKept) {
  WriteHostFile(SettingsPath(),
                "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
                "; my note\n"
                "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
                "; about the wallpaper\n"
                "\"Wallpaper\"=\"C:\\\\pic.bmp\"\n");
  testing::internal::CaptureStderr();
  // The file doubles each backslash inside quotes, so C:\\pic.bmp there reads as C:\pic.bmp. The
  // lookup also ignores the case of the name.
  EXPECT_EQ(GetString("Control Panel\\Desktop", "wallpaper"), "C:\\pic.bmp");
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, "Control Panel\\Desktop", "TileWallpaper",
                                   "0", false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing here is unreadable
  std::string file = ReadHostFile(SettingsPath());
  for (const char* kept : {"Windows Registry Editor Version 5.00", "; my note",
                           "; about the wallpaper", "\"Wallpaper\"=\"C:\\\\pic.bmp\""})
    EXPECT_NE(file.find(kept), std::string::npos) << kept << "\n" << file;
}

TEST_F(Settings, RandomGarbageLinesNeverCostAValue) {
  std::string text = "[HKEY_CURRENT_USER\\Software\\G]\n\"Keep\"=\"me\"\n";
  std::vector<std::string> garbage;
  // The fixed start value produces the same 500 lines on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int line = 0; line < 500; ++line) {
    std::string bytes;
    int length = static_cast<int>((seed >> 16) % 80);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      char c = static_cast<char>(seed >> 23);
      // A line break inside the bytes would split one entry into several lines, and the search for
      // the whole entry at the end would no longer be a fair test.
      if (c == '\n' || c == '\r') c = '"';
      bytes += c;
    }
    seed = seed * 1103515245u + 12345u;
    // Start like a key or a value now and then, so that the parsers are hit.
    if (line % 3 == 0) bytes = "[" + bytes;
    // With the bracket above this makes a third of the lines look like keys and a third like
    // values; the rest stay raw.
    if (line % 3 == 1) bytes = "\"" + bytes;
    garbage.push_back(bytes);
    text += bytes + "\n";
  }
  text += "\"After\"=dword:00000001\n";
  WriteHostFile(SettingsPath(), text);
  testing::internal::CaptureStderr();
  // The write makes the store parse all the garbage and put it out again, which is what the checks
  // below depend on.
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, "Software\\G", "New", "v", false));
  ReadBackFromCopy();
  EXPECT_EQ(GetString("Software\\G", "Keep"), "me");
  EXPECT_EQ(GetString("Software\\G", "New"), "v");
  testing::internal::GetCapturedStderr();
  std::string file = ReadHostFile(SettingsPath());
  size_t lost = 0;
  // The comparison counts as 1 when an entry is not found byte for byte, so lost is the number of
  // damaged lines.
  for (const std::string& g : garbage) lost += file.find(g) == std::string::npos;
  EXPECT_EQ(lost, 0u);
}

// What a write leaves must read back to the very same store: a second
// write by another process may not change the file again.
TEST_F(Settings, AWrittenFileWritesBackUnchanged) {
  const char* texts[] = {
      // A kept line with stray carriage returns.
      "[HKEY_CURRENT_USER\\Software\\G]\r\nnot a value\r\r\r\n\"x\"=\"1\"\r\n",
      // Continued values that still end with a backslash: at the end of the
      // file, before a blank line, before the lines kept after the values.
      "[HKEY_CURRENT_USER\\Software\\A]\n\"Bin\"=hex:01,02,\\",
      "[HKCU\\Software\\G]\n\"Bin\"=hex:01,\\\n\n\"After\"=dword:1\n",
      "[HKCU\\Software\\G]\nnot a value\n\"Bin\"=hex:01,\\\n  02,\\\n",
  };
  // A trailing backslash joins the next line to a value. If the writer put a key header or a kept
  // line directly after one, the next reader would swallow it, and the second write would give a
  // different file.
  for (const char* text : texts) {
    // The previous round left the variable on the copy, so it has to be set back before the first
    // write.
    setenv("VASKOR_SETTINGS_FILE", SettingsPath().c_str(), 1);
    WriteHostFile(SettingsPath(), text);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, "Software\\B", "v", "x", false));
    const std::string first = ReadHostFile(SettingsPath());
    ReadBackFromCopy();
    // Stores the value that is already there, but from a fresh parse of the first result. Any
    // difference then comes from reading and writing, not from new data.
    ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, "Software\\B", "v", "x", false));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadHostFile(root_ + "/copy/settings.reg"), first) << text;
  }
}

TEST_F(Settings, DeleteTreeAndEmptyKeys) {
  const Hive cu = Hive::CurrentUser;
  ASSERT_TRUE(plat::reg_set_string(cu, "Software\\G\\A\\B", "v", "1", false));
  ASSERT_TRUE(plat::reg_set_string(cu, "Software\\G\\A\\B\\C", "v", "2", false));
  ASSERT_TRUE(plat::reg_set_string(cu, "Software\\G\\AB", "v", "3", false));  // a look-alike prefix
  EXPECT_TRUE(plat::reg_key_exists(cu, "Software\\G\\A"));                    // ancestors exist
  // A holds no value of its own, but a key with a subkey does not count as empty.
  EXPECT_FALSE(plat::reg_key_is_empty(cu, "Software\\G\\A"));
  // Removes B together with C below it. The parent A stays, now empty, and AB must survive
  // although its name begins with the same letter as A.
  ASSERT_TRUE(plat::reg_delete_tree(cu, "software\\g\\a\\b"));
  EXPECT_FALSE(plat::reg_key_exists(cu, "Software\\G\\A\\B"));
  EXPECT_FALSE(plat::reg_key_exists(cu, "Software\\G\\A\\B\\C"));
  EXPECT_TRUE(plat::reg_key_is_empty(cu, "Software\\G\\A"));
  EXPECT_EQ(GetString("Software\\G\\AB", "v"), "3");
  EXPECT_FALSE(plat::reg_delete_tree(cu, "Software\\G\\A\\B"));  // already gone
  // A missing key is not an empty one: true means that the key exists and holds nothing.
  EXPECT_FALSE(plat::reg_key_is_empty(cu, "Software\\Missing"));

  ASSERT_TRUE(plat::reg_delete_value(cu, "Software\\G\\AB", "V"));
  EXPECT_FALSE(plat::reg_delete_value(cu, "Software\\G\\AB", "v"));
  EXPECT_TRUE(plat::reg_key_is_empty(cu, "Software\\G\\AB"));
  ReadBackFromCopy();
  // A key without values has to be written to the file too, or it would be gone after this fresh
  // read.
  EXPECT_TRUE(plat::reg_key_is_empty(cu, "Software\\G\\AB"));
  EXPECT_FALSE(plat::reg_key_exists(cu, "Software\\G\\A\\B"));
}

TEST_F(Settings, EmptyKeyComponentsAreRefused) {
  // The four forms are no component at all, an empty one in the middle, one at the end and one at
  // the start.
  for (const char* key : {"", "Software\\\\A", "Software\\", "\\Software"}) {
    EXPECT_FALSE(plat::reg_set_string(Hive::CurrentUser, key, "v", "x", false)) << key;
    EXPECT_FALSE(plat::reg_set_dword(Hive::CurrentUser, key, "v", 1)) << key;
    EXPECT_FALSE(plat::reg_key_exists(Hive::CurrentUser, key)) << key;
  }
  EXPECT_FALSE(plat::reg_set_string(Hive::CurrentUser, nullptr, "v", "x", false));
  // Neither the refused writes nor the queries may create the file.
  EXPECT_FALSE(fs::exists(SettingsPath()));
}

TEST_F(Settings, AFileRewrittenInPlaceIsReadAgain) {
  ASSERT_TRUE(plat::reg_set_string(Hive::CurrentUser, "Software\\G", "v", "one", false));
  EXPECT_EQ(GetString("Software\\G", "v"), "one");
  // Same size, same inode, same time stamp: only the content differs.
  struct stat before;
  ASSERT_EQ(stat(SettingsPath().c_str(), &before), 0);
  std::string text = ReadHostFile(SettingsPath());
  size_t at = text.find("\"one\"");
  ASSERT_NE(at, std::string::npos);
  // Five characters, quotes included, replace five, so the size of the file stays the same.
  text.replace(at, 5, "\"two\"");
  {
    // Adding the in mode opens the existing file without truncating it, so the text is overwritten
    // in place in the same inode. The block closes the stream before the times are set back; a
    // later flush would change them again.
    std::ofstream out(SettingsPath(), std::ios::binary | std::ios::in);
    out << text;
  }
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, SettingsPath().c_str(), times, 0), 0);
  // Size, inode and modification time all match the earlier state, so a store that compared only
  // these would still answer "one". The change time does differ, as utimensat cannot set it back.
  EXPECT_EQ(GetString("Software\\G", "v"), "two");
  // And a file that disappeared leaves nothing behind in memory.
  fs::remove(SettingsPath());
  EXPECT_FALSE(plat::reg_key_exists(Hive::CurrentUser, "Software\\G"));
}

TEST_F(Settings, ChangesByOtherProcessesAreSeenAndKept) {
  ASSERT_TRUE(plat::reg_set_dword(Hive::CurrentUser, "Software\\Shared", "parent", 1));
  ValueType type;
  // This read also makes sure that the parent has used the store before the fork, so both children
  // start from its state. The text is "1", hence one character.
  EXPECT_EQ(Get(Hive::CurrentUser, "Software\\Shared", "parent", &type).size(), 1u);
  // Two writers at once, each with its own copy of the store in memory.
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < 15; ++i) {
        std::string name = "c" + std::to_string(child) + "_" + std::to_string(i);
        // The call stands before the && so that the remaining values are still written after a
        // failure.
        ok = plat::reg_set_dword(Hive::CurrentUser, "Software\\Shared", name.c_str(), 7) && ok;
      }
      // Leaves without returning into the test framework, which would otherwise run on in the
      // child.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // All 30 names, c0_0 to c1_14, must be present. A writer that saved only its own memory would
  // drop values the other had added since, and the parent must notice changes made after its last
  // read.
  for (int child = 0; child < 2; ++child) {
    for (int i = 0; i < 15; ++i) {
      std::string name = "c" + std::to_string(child) + "_" + std::to_string(i);
      Get(Hive::CurrentUser, "Software\\Shared", name.c_str(), &type);
      EXPECT_EQ(type, ValueType::Dword) << name;
    }
  }
  Get(Hive::CurrentUser, "Software\\Shared", "parent", &type);
  EXPECT_EQ(type, ValueType::Dword);
}

}  // namespace
