// The movie of the export benchmarks: DefineBitsJPEG2 records of 320 x 240 pictures (68 of
// them), the last one padded after its end-of-image marker so that the file is 983040 bytes
// exactly, the largest movie the editor opens.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PhotoLike.h"
#include "support/SwfBuilder.h"

namespace bench {

inline constexpr size_t kExportMovieBytes = 983040;

// Writes the movie as folder/movie.swf and gives its path; `bitmaps` gets the number of
// its bitmaps.
inline std::string WriteExportMovie(const std::filesystem::path& folder, size_t* bitmaps = nullptr)
{
    using namespace testsupport;
    std::vector<Bytes> records;
    // Header (8 + 9-byte RECT + 4) and the End record.
    size_t total = 21 + 2;
    for (uint16_t id = 1;; ++id) {
        Bytes record = LongTagRecord(swftag::DefineBitsJpeg2,
                                     DefineBitsJpeg2Body(id, EncodeJpeg(320, 240, NoisyGradient(320, 240, id), 85)));
        if (total + record.size() > kExportMovieBytes) break;
        total += record.size();
        records.push_back(std::move(record));
    }
    Bytes& last = records.back();
    last.insert(last.end(), kExportMovieBytes - total, 0);
    const uint32_t length = static_cast<uint32_t>(last.size() - 6);
    last[2] = static_cast<uint8_t>(length);
    last[3] = static_cast<uint8_t>(length >> 8);
    last[4] = static_cast<uint8_t>(length >> 16);
    last[5] = static_cast<uint8_t>(length >> 24);
    SwfBuilder builder(10);
    for (const Bytes& r : records) builder.Raw(r);
    const Bytes movie = builder.End().Build();
    if (movie.size() != kExportMovieBytes) std::abort();
    if (bitmaps) *bitmaps = records.size();
    const std::string path = (folder / "movie.swf").string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(movie.data(), 1, movie.size(), file) != movie.size()) std::abort();
    std::fclose(file);
    return path;
}

}  // namespace bench
