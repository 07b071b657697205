// Files and folders through the W functions, with code page 932 names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/win32/win32_test_support.h"

namespace {

// "表" is 0x95 0x5C: its trail byte is a backslash.
const char kTable[] = "\x95\x5C";
// "ソ" and "能" end on 0x5C too.
const char kSo[] = "\x83\x5C";
const char kNou[] = "\x94\x5C";

// Gives each test a scratch folder that is removed with its contents afterwards. The helpers do
// their work through plat, so they exercise the backend as well, while wide_at names the same
// places for direct Win32 calls that check or prepare the disk independently. Inside the fixture,
// WriteFile and ReadFile mean these helpers and hide the Win32 functions of the same names.
class Files : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = vktest::ScratchFolder("files"); }
  void TearDown() override { vktest::RemoveTree(dir_); }
  std::string at(const std::string& name) const { return dir_ + "\\" + name; }
  std::wstring wide_at(const std::wstring& name) const {
    return vktest::Wide(dir_.c_str()) + L"\\" + name;
  }

  // The mode decides what happens to an existing file: the default "wb" replaces its contents,
  // "ab" adds to them. A failed open or a short write gives false, and the file is closed in both
  // outcomes of the write.
  static bool WriteFile(const std::string& path, const std::string& data, const char* mode = "wb") {
    plat::File* f = plat::file_open(path.c_str(), mode);
    if (!f) return false;
    bool ok = plat::file_write(f, data.data(), data.size()) == data.size();
    plat::file_close(f);
    return ok;
  }
  // A failed open gives "<missing>", which keeps it apart from an empty file, whose result is "".
  // The loop ends on a read of 0 bytes: 10 bytes arrive as 7, then 3, then 0.
  static std::string ReadFile(const std::string& path, const char* mode = "rb") {
    plat::File* f = plat::file_open(path.c_str(), mode);
    if (!f) return "<missing>";
    std::string data;
    char buffer[7];  // small, so that reads take several calls
    size_t n;
    while ((n = plat::file_read(f, buffer, sizeof buffer)) > 0) data.append(buffer, n);
    plat::file_close(f);
    return data;
  }
  // Collects the entries as "d:name" or "f:name". They are sorted because the order of a directory
  // walk is not fixed; the prefix puts folders ahead of files. A listing that fails is reported
  // here as a test failure, so use this only on folders that exist.
  std::vector<std::string> List(const std::string& path) {
    std::vector<std::string> names;
    EXPECT_TRUE(plat::dir_list(
        path.c_str(),
        [](const plat::DirEntry& e, void* ctx) {
          static_cast<std::vector<std::string>*>(ctx)->push_back(
              std::string(e.is_dir ? "d:" : "f:") + e.name);
          return true;
        },
        &names));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

TEST_F(Files, NamesWithTrailByte5CAreRealCharacters) {
  // Split byte by byte, this name would turn into a folder 0x83 with "folder" inside it, and
  // creating it would fail because that parent does not exist.
  std::string folder = at(std::string(kSo) + "folder");
  ASSERT_TRUE(plat::path_make_dir(folder.c_str()));
  std::string file = folder + "\\" + kTable + ".txt";
  ASSERT_TRUE(WriteFile(file, "hello"));
  EXPECT_TRUE(plat::path_exists(file.c_str()));
  EXPECT_TRUE(plat::path_is_dir(folder.c_str()));
  EXPECT_FALSE(plat::path_is_dir(file.c_str()));
  EXPECT_EQ(ReadFile(file), "hello");
  // '/' works as a separator too.
  EXPECT_EQ(ReadFile(dir_ + "/" + kSo + "folder/" + kTable + ".txt"), "hello");

  // On disk the name is the character U+8868, not a folder called 0x95.
  EXPECT_NE(GetFileAttributesW(wide_at(L"\u30BDfolder\\\u8868.txt").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(List(folder), std::vector<std::string>{"f:" + std::string(kTable) + ".txt"});

  std::string renamed = folder + "\\" + kNou + ".txt";
  EXPECT_TRUE(plat::path_rename(file.c_str(), renamed.c_str()));
  EXPECT_EQ(List(folder), std::vector<std::string>{"f:" + std::string(kNou) + ".txt"});
  EXPECT_TRUE(plat::path_remove(renamed.c_str()));
  // Removing a folder needs it to be empty, which it is only because the renamed file was deleted
  // just before.
  EXPECT_TRUE(plat::path_remove_dir(folder.c_str()));
  EXPECT_FALSE(plat::path_exists(folder.c_str()));
}

TEST_F(Files, ListingSkipsNamesWithoutCp932Form) {
  ASSERT_TRUE(WriteFile(at("plain.txt"), "1"));
  ASSERT_TRUE(plat::path_make_dir(at("sub").c_str()));
  // "é" and an emoji have no code page 932 form.
  for (const wchar_t* name : {L"caf\u00E9.txt", L"\U0001F600.png"}) {
    // These files have to be made with CreateFileW, since their names cannot be written as the
    // code page 932 paths that plat takes.
    HANDLE h =
        CreateFileW(wide_at(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  EXPECT_EQ(List(dir_), (std::vector<std::string>{"d:sub", "f:plain.txt"}));

  // Entries carry size and time; stopping early is honoured.
  struct Seen {
    int count = 0;
    uint64_t size = 0, time = 0;
  } seen;
  EXPECT_TRUE(plat::dir_list(
      dir_.c_str(),
      [](const plat::DirEntry& e, void* ctx) {
        auto* s = static_cast<Seen*>(ctx);
        ++s->count;
        if (!e.is_dir) {
          s->size = e.size;
          s->time = e.time;
        }
        // False ends the walk after the first entry although two could be listed, hence the count
        // of 1. Stopping this way is no error: dir_list still returns true.
        return false;
      },
      &seen));
  EXPECT_EQ(seen.count, 1);

  // A missing folder is a failure, whereas an empty one succeeds with no entries at all, not even
  // "." and "..".
  EXPECT_FALSE(plat::dir_list(
      at("missing").c_str(), [](const plat::DirEntry&, void*) { return true; }, nullptr));
  ASSERT_TRUE(plat::path_make_dir(at("empty").c_str()));
  EXPECT_EQ(List(at("empty")), std::vector<std::string>{});
}

TEST_F(Files, TextModesDoNotTranslateNewlines) {
  ASSERT_TRUE(WriteFile(at("t.txt"), "a\nb\r\n", "w"));
  EXPECT_EQ(ReadFile(at("t.txt"), "r"), "a\nb\r\n");
  plat::File* f = plat::file_open(at("t.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  // The size is checked because a round trip alone could hide translation. With the C runtime's
  // text mode the disk would hold 7 bytes, "a\r\nb\r\r\n", and reading would turn them back into
  // the same string.
  EXPECT_EQ(plat::file_size(f), 5);
  plat::file_close(f);
}

TEST_F(Files, OpenModes) {
  // Both modes need an existing file and must not create one, so the second open fails just like
  // the first.
  EXPECT_EQ(plat::file_open(at("none").c_str(), "rb"), nullptr);
  EXPECT_EQ(plat::file_open(at("none").c_str(), "r+b"), nullptr);
  EXPECT_EQ(plat::file_open(at("x").c_str(), "q"), nullptr);
  EXPECT_EQ(plat::file_open(at("x").c_str(), ""), nullptr);

  ASSERT_TRUE(WriteFile(at("m"), "12345"));
  // The first "ab" is the data, the second the mode.
  ASSERT_TRUE(WriteFile(at("m"), "ab", "ab"));
  EXPECT_EQ(ReadFile(at("m")), "12345ab");
  ASSERT_TRUE(WriteFile(at("m"), "xy"));  // "wb" truncates
  EXPECT_EQ(ReadFile(at("m")), "xy");

  // "r+b" updates in place; appending writes land at the end whatever the position.
  plat::File* f = plat::file_open(at("m").c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  // Position 1 is the "y" of "xy", so writing one byte gives "xZ" and leaves the length at 2.
  EXPECT_TRUE(plat::file_seek(f, 1, plat::Seek::Set));
  EXPECT_EQ(plat::file_write(f, "Z", 1), 1u);
  EXPECT_TRUE(plat::file_flush(f));
  EXPECT_TRUE(plat::file_sync(f));
  plat::file_close(f);
  EXPECT_EQ(ReadFile(at("m")), "xZ");
  f = plat::file_open(at("m").c_str(), "a+b");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(plat::file_seek(f, 0, plat::Seek::Set));
  EXPECT_EQ(plat::file_write(f, "!", 1), 1u);
  plat::file_close(f);
  EXPECT_EQ(ReadFile(at("m")), "xZ!");
}

TEST_F(Files, SeekTellAndSize) {
  ASSERT_TRUE(WriteFile(at("s"), "0123456789"));
  plat::File* f = plat::file_open(at("s").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(plat::file_size(f), 10);
  // Three back from the end of 10 is 7. Reading the "7" moves on to 8, and two back from there is
  // 6.
  EXPECT_TRUE(plat::file_seek(f, -3, plat::Seek::End));
  EXPECT_EQ(plat::file_tell(f), 7);
  char c;
  EXPECT_EQ(plat::file_read(f, &c, 1), 1u);
  EXPECT_EQ(c, '7');
  EXPECT_TRUE(plat::file_seek(f, -2, plat::Seek::Current));
  EXPECT_EQ(plat::file_tell(f), 6);
  EXPECT_FALSE(plat::file_seek(f, -1, plat::Seek::Set));
  // 6 - 20 would lie before the start. A refused seek leaves the position where it was, so tell
  // still gives 6.
  EXPECT_FALSE(plat::file_seek(f, -20, plat::Seek::Current));
  EXPECT_EQ(plat::file_tell(f), 6);
  EXPECT_TRUE(plat::file_seek(f, 0, plat::Seek::End));
  EXPECT_EQ(plat::file_read(f, &c, 1), 0u);
  plat::file_close(f);
}

TEST_F(Files, ExclusiveOpenExcludesOthers) {
  ASSERT_TRUE(WriteFile(at("busy"), "x"));
  plat::File* reader = plat::file_open(at("busy").c_str(), "rb");
  ASSERT_NE(reader, nullptr);
  // Exclusion works both ways: an open reader blocks the exclusive open, and the exclusive handle
  // blocks a later reader. Each handle must be closed before the next step, or that step would
  // fail for the wrong reason.
  EXPECT_EQ(plat::file_open_exclusive(at("busy").c_str()), nullptr);
  plat::file_close(reader);

  plat::File* sole = plat::file_open_exclusive(at("busy").c_str());
  ASSERT_NE(sole, nullptr);
  EXPECT_EQ(plat::file_open(at("busy").c_str(), "rb"), nullptr);
  plat::file_close(sole);
  EXPECT_EQ(plat::file_open_exclusive(at("missing").c_str()), nullptr);
}

TEST_F(Files, TimesAndCopies) {
  ASSERT_TRUE(WriteFile(at("src"), "data"));
  // A whole number of seconds in the 100 ns units of a Windows file time, so the exact comparisons
  // below do not depend on fractions of a second being stored.
  const uint64_t when = 130000000000000000ULL;  // 2012
  EXPECT_TRUE(plat::path_set_time(at("src").c_str(), when));
  EXPECT_EQ(plat::path_time(at("src").c_str()), when);
  EXPECT_EQ(plat::path_time(at("missing").c_str()), 0u);
  EXPECT_FALSE(plat::path_set_time(at("missing").c_str(), when));

  // The old contents are longer than the new ones on purpose: a copy that overwrote without
  // truncating would leave "datacontents".
  ASSERT_TRUE(WriteFile(at("dst"), "old contents"));
  EXPECT_TRUE(plat::path_copy(at("src").c_str(), at("dst").c_str()));
  EXPECT_EQ(ReadFile(at("dst")), "data");
  EXPECT_EQ(plat::path_time(at("dst").c_str()), when);  // the copy keeps the time
  plat::File* f = plat::file_open(at("dst").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(plat::file_time(f), when);
  plat::file_close(f);

  ASSERT_TRUE(WriteFile(at("other"), "new"));
  EXPECT_TRUE(plat::path_rename(at("other").c_str(), at("dst").c_str()));  // replaces
  EXPECT_EQ(ReadFile(at("dst")), "new");
  EXPECT_FALSE(plat::path_copy(at("missing").c_str(), at("dst").c_str()));
  EXPECT_FALSE(plat::path_remove(at("missing").c_str()));
  EXPECT_FALSE(plat::path_remove_dir(at("dst").c_str()));
}

TEST_F(Files, WorkingDirectoryAndAbsolutePaths) {
  char saved[1024];
  // The working directory belongs to the whole process. It is put back further down, before
  // TearDown, because Windows does not remove a folder that is some process's current directory.
  ASSERT_TRUE(plat::cwd_get(saved, sizeof saved));
  std::string folder = at(kTable);
  ASSERT_TRUE(plat::path_make_dir(folder.c_str()));
  ASSERT_TRUE(plat::cwd_set(folder.c_str()));
  char cwd[1024];
  ASSERT_TRUE(plat::cwd_get(cwd, sizeof cwd));
  // The path ends in 0x5C as a trail byte, which is not a separator to strip.
  EXPECT_EQ(std::string(cwd), folder);
  char tiny[4];
  // A buffer that is too small gives false and an empty string, never a cut path that could name
  // some other place.
  EXPECT_FALSE(plat::cwd_get(tiny, sizeof tiny));
  EXPECT_STREQ(tiny, "");

  ASSERT_TRUE(WriteFile("rel.txt", "r"));
  EXPECT_TRUE(plat::path_exists((folder + "\\rel.txt").c_str()));
  char absolute[1024];
  // No folder "sub" exists here: "sub\\.." is resolved in the text of the path alone, without
  // looking at the disk.
  ASSERT_TRUE(plat::path_absolute("sub\\..\\rel.txt", absolute, sizeof absolute));
  EXPECT_EQ(std::string(absolute), folder + "\\rel.txt");
  EXPECT_FALSE(plat::path_absolute("rel.txt", tiny, sizeof tiny));
  ASSERT_TRUE(plat::cwd_set(saved));
  EXPECT_FALSE(plat::cwd_set(at("missing").c_str()));

  char temp[1024];
  ASSERT_TRUE(plat::temp_dir(temp, sizeof temp));
  EXPECT_EQ(temp[strlen(temp) - 1], '\\');
  EXPECT_TRUE(plat::path_is_dir(temp));
}

TEST_F(Files, PathsThatAreNotCp932Fail) {
  // 0x81 is a lead byte with no trail byte after it. The folder part is valid, so this last byte
  // alone makes the calls fail.
  std::string bad = at("lone\x81");
  EXPECT_EQ(plat::file_open(bad.c_str(), "wb"), nullptr);
  EXPECT_FALSE(plat::path_make_dir(bad.c_str()));
  EXPECT_FALSE(plat::path_exists(bad.c_str()));
  EXPECT_EQ(plat::file_open(nullptr, "rb"), nullptr);
  EXPECT_EQ(plat::file_open("", "rb"), nullptr);
}

TEST(DriveType, OfRootsAndRelativePaths) {
  EXPECT_EQ(plat::drive_type("C:\\"), plat::DriveType::Fixed);
  EXPECT_EQ(plat::drive_type("c:\\windows\\system32"), plat::DriveType::Fixed);
  EXPECT_EQ(plat::drive_type("C:"), plat::DriveType::Fixed);
  // A relative path is on the working directory's drive.
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  wchar_t root[4] = {cwd[0], L':', L'\\', 0};
  UINT expected = GetDriveTypeW(root);
  plat::DriveType got = plat::drive_type("data\\file.arc");
  // Only whether the drive is fixed is compared, so the test also holds when it runs from another
  // kind of drive.
  EXPECT_EQ(got == plat::DriveType::Fixed, expected == DRIVE_FIXED);
  // A letter with no drive behind it.
  DWORD drives = GetLogicalDrives();
  // Bit 0 of the mask is A, so Y is bit 24. The search runs down to E and tests the first free
  // letter; if none is free, nothing is checked.
  for (char letter = 'Y'; letter > 'D'; --letter) {
    if (!(drives & (1u << (letter - 'A')))) {
      std::string path = std::string(1, letter) + ":\\game";
      EXPECT_EQ(plat::drive_type(path.c_str()), plat::DriveType::Unknown) << path;
      break;
    }
  }
}

}  // namespace
