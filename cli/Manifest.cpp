#include "cli/Manifest.h"

#include <utility>

#include "cli/StaticTextJson.h"

namespace {

Json FileEntries(Json list)
{
    for (Json& entry : list) {
        entry[kManifestEntryFile] = nullptr;
        entry[kManifestEntrySha256] = nullptr;
    }
    return list;
}

}  // namespace

Json ManifestImageEntries(const SwfDocument& document, CodePage codePage)
{
    Json images = FileEntries(ListImagesJson(document, codePage));
    // Whether the editor would show a preview is not worked out here (that takes decoding),
    // so the key is left out.
    for (Json& entry : images) entry.erase("preview");
    return images;
}

Json ManifestSoundEntries(const SwfDocument& document, CodePage codePage)
{
    return FileEntries(ListSoundsJson(document, codePage));
}

void SetManifestFile(Json& entry, const std::string& name, const std::string& sha256)
{
    entry[kManifestEntryFile] = name;
    entry[kManifestEntrySha256] = sha256;
}

std::string ManifestText(const LoadedMovie& loaded, const std::string& movieName, Json images, Json sounds)
{
    const SwfDocument& document = *loaded.document;
    const CodePage codePage = CodePageForVersion(document.Version());
    // Room for every key at once: the object's list of keys grown later would copy the lists
    // of items in it (its entries are copied, not moved, when it grows).
    Json manifest = Json::object();
    manifest.get_ref<Json::object_t&>().reserve(16);
    manifest[kManifestFormat] = kManifestFormatVersion;
    manifest[kManifestMovie] = movieName;
    manifest[kManifestSignature] = loaded.signature;
    manifest[kManifestCompression] = CompressionName(loaded.compression);
    manifest[kManifestVersion] = document.Version();
    manifest[kManifestCodePage] = CodePageName(codePage);
    manifest[kManifestImages.list] = std::move(images);
    manifest[kManifestSounds.list] = std::move(sounds);
    manifest[kManifestUrls.list] = ListUrlsJson(document, codePage);
    manifest[kManifestEditTexts.list] = ListEditTextsJson(document, codePage);
    manifest[kManifestStaticTexts.list] = ManifestStaticTexts(document.Data(), document.Size());
    std::string text = manifest.dump(2, ' ', false, Json::error_handler_t::replace);
    text += '\n';
    return text;
}
