// Arbitrary files through the picture conversions: the JPEG marker walk and transcoding,
// libpng, giflib, libwebp and the BMP reader must stay inside their data, and whatever is
// written must be a file the registration can take.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "conversion/PictureConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One folder for the run, removed when the fuzzer ends.
    static const struct Folder {
        std::string path;
        Folder() : path((std::filesystem::temp_directory_path() / "fuzz-picture-XXXXXX").string())
        {
            if (!::mkdtemp(path.data())) std::abort();
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } run;
    const std::string& folder = run.path;
    const std::string input = folder + "/input";
    const std::string target = folder + "/converted";
    std::FILE* file = std::fopen(input.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    std::remove(target.c_str());
    const ConvertedFile converted = ConvertPicture(input, target);
    const bool written = std::filesystem::exists(target);
    if (converted.outcome == ConvertedFile::Converted && (!written || converted.path != target)) std::abort();
    if (converted.outcome != ConvertedFile::Converted && written) std::abort();
    if (converted.outcome == ConvertedFile::Unchanged && converted.path != input) std::abort();
    return 0;
}
