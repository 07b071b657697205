// Helpers shared by the assembler tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/vkasm/asm_assembler.h"
#include "tools/vkasm/asm_disassembler.h"
#include "tools/vkasm/asm_files.h"

namespace vkasm::test {

inline std::string SourcePath(const std::string& name) {
  return std::string(VK_SOURCE_DIR) + "/tests/asm/sources/" + name;
}

// A failed read is recorded with EXPECT, which does not end the test: the caller gets whatever
// text holds and runs on, so later mismatches can be mere consequences.
inline std::string ReadOrFail(const std::string& path) {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(path, &text)) << path;
  return text;
}

// Assembles `source`; a failure prints the messages.
inline AsmOutput AssembleOrFail(const std::string& source, const std::string& name = "t.vkasm") {
  AsmOutput out;
  bool ok = Assemble(source, name, &out);
  std::string messages;
  for (const std::string& e : out.errors) messages += e + "\n";
  EXPECT_TRUE(ok) << messages;
  return out;
}

// High digit first, one space between bytes: {0x0A, 0xFF} gives "0A FF", and no bytes give an
// empty string.
inline std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

// Built from the range, so zero bytes stay in and the length is kept.
inline std::string AsString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace vkasm::test
