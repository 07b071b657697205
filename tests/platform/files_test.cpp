/*
 * Checks the file layer, which accepts Windows-style paths in code page 932 and maps them onto a
 * host file system with UTF-8 names. Most tests create or inspect files from one side, through the
 * host helpers, and use the plat calls on the other, so a mistake in the mapping cannot cancel
 * itself out. The cases cover name lookup, drive letters, folder listing, sharing between open
 * files, and times, copies and renames.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/platform/temp_env.h"

namespace {

// WriteFile and ReadFile go through the layer under test, while WriteHostFile and ReadHostFile
// take host paths. Mixing the two shows which name really ended up on disk.
class Files : public TempEnv {
 protected:
  // Writes bytes through the backend; returns false when the open fails.
  static bool WriteFile(const std::string& path, const std::string& bytes,
                        const char* mode = "wb") {
    plat::File* f = plat::file_open(path.c_str(), mode);
    if (!f) return false;
    // A short write counts as failure, but the file is closed either way.
    bool ok = plat::file_write(f, bytes.data(), bytes.size()) == bytes.size();
    plat::file_close(f);
    return ok;
  }
  static std::string ReadFile(const std::string& path) {
    plat::File* f = plat::file_open(path.c_str(), "rb");
    // The marker lets a table of cases expect a failed open and keeps it distinct from an empty
    // file.
    if (!f) return "<missing>";
    std::string text(static_cast<size_t>(plat::file_size(f)), '\0');
    size_t n = plat::file_read(f, text.data(), text.size());
    plat::file_close(f);
    // The buffer was sized from the reported length; trimming it to the bytes read exposes a short
    // read.
    text.resize(n);
    return text;
  }
};

TEST_F(Files, ResolvesCaseBackslashesAndTrailBytes) {
  // Host names are UTF-8; "表" is 0x95 0x5C in code page 932.
  WriteHostFile(root_ + "/Data/BG01.png", "picture");
  WriteHostFile(root_ + "/\xE8\xA1\xA8/Notes.TXT", "table");
  WriteHostFile(root_ + "/\xE3\x82\xA6\xE3\x82\xA4/MixedCase/x.dat", "kana");
  // U+301C on disk; code page 932 0x81 0x60 reads back as U+FF5E, so only
  // the compare in code page 932 form finds it.
  WriteHostFile(root_ + "/wave\xE3\x80\x9C.txt", "wave");
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {root_ + "\\Data\\BG01.png", "picture"},
      {root_ + "\\data\\bg01.PNG", "picture"},
      {root_ + "/DATA/Bg01.Png", "picture"},
      {root_ + "\\Data\\.\\..\\data\\bg01.png", "picture"},
      {root_ + "\\\x95\x5C\\notes.txt", "table"},
      {root_ + "\\\x83\x45\x83\x43\\mixedcase\\X.DAT", "kana"},
      {root_ + "\\WAVE\x81\x60.TXT", "wave"},
      {root_ + "\\Data\\BG02.png", "<missing>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadFile(c.path), c.expected) << c.path;

  // The folder is Data on disk. The relative names below must resolve from it, including a step up
  // through "..".
  ASSERT_TRUE(plat::cwd_set((root_ + "\\DATA").c_str()));
  EXPECT_EQ(ReadFile("bg01.png"), "picture");
  EXPECT_EQ(ReadFile("..\\\x95\x5C\\NOTES.txt"), "table");
}

TEST_F(Files, NamesWindowsRefusesAreRefused) {
  for (const char* name :
       {"a:b.txt", "what?.txt", "star*.txt", "quote\".txt", "pipe|.txt", "lt<.txt", "tab\t.txt"}) {
    // Each name is tried twice, below a host path for a file and below a drive letter for a
    // folder, since both forms of path must refuse it.
    std::string path = root_ + "\\" + name;
    EXPECT_EQ(plat::file_open(path.c_str(), "wb"), nullptr) << name;
    EXPECT_FALSE(plat::path_make_dir(("C:\\" + std::string(name)).c_str())) << name;
  }
  // A trail byte that looks like one of them is part of its character:
  // "\x83\x7C" is a katakana letter, 0x7C alone would be '|'.
  EXPECT_TRUE(WriteFile(root_ + "\\\x83\x7C.txt", "ok"));
}

TEST_F(Files, WritingUnderAnotherCaseReplacesTheExistingFile) {
  WriteHostFile(root_ + "/Save.DAT", "old");
  ASSERT_TRUE(WriteFile(root_ + "\\save.dat", "new"));
  EXPECT_EQ(ReadHostFile(root_ + "/Save.DAT"), "new");
  // Had the lookup ignored the existing file, a case-sensitive host would now hold two files.
  EXPECT_FALSE(fs::exists(root_ + "/save.dat"));
  // A new file keeps the requested spelling, trail byte included.
  ASSERT_TRUE(WriteFile(root_ + "\\\x95\x5C.txt", "t"));
  EXPECT_TRUE(fs::exists(root_ + "/\xE8\xA1\xA8.txt"));
}

TEST_F(Files, DriveLettersMapBelowTheDriveRoot) {
  ASSERT_TRUE(plat::path_is_dir("C:\\"));  // drive C always exists
  EXPECT_TRUE(plat::path_make_dir("C:\\Program Files"));
  EXPECT_TRUE(plat::path_make_dir("c:\\program files\\Game"));
  ASSERT_TRUE(WriteFile("C:\\Program Files\\Game\\a.txt", "A"));
  // The drive letter becomes a lower-case folder under drives. The second path_make_dir spelled
  // its parent in lower case, yet Game landed in the existing "Program Files".
  EXPECT_EQ(ReadHostFile(root_ + "/drives/c/Program Files/Game/a.txt"), "A");
  // ".." never climbs above the drive's root.
  ASSERT_TRUE(WriteFile("C:\\..\\..\\escape.txt", "E"));
  EXPECT_TRUE(fs::exists(root_ + "/drives/c/escape.txt"));

  ASSERT_TRUE(plat::cwd_set("C:\\PROGRAM FILES\\game"));
  char text[300];
  ASSERT_TRUE(plat::cwd_get(text, sizeof text));
  // The directory is reported with the spelling on disk, not the one passed to cwd_set.
  EXPECT_STREQ(text, "C:\\Program Files\\Game");
  ASSERT_TRUE(plat::path_absolute("sub\\..\\b.txt", text, sizeof text));
  // The folder sub was never created, so ".." is resolved on the text of the path and needs no
  // lookup.
  EXPECT_STREQ(text, "C:\\Program Files\\Game\\b.txt");
  ASSERT_TRUE(plat::path_absolute("d:/x/./y/../z", text, sizeof text));
  // The drive letter is raised to upper case, slashes turn into backslashes, and "y/.." cancels
  // out.
  EXPECT_STREQ(text, "D:\\x\\z");
  EXPECT_FALSE(plat::path_absolute("sub", text, 8));  // does not fit
  EXPECT_EQ(ReadFile("A.TXT"), "A");
  // The working directory cannot be removed; once left, it can.
  ASSERT_TRUE(plat::path_make_dir("C:\\Work"));
  ASSERT_TRUE(plat::cwd_set("C:\\Work"));
  EXPECT_FALSE(plat::path_remove_dir("C:\\Work"));
  ASSERT_TRUE(plat::cwd_set("C:\\"));
  EXPECT_TRUE(plat::path_remove_dir("c:\\work"));
}

TEST_F(Files, DriveTypesComeFromTheEnvironment) {
  setenv("VASKOR_DRIVE_TYPES", "D=cdrom,E=removable,F=remote", 1);
  EXPECT_EQ(plat::drive_type("C:\\x"), plat::DriveType::Fixed);
  EXPECT_EQ(plat::drive_type("d:\\setup.exe"), plat::DriveType::CdRom);
  EXPECT_EQ(plat::drive_type("E:\\"), plat::DriveType::Removable);
  EXPECT_EQ(plat::drive_type("F:\\"), plat::DriveType::Remote);
  // G is not in the list, so it gets the same default as C.
  EXPECT_EQ(plat::drive_type("G:\\"), plat::DriveType::Fixed);
  ASSERT_TRUE(plat::path_is_dir("D:\\"));  // listed drives exist
  ASSERT_TRUE(plat::cwd_set("D:\\"));
  // A relative name has no letter of its own and takes the drive of the working directory, here D.
  EXPECT_EQ(plat::drive_type("data.arc"), plat::DriveType::CdRom);
  // A host path inside the drive map belongs to that drive.
  EXPECT_EQ(plat::drive_type((root_ + "/drives/e").c_str()), plat::DriveType::Removable);
}

TEST_F(Files, ListsEntriesInCp932AndReportsLinks) {
  WriteHostFile(root_ + "/list/\xE3\x82\xA6\xE3\x82\xA4.png", "12345");
  WriteHostFile(root_ + "/list/\xF0\x9F\x98\x80.txt", "emoji has no CP932 form");
  WriteHostFile(root_ + "/list/\xC3\x28.bin", "broken UTF-8");
  fs::create_directories(root_ + "/list/sub");
  // The link leads back to its own folder. A recursive walk would never end here without the link
  // flag.
  fs::create_directory_symlink(root_ + "/list", root_ + "/list/loop");
  struct Seen {
    std::string name;
    bool dir, link;
    uint64_t size;
  };
  std::vector<Seen> seen;
  ASSERT_TRUE(plat::dir_list(
      (root_ + "\\LIST").c_str(),
      [](const plat::DirEntry& e, void* ctx) {
        // The name is copied into a string, so the entry does not have to outlive the callback.
        static_cast<std::vector<Seen>*>(ctx)->push_back({e.name, e.is_dir, e.is_link, e.size});
        return true;
      },
      &seen));
  auto find = [&](const std::string& name) {
    for (const Seen& s : seen)
      if (s.name == name) return s;
    // The placeholder makes a missing entry fail the name comparison below with a readable
    // message.
    return Seen{"<absent>", false, false, 0};
  };
  // Five files and folders plus the link would be six with both odd names counted twice; only the
  // kana file, loop and sub are expected, because names without a code page 932 form are left out.
  ASSERT_EQ(seen.size(), 3u);
  struct Want {
    const char* name;
    bool dir, link;
    uint64_t size;
  } wants[] = {
      {"\x83\x45\x83\x43.png", false, false, 5}, {"loop", true, true, 0}, {"sub", true, false, 0}};
  for (const Want& w : wants) {
    Seen s = find(w.name);
    // Entries are looked up by name, so the test does not depend on the order of the listing.
    EXPECT_EQ(s.name, w.name);
    EXPECT_EQ(s.dir, w.dir) << w.name;
    EXPECT_EQ(s.link, w.link) << w.name;
    EXPECT_EQ(s.size, w.size) << w.name;
  }
  EXPECT_FALSE(plat::dir_list((root_ + "\\missing").c_str(),
                              [](const plat::DirEntry&, void*) { return true; }, nullptr));
}

TEST_F(Files, ExclusiveOpenRefusesOtherOpeners) {
  std::string path = root_ + "\\busy.dat";
  ASSERT_TRUE(WriteFile(path, "x"));
  plat::File* writer = plat::file_open(path.c_str(), "r+b");
  ASSERT_NE(writer, nullptr);
  // Exclusive access is refused while another handle is open, and the check further down shows the
  // reverse: an exclusive handle keeps ordinary readers out.
  EXPECT_EQ(plat::file_open_exclusive(path.c_str()), nullptr);
  plat::file_close(writer);
  plat::File* only = plat::file_open_exclusive(path.c_str());
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(plat::file_open(path.c_str(), "rb"), nullptr);
  plat::file_close(only);
  plat::File* again = plat::file_open(path.c_str(), "rb");
  EXPECT_NE(again, nullptr);
  // An open file can be neither deleted nor moved, nor replaced by a move.
  std::string other = root_ + "\\other.dat";
  ASSERT_TRUE(WriteFile(other, "y"));
  EXPECT_FALSE(plat::path_remove(path.c_str()));
  EXPECT_FALSE(plat::path_rename(path.c_str(), (root_ + "\\moved.dat").c_str()));
  EXPECT_FALSE(plat::path_rename(other.c_str(), path.c_str()));
  plat::file_close(again);
  // The same move was refused two lines up; closing the last handle is what lets it through.
  EXPECT_TRUE(plat::path_rename(other.c_str(), path.c_str()));
  // The path still exists at this point, because other.dat was just moved onto it.
  EXPECT_TRUE(plat::path_remove(path.c_str()));
}

TEST_F(Files, TimesCopiesAndTextModes) {
  std::string a = root_ + "\\a.txt", b = root_ + "\\B.txt";
  ASSERT_TRUE(WriteFile(a, "line\r\nnext\n", "w"));  // text mode writes bytes as given
  EXPECT_EQ(ReadHostFile(root_ + "/a.txt"), "line\r\nnext\n");
  // 2006-12-16 23:15:32 UTC in 100 ns units since 1601.
  const uint64_t when = 128107845320000000ULL;
  ASSERT_TRUE(plat::path_set_time(a.c_str(), when));
  EXPECT_EQ(plat::path_time(a.c_str()), when);
  ASSERT_TRUE(plat::path_copy(a.c_str(), b.c_str()));
  EXPECT_EQ(plat::path_time(b.c_str()), when);  // a copy keeps the last-write time
  // Both names mean one file, B.txt. Opening it as the target would truncate the source, so the
  // copy is refused and the next check finds the content intact.
  EXPECT_FALSE(plat::path_copy(b.c_str(), (root_ + "\\b.TXT").c_str()));  // onto itself
  EXPECT_EQ(ReadFile(b), "line\r\nnext\n");
  plat::File* f = plat::file_open(b.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(plat::file_time(f), when);
  // Four letters, CR LF, four letters and LF make 11 bytes. Seeking 5 back from the end gives
  // offset 6, the start of "next".
  EXPECT_EQ(plat::file_size(f), 11);
  ASSERT_TRUE(plat::file_seek(f, -5, plat::Seek::End));
  EXPECT_EQ(plat::file_tell(f), 6);
  plat::file_close(f);
  // Zero stands for a path that does not exist.
  EXPECT_EQ(plat::path_time((root_ + "\\none").c_str()), 0u);

  ASSERT_TRUE(WriteFile(a, "more", "ab"));
  EXPECT_EQ(ReadFile(a), "line\r\nnext\nmore");
  ASSERT_TRUE(plat::path_rename(a.c_str(), b.c_str()));  // replaces the target
  EXPECT_EQ(ReadFile(b), "line\r\nnext\nmore");
  EXPECT_FALSE(plat::path_exists(a.c_str()));
  // Renaming to another spelling of the same name changes the spelling.
  ASSERT_TRUE(plat::path_rename(b.c_str(), (root_ + "\\b.TXT").c_str()));
  EXPECT_TRUE(fs::exists(root_ + "/b.TXT"));
  EXPECT_FALSE(fs::exists(root_ + "/B.txt"));
  // The old spelling still finds the file, now named b.TXT. The second removal has nothing left to
  // delete and must say so.
  EXPECT_TRUE(plat::path_remove(b.c_str()));
  EXPECT_FALSE(plat::path_remove(b.c_str()));
  EXPECT_EQ(plat::file_open(root_.c_str(), "rb"), nullptr);  // a folder is not a file
  EXPECT_EQ(plat::file_open(a.c_str(), "q"), nullptr);
}

TEST_F(Files, ProgramDirAndTempDir) {
  char exe[PATH_MAX] = {};
  // readlink adds no terminator. The zeroed array and the byte held back provide it.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  EXPECT_EQ(std::string(plat::program_dir()), fs::path(exe).parent_path().string());
  char tmp[300];
  ASSERT_TRUE(plat::temp_dir(tmp, sizeof tmp));
  std::string t = tmp;
  ASSERT_FALSE(t.empty());
  // The trailing slash lets callers append a file name directly.
  EXPECT_EQ(t.back(), '/');
  EXPECT_TRUE(plat::path_is_dir(tmp));
}

}  // namespace
