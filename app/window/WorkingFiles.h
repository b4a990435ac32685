// The file operations of the editor's working-file workflow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The folder for temporary files, with its trailing separator: $TMPDIR, else /tmp/.
std::string TemporaryFolder();
// The process's current folder; empty when it cannot be had.
std::string CurrentFolder();
// folder + separator + name; the separator is left out when the folder already ends with one.
std::string JoinFolder(const std::string& folder, const std::string& name);

bool FileExists(const std::string& path);
bool IsRegularFile(const std::string& path);
// Deletes the file (or the link) when there is one; a folder of that name is left alone.
void DeleteFileIfExists(const std::string& path);
// True when both names lead to the same existing file.
bool SameFile(const std::string& a, const std::string& b);
// The whole file's bytes; false when it cannot be read.
bool ReadFileInto(const std::string& path, std::vector<uint8_t>& bytes);
// True when the file exists and holds exactly these bytes.
bool FileHoldsBytes(const std::string& path, const std::vector<uint8_t>& bytes);
