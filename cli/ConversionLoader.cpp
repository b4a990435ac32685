// The conversions of quorvant-cli, run by the conversion module that is opened the first time
// one is asked for (beside the program, else in the lib folder beside its bin folder).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FileAccess.h"
#include "conversion/ConversionModule.h"
#include "conversion/PictureTriage.h"
#include "conversion/PictureConversion.h"
#include "conversion/SoundConversion.h"

namespace {

// The folder of the running program, with its closing slash; empty when it cannot be told.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string program(path, static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

struct LoadedModule {
    const ConversionModuleEntry* entry = nullptr;
    std::string problem;  // why there is no entry
};

const LoadedModule& Module()
{
    static LoadedModule module;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string folder = ProgramFolder();
        void* handle = nullptr;
        for (const std::string& candidate : {folder + kConversionModuleFile, folder + "../lib/" + kConversionModuleFile}) {
            handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle) break;
            if (module.problem.empty()) {
                const char* why = dlerror();
                module.problem = why ? why : candidate;
            }
        }
        if (!handle) return;
        using EntryFunction = const ConversionModuleEntry* (*)();
        const auto function = reinterpret_cast<EntryFunction>(dlsym(handle, kConversionEntrySymbol));
        const ConversionModuleEntry* entry = function ? function() : nullptr;
        if (!entry || entry->version != kConversionModuleVersion) {
            module.problem = std::string(kConversionModuleFile) + " is of another version of the program";
            return;
        }
        module.entry = entry;
        module.problem.clear();
    });
    return module;
}

// The note completes "PATH is ...".
ConvertedFile Unavailable(const char* what, const LoadedModule& module)
{
    ConvertedFile result;
    result.outcome = ConvertedFile::Failed;
    result.note = std::string(what) + " to convert, but the conversion module cannot be loaded (" + module.problem + ")";
    return result;
}

}  // namespace

ConvertedFile ConvertPicture(const std::string& path, const std::string& target, DecodeBudget* budget,
                             bool handPixels)
{
    // A picture taken as it is (the common JPEG and PNG files) needs no module; a file that
    // cannot be read is left to the registration, as the conversion leaves it.
    constexpr long kMaxFileBytes = 256L * 1024 * 1024;
    std::vector<uint8_t> data;
    if (!ReadRegularFile(path, data, kMaxFileBytes) || PictureTakenAsItIs(data)) {
        return {ConvertedFile::Unchanged, path, {}, {}, false};
    }
    const LoadedModule& module = Module();
    return module.entry ? module.entry->convertPicture(path, target, budget, handPixels) : Unavailable("a picture", module);
}

ConvertedSound ConvertSound(const std::string& path, const std::string& target)
{
    const LoadedModule& module = Module();
    if (module.entry) return module.entry->convertSound(path, target);
    ConvertedSound refused;
    static_cast<ConvertedFile&>(refused) = Unavailable("a sound", module);
    return refused;
}
