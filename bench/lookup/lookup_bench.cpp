// Resource lookup speed: archive member lookups on a 20,000-member archive
// (goal: at least 10 million per second), folder lookups over a scanned tree
// of 20,000 files, and the one-time cost of that scan.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/archive_format.h"
#include "common/name_hash.h"
#include "common/resource_lookup.h"
#include "platform/platform.h"
#include "tools/vkarc/arc_writer.h"

namespace {

constexpr int kFiles = 20000;
constexpr int kFilesPerFolder = 500;

// The names carry no folder, because the lookups are given bare file names.
struct Fixture {
  std::string root;
  std::vector<std::string> names;
};

// The content is the first 8 bytes of the path, so a path needs at least 8 characters; the
// shortest here, tree\part0\picture_0.png, has 24.
void WriteFile(const std::string& path) {
  plat::File* f = plat::file_open(path.c_str(), "wb");
  if (!f) return;
  plat::file_write(f, path.data(), 8);
  plat::file_close(f);
}

// A tree of 20,000 small files in 40 subfolders, and an archive of them.
const Fixture& GetFixture() {
  // Runs once, on the first call, which each benchmark makes ahead of its timed loop.
  static Fixture fixture = [] {
    plat::RunControl control;
    control.headless = true;
    plat::init(control);
    Fixture f;
    char temp[1024];
    plat::temp_dir(temp, sizeof temp);
    f.root = std::string(temp) + "vk_lookup_bench";
    plat::path_make_dir(f.root.c_str());
    // The relative paths here and in the benchmarks, "tree" and "data", depend on this working
    // directory.
    plat::cwd_set(f.root.c_str());
    plat::path_make_dir("tree");
    for (int i = 0; i < kFiles; ++i) {
      // File 1234 goes to tree\part2 as picture_1234.png. The folder is made at its first file,
      // when i is a multiple of 500, before anything is written into it.
      std::string folder = "tree\\part" + std::to_string(i / kFilesPerFolder);
      if (i % kFilesPerFolder == 0) plat::path_make_dir(folder.c_str());
      f.names.push_back("picture_" + std::to_string(i) + ".png");
      std::string path = folder + "\\" + f.names.back();
      if (!plat::path_exists(path.c_str())) WriteFile(path);
    }
    std::string error;
    // An archive from an earlier run is used again as it is, so after a change to kFiles or the
    // names the old folder has to be deleted first.
    if (!plat::path_exists("data.arc") && !vkarc::PackFolder("tree", "data.arc", &error))
      std::fprintf(stderr, "pack failed: %s\n", error.c_str());
    return f;
  }();
  return fixture;
}

void BM_ArchiveLookup(benchmark::State& state) {
  const Fixture& f = GetFixture();
  // Drops what earlier benchmarks registered, so the names can only be found in the archive.
  vk::ResourceLookupReset();
  // The result tells the two sources apart: 1 is expected for an archive, 0 for the folder in
  // BM_FolderLookup.
  if (vk::RegisterSearchFolder("data", false) != 1) state.SkipWithError("no archive");
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += vk::ResourceExists(f.names[i].c_str());
    if (++i == f.names.size()) i = 0;
  }
  // Every name exists, so hits must equal iterations; a fast run of failed lookups is not reported
  // as a result.
  if (found != static_cast<size_t>(state.iterations()))
    state.SkipWithError("a member was not found");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArchiveLookup);

void BM_ArchiveIndexSearchOnly(benchmark::State& state) {
  const Fixture& f = GetFixture();
  std::vector<uint32_t> hashes;
  // Hashes stay in file order while the records get sorted, so successive searches jump about the
  // index.
  for (const auto& n : f.names) hashes.push_back(vk::LowerNameHash(n.c_str()));
  std::vector<vk::ArchiveRecord> records;
  for (uint32_t h : hashes) records.push_back({h, 0});
  std::sort(records.begin(), records.end(),
            [](const auto& a, const auto& b) { return a.nameHash < b.nameHash; });
  // A closing zero record beyond the count: 20,001 records are stored, and the index is told of
  // 20,000.
  records.push_back({0, 0});
  // Points into the vector, which must not grow from here on.
  vk::ArchiveIndex index{records.data(), static_cast<uint32_t>(hashes.size()), nullptr, 0};
  if (state.range(0)) vk::BuildArchiveIndexStarts(&index);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vk::FindInArchiveIndex(index, hashes[i]));
    if (++i == hashes.size()) i = 0;
  }
  vk::FreeArchiveIndexStarts(&index);
  state.SetItemsProcessed(state.iterations());
}
// 0: plain binary search over all records; 1: with the range table.
BENCHMARK(BM_ArchiveIndexSearchOnly)->Arg(0)->Arg(1);

void BM_FolderLookup(benchmark::State& state) {
  const Fixture& f = GetFixture();
  vk::ResourceLookupReset();
  if (vk::RegisterSearchFolder("tree", false) != 0) state.SkipWithError("no folder");
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += vk::ResourceExists(f.names[i].c_str());
    if (++i == f.names.size()) i = 0;
  }
  if (found != static_cast<size_t>(state.iterations())) state.SkipWithError("a file was not found");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FolderLookup);

void BM_FolderScan(benchmark::State& state) {
  // Called only for its side effects: the tree and the working directory.
  GetFixture();
  vk::ResourceLookupReset();
  for (auto _ : state) benchmark::DoNotOptimize(vk::RegisterSearchFolder("tree", false));
  // One scan counts as 20,000 items, so the rate reads as files per second.
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_FolderScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
