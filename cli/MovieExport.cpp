#include "cli/MovieExport.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "cli/CliMessages.h"
#include "cli/EditTextFields.h"
#include "cli/ListJson.h"
#include "cli/Manifest.h"
#include "cli/MovieLoading.h"
#include "cli/StaticTextJson.h"
#include "cli/FileHash.h"
#include "platform/PrivateFolder.h"
#include "platform/TextCodec.h"
#include "swf/media/AssetExport.h"
#include "swf/document/ReplacementKinds.h"
#include "swf/format/TagCode.h"

namespace fs = std::filesystem;

namespace {

const CliContext kCli("export");

void Fail(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", kCli.Prefix().c_str(), text.c_str());
}


// What an earlier export left in the folder; it is not written over without --force (the
// user may have edited those files).
std::string EarlierExport(const fs::path& folder)
{
    std::error_code ec;
    for (const char* name : {kManifestFileName, kManifestImages.folder, kManifestSounds.folder}) {
        if (fs::exists(fs::symlink_status(folder / name, ec))) return (folder / name).string();
    }
    return {};
}

bool WriteAll(int fd, std::span<const uint8_t> bytes, int& error)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A file of the export, written in place (never through a symbolic link); one that cannot be
// written whole is removed. The manifest, written last, is what names the files of a finished
// export, so a file is never passed off as good before it is whole. The files are not synced
// to disk one by one: they are made again from the movie at any time, and a sync each would
// make an export of many small files many times slower.
bool WriteAsset(int folderFd, const fs::path& folder, const std::string& name, std::span<const uint8_t> bytes)
{
    const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail("cannot write " + (folder / name).string() + ": " + std::strerror(errno));
        return false;
    }
    int error = 0;
    WriteAll(fd, bytes, error);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlinkat(folderFd, name.c_str(), 0);
        Fail("cannot write " + (folder / name).string() + ": " + std::strerror(error));
        return false;
    }
    return true;
}

// A folder of the export held open, so that its files are made by name within it (the path
// up to it is not looked up again for each file).
class OpenFolder {
public:
    explicit OpenFolder(const fs::path& path)
        : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (fd_ < 0) Fail("cannot write " + path.string() + ": " + std::strerror(errno));
    }
    ~OpenFolder()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const std::string& name, std::span<const uint8_t> bytes) const
    {
        return WriteAsset(fd_, path_, name, bytes);
    }

private:
    fs::path path_;
    int fd_;
};

// The bitmap whose pixels would take what the export decodes past the budget, named with
// the reason; empty when everything fits. Worked out before anything is written.
std::string OverDecodeBudget(const SwfDocument& document, uint64_t decodeBudget)
{
    DecodeBudget budget(decodeBudget);
    for (const auto& entry : document.images) {
        const uint64_t bytes = ExportDecodeBytes(*entry);
        if (budget.Take(bytes)) continue;
        return "bitmap " + std::to_string(entry->id) + " (" + TagName(entry->tagCode) + ", " +
               std::to_string(entry->dataWidth) + " x " + std::to_string(entry->dataHeight) + ") would take the " +
               "pixels decoded for this movie to " + std::to_string((budget.Used() + bytes + (1 << 20) - 1) >> 20) +
               " MiB, past the decode budget of " + budget.LimitText() +
               "; nothing was written (--decode-budget MiB raises the budget)";
    }
    return {};
}

// "1 bitmap", "2 bitmaps".
std::string Counted(int count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The prefix of the staging folders of exports ("<prefix><pid>-XXXXXX"), hidden from a
// listing of the exports.
constexpr const char* kStagingPrefix = ".quorvant-export-";

// Where an export is written before it takes its place. A new export folder is made whole
// beside its place and renamed to it. Into a folder that is there already (empty, or an
// earlier export given --force), the staging folder is made inside it and its files are
// renamed into place one by one, the manifest last: without --force only new names are
// taken; with it, files of the same name are replaced and other files stay, as when they
// were written in place.
class ExportStaging {
public:
    ExportStaging(fs::path folder, const std::string& poPath) : folder_(std::move(folder)), poPath_(poPath) {}

    bool Begin()
    {
        std::error_code ec;
        const fs::file_status status = fs::status(folder_, ec);
        into_ = fs::exists(status);
        if (into_ && !fs::is_directory(status)) {
            Fail("cannot make the folder " + folder_.string() + ": it is there and is not a folder");
            return false;
        }
        fs::path parent = into_ ? folder_ : folder_.parent_path();
        if (parent.empty()) parent = ".";
        if (!into_) fs::create_directories(parent, ec);
        // What an export killed there left behind.
        RemoveAbandonedFolders(parent.string(), kStagingPrefix);
        if (ec || !staging_.CreateIn(parent.string(), kStagingPrefix)) {
            Fail("cannot make the folder " + folder_.string() + ": " + (ec ? ec.message() : std::strerror(errno)));
            return false;
        }
        work_ = staging_.Path();
        for (const char* sub : {kManifestImages.folder, kManifestSounds.folder}) {
            fs::create_directory(work_ / sub, ec);
            if (ec) {
                Fail("cannot make the folder " + (folder_ / sub).string() + ": " + ec.message());
                return false;
            }
        }
        // A PO file named inside the export folder is part of the export.
        if (!poPath_.empty()) {
            const fs::path po = fs::absolute(poPath_, ec);
            const fs::path poFolder = fs::weakly_canonical(po.parent_path(), ec);
            if (!ec && poFolder == fs::weakly_canonical(fs::absolute(folder_, ec), ec) && !ec) {
                poName_ = po.filename();
            }
        }
        return true;
    }

    const fs::path& Work() const { return work_; }

    // Where the PO file is written.
    std::string PoFile() const { return poName_.empty() ? poPath_ : (work_ / poName_).string(); }

    // Moves the finished export into place.
    bool Finish()
    {
        if (!into_) {
            if (staging_.MoveTo(folder_.string())) return true;
            Fail("cannot write " + folder_.string() + ": " + std::strerror(errno));
            return false;
        }
        // Until the new manifest is in place, none names files that may be half replaced.
        std::error_code ec;
        fs::remove(folder_ / kManifestFileName, ec);
        for (const char* sub : {kManifestImages.folder, kManifestSounds.folder}) {
            if (!MoveInto(work_ / sub, folder_ / sub)) return false;
        }
        if (!poName_.empty() && !Rename(work_ / poName_, folder_ / poName_)) return false;
        return Rename(work_ / kManifestFileName, folder_ / kManifestFileName);
    }

private:
    bool Rename(const fs::path& from, const fs::path& to)
    {
        if (::rename(from.c_str(), to.c_str()) == 0) return true;
        Fail("cannot write " + to.string() + ": " + std::strerror(errno));
        return false;
    }

    // A subfolder that is not there yet is moved whole; into one that is, file by file.
    bool MoveInto(const fs::path& from, const fs::path& to)
    {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(to, ec))) return Rename(from, to);
        if (!fs::is_directory(to, ec)) {
            Fail("cannot write " + to.string() + ": it is there and is not a folder");
            return false;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
            if (!Rename(entry.path(), to / entry.path().filename())) return false;
        }
        if (ec) {
            Fail("cannot read " + from.string() + ": " + ec.message());
            return false;
        }
        return true;
    }

    fs::path folder_;
    std::string poPath_;
    bool into_ = false;  // the export folder is there already
    PrivateFolder staging_;
    fs::path work_;
    fs::path poName_;  // the PO file's name when it goes into the export folder
};

}  // namespace

// The PO catalogue of the movie's texts: the edit texts' initial texts, then the buttons'
// URLs, as `list` shows them. Empty strings are left out (an empty msgid is the header's).
PoCatalog TextsCatalog(const SwfDocument& document, const std::string& movieName, const std::string& language)
{
    const CodePage codePage = CodePageForVersion(document.Version());
    PoCatalog catalog;
    catalog.header = MovieCatalogHeader(movieName, language);
    const std::map<uint16_t, EditTextFieldInfo> fields = EditTextFields(document.Data(), document.Size());
    catalog.headerComment = std::string("Texts of ") + movieName +
                            ": edit texts (edittext:ID), button URLs (url:BUTTON ID) and static texts (text:ID).\n"
                            "Fill in msgstr; empty or fuzzy entries leave the text as it is.";
    for (const auto& t : document.editTexts) {
        if (t->initialText.empty()) continue;
        PoEntry entry{EditTextContext(t->id), BytesToDisplay(t->initialText, codePage), "", false};
        if (const auto field = fields.find(t->id); field != fields.end()) {
            EditTextFieldInfo info = field->second;
            info.fontName = BytesToDisplay(info.fontName, codePage);
            info.fontClass = BytesToDisplay(info.fontClass, codePage);
            entry.comment = DescribeEditTextField(info);
        }
        catalog.entries.push_back(std::move(entry));
    }
    for (const auto& u : document.urls) {
        if (u->url.empty()) continue;
        catalog.entries.push_back({UrlContext(u->buttonId), BytesToDisplay(u->url, codePage), "", false});
    }
    AddStaticTextEntries(document.Data(), document.Size(), catalog);
    return catalog;
}

namespace {

// Whether the export may go ahead: the movie's pictures within the decode budget, and no
// earlier export in the way unless `force`. False after saying why.
bool MayExport(const SwfDocument& document, const std::string& moviePath, const fs::path& folder,
               const std::string& poPath, bool force, uint64_t decodeBudget)
{
    if (const std::string refusal = OverDecodeBudget(document, decodeBudget); !refusal.empty()) {
        Fail(moviePath + ": " + refusal);
        return false;
    }
    if (force) return true;
    std::error_code ec;
    const std::string earlier = EarlierExport(folder);
    if (!earlier.empty()) {
        Fail(Fill(Tr("%s is there already (from an earlier export?); give --force to write over it"), earlier));
        return false;
    }
    if (!poPath.empty() && fs::exists(fs::symlink_status(poPath, ec))) {
        Fail(Fill(Tr("%s is there already; give --force to write over it"), poPath));
        return false;
    }
    return true;
}

// Writes the files of the movie's bitmaps and sounds into `work` and names each in its
// manifest entry; `files` counts those written. False after a file could not be written.
bool WriteAssetFiles(const SwfDocument& document, const fs::path& work, Json& images, Json& sounds, int& files)
{
    // The files are taken out in batches: the digests of a batch are worked out on a second
    // thread while its files are written (on a single processor, after them: see
    // Sha256Batch). A batch holds at most kBatchBytes of files made here (the others are views
    // of the movie).
    constexpr size_t kBatchBytes = size_t{64} << 20;
    struct Pending {
        AssetFile file;
        std::string name;  // as the manifest names it: the subfolder, "/", the file's own name
        const OpenFolder* folder;
        Json* entry;
    };
    const OpenFolder imageFolder(work / kManifestImages.folder), soundFolder(work / kManifestSounds.folder);
    if (!imageFolder.IsOpen() || !soundFolder.IsOpen()) return false;
    std::vector<Pending> batch;
    size_t batchBytes = 0;
    bool written = true;
    const auto writeBatch = [&] {
        std::vector<std::span<const uint8_t>> runs;
        runs.reserve(batch.size());
        for (const Pending& p : batch) runs.push_back(p.file.Content());
        Sha256Batch hashing(std::move(runs));
        for (const Pending& p : batch) {
            if (!p.folder->Write(p.name.substr(p.name.find('/') + 1), p.file.Content())) {
                written = false;
                break;
            }
            ++files;
        }
        const std::vector<std::string> digests = hashing.Wait();
        if (written) {
            for (size_t i = 0; i < batch.size(); ++i) SetManifestFile(*batch[i].entry, batch[i].name, digests[i]);
        }
        batch.clear();
        batchBytes = 0;
    };
    std::set<std::string> used;
    ExtractAssets(document, [&](AssetFile& file) {
        const bool isImage = file.list == ItemList::Images;
        Json& entry = (isImage ? images : sounds)[static_cast<size_t>(file.index)];
        if (file.kind == AssetFileKind::None) {
            Fail(Fill(Tr("%s has no file: %s"),
                      ItemLabel(isImage ? ReplacementKind::Bitmap : ReplacementKind::Sound, file.id), file.reason));
            return;
        }
        if (!written) return;
        // A second item of the same id gets its list index in the name.
        const std::string sub = isImage ? kManifestImages.folder : kManifestSounds.folder;
        std::string name = sub + "/" + std::to_string(file.id) + "." + AssetFileExtension(file.kind);
        if (!used.insert(std::to_string(file.id) + sub).second) {
            name = sub + "/" + std::to_string(file.id) + "-" + std::to_string(file.index) + "." +
                   AssetFileExtension(file.kind);
        }
        if (batchBytes + file.bytes.size() > kBatchBytes && !batch.empty()) writeBatch();
        if (!written) return;
        batchBytes += file.bytes.size();
        batch.push_back({std::move(file), std::move(name), isImage ? &imageFolder : &soundFolder, &entry});
    });
    if (written && !batch.empty()) writeBatch();
    return written;
}

}  // namespace

int ExportMovie(const std::string& moviePath, const fs::path& folder, const std::string& poPath, bool force,
                bool quiet, const ExportSettings& settings)
{
    // No picture is decoded for a preview: the files are the records' own data.
    const LoadedMovie loaded = LoadMovie(moviePath, SwfDocument::Previews::Skipped);
    if (!loaded.failure.empty()) {
        Fail(loaded.failure);
        return kExitFailure;
    }
    const SwfDocument& document = *loaded.document;
    const std::string movieName = fs::path(moviePath).filename().string();
    if (!MayExport(document, moviePath, folder, poPath, force, settings.decodeBudget)) return kExitFailure;
    // Everything is written into a staging folder and moved into place once complete: an
    // export that fails (a full disk, a file that cannot be written) leaves nothing behind,
    // and one that is killed leaves only the staging folder, which the next export there
    // removes.
    ExportStaging staging(folder, poPath);
    if (!staging.Begin()) return kExitFailure;
    const fs::path work = staging.Work();
    const CodePage codePage = CodePageForVersion(document.Version());
    Json images = ManifestImageEntries(document, codePage);
    Json sounds = ManifestSoundEntries(document, codePage);
    int files = 0;
    if (!WriteAssetFiles(document, work, images, sounds, files)) return kExitFailure;
    if (!poPath.empty()) {
        std::string problem;
        PoCatalog catalog = TextsCatalog(document, movieName, settings.language);
        AddCodeStringEntries(document.Data(), document.Size(), settings.codeStrings, catalog);
        if (!WritePoFile(staging.PoFile(), catalog, problem)) {
            Fail(problem);
            return kExitFailure;
        }
    }
    // The manifest is written like the other files: the staging folder is the export's own
    // until Finish, which puts the manifest in place last, whole.
    const std::string text = ManifestText(loaded, movieName, std::move(images), std::move(sounds));
    const OpenFolder workFolder(work);
    if (!workFolder.IsOpen() ||
        !workFolder.Write(kManifestFileName, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())))
        return kExitFailure;
    if (!staging.Finish()) return kExitFailure;
    const fs::path manifestPath = folder / kManifestFileName;

    if (quiet) return kExitOk;
    std::printf("%s: %s, %s, %s, %s; %s\n", manifestPath.string().c_str(),
                Counted(document.images.Count(), "bitmap").c_str(), Counted(document.sounds.Count(), "sound").c_str(),
                Counted(document.urls.Count(), "URL").c_str(), Counted(document.editTexts.Count(), "edit text").c_str(),
                Counted(files, "file").c_str());
    if (!poPath.empty()) std::printf("%s\n", Fill(Tr("%s: the texts for translation"), poPath).c_str());
    return kExitOk;
}
