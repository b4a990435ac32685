/*
 * Gives tests scratch folders, whole-file reads and writes as bytes, and a lookup of corpus
 * folders. A file that cannot be opened throws, whereas an absent corpus folder comes back as an
 * empty path for the caller to check.
 */
#include "support/TestSupport.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // The process id separates programs running at once, the counter separates folders within one.
    path_ = base / ("quorvant-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path CorpusDir(const std::string& sub)
{
    std::filesystem::path dir = std::filesystem::path(QUORVANT_CORPUS_DIR) / sub;
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return dir;
    return {};
}

}  // namespace testsupport
