// The command line decodes a replacement picture in full before it is registered.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/DecodeBudget.h"

class PngImage;

// Why the JPEG or PNG file does not decode to its last pixel; empty when it does, and for
// files that the registration judges by itself (missing, neither JPEG nor PNG, a PNG layout
// the decoder does not reconstruct). A PNG that decodes in full is handed out in `png` when
// it is given, so that the rebuild need not decode it again.
// The pixels decoded are counted against `budget` when one is given; a picture whose pixels
// do not fit is not decoded, and the problem says so.
std::string PictureDecodeProblem(const std::string& path, std::shared_ptr<PngImage>* png = nullptr,
                                 DecodeBudget* budget = nullptr);
// The same for the bytes of a file read already.
std::string PictureDecodeProblem(const std::vector<uint8_t>& bytes, std::shared_ptr<PngImage>* png = nullptr,
                                 DecodeBudget* budget = nullptr);
