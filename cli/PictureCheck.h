// The command line decodes a replacement picture in full before it is registered.
#pragma once

#include <string>

// Why the JPEG or PNG file does not decode to its last pixel; empty when it does, and for
// files that the registration judges by itself (missing, neither JPEG nor PNG, a PNG layout
// the decoder does not reconstruct).
std::string PictureDecodeProblem(const std::string& path);
