// SHA-256 digests of files and bytes, as the manifests of exported movies record them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(const void* data, size_t size);
// The digest of a regular file's bytes; nothing when it cannot be opened or read, with the
// reason in `why` when given.
std::optional<std::string> Sha256OfFile(const std::string& path, std::string* why = nullptr);
