// Whole-file reads and writes for the assembler's programs and tests.
#pragma once

#include <string>

namespace vkasm {

bool ReadWholeFile(const std::string& path, std::string* bytes);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
void RemoveFile(const std::string& path);

}  // namespace vkasm
