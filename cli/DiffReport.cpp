#include "cli/DiffReport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

#include "cli/FrameRenderer.h"
#include "platform/PngWriter.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Renders `frames` (those the movie has) of one movie into scratch/prefix-N.png; the files by frame.
RenderOutcome RenderInto(const std::string& movie, const std::vector<int32_t>& frames, int32_t frameCount,
                         int32_t width, int32_t height, const RenderSelection& selection, const std::string& scratch,
                         const std::string& prefix, std::vector<std::string>& files)
{
    RenderJob job;
    job.movie = movie;
    job.width = width;
    job.height = height;
    job.transparent = selection.background == "transparent";
    job.timeoutSeconds = selection.timeoutSeconds;
    files.assign(frames.size(), std::string());
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] >= std::max(frameCount, 1)) continue;
        files[i] = (fs::path(scratch) / (prefix + "-" + std::to_string(frames[i]) + ".png")).string();
        job.frames.emplace_back(frames[i], files[i]);
    }
    if (job.frames.empty()) {
        RenderOutcome none;
        none.ok = true;
        return none;
    }
    return RenderFrames(job);
}

}  // namespace

ComparedMovie CompareMovieFiles(const std::string& name, const std::string& oldPath, const std::string& newPath,
                                bool keepFiles, const RenderSelection* render, const std::string& scratch)
{
    ComparedMovie c;
    c.name = name;
    std::string why;
    c.oldMovie = SummariseMovie(oldPath, keepFiles, why);
    if (!c.oldMovie) {
        c.failure = why;
        return c;
    }
    c.newMovie = SummariseMovie(newPath, keepFiles, why);
    if (!c.newMovie) {
        c.failure = why;
        return c;
    }
    c.differences = CompareMovies(*c.oldMovie, *c.newMovie);
    if (!render) return c;

    MovieStage oldStage;
    MovieStage newStage;
    if (!ReadMovieStage(oldPath, oldStage, why) || !ReadMovieStage(newPath, newStage, why)) {
        c.renderFailure = why;
        return c;
    }
    std::vector<int32_t> frames;
    int32_t width = 0;
    int32_t height = 0;
    const std::vector<int32_t> firstAndLast = {0, std::max(oldStage.frameCount, 1) - 1};
    if (!ResolveRenderSelection(*render, oldStage, frames, width, height, c.renderFailure, firstAndLast)) return c;

    // Both movies at once: each has a player of its own.
    std::vector<std::string> oldFiles;
    std::vector<std::string> newFiles;
    RenderOutcome oldOutcome;
    std::thread oldThread([&] {
        oldOutcome = RenderInto(oldPath, frames, oldStage.frameCount, width, height, *render, scratch, "old", oldFiles);
    });
    const RenderOutcome newOutcome =
        RenderInto(newPath, frames, newStage.frameCount, width, height, *render, scratch, "new", newFiles);
    oldThread.join();
    if (!oldOutcome.ok || !newOutcome.ok) {
        c.renderFailure = !oldOutcome.ok ? oldOutcome.failure : newOutcome.failure;
        return c;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        RenderedFrame f;
        f.frame = frames[i];
        if (!oldFiles[i].empty()) f.oldPng = ReadWhole(oldFiles[i]);
        if (!newFiles[i].empty()) f.newPng = ReadWhole(newFiles[i]);
        RgbaPicture oldPicture;
        RgbaPicture newPicture;
        std::string problem;
        const bool oldRead = !f.oldPng.empty() && DecodePngRgba(f.oldPng, oldPicture, problem);
        const bool newRead = !f.newPng.empty() && DecodePngRgba(f.newPng, newPicture, problem);
        if (oldRead && newRead) {
            RgbaPicture marked;
            f.difference = ComparePictures(oldPicture, newPicture, &marked);
            std::string refused;
            EncodePng(marked.pixels.data(), marked.width, marked.height, true, f.markedPng, refused);
        } else {
            // A frame only one movie has differs everywhere.
            const RgbaPicture& only = oldRead ? oldPicture : newPicture;
            f.difference.pixels = static_cast<uint64_t>(only.width) * static_cast<uint64_t>(only.height);
            f.difference.differing = f.difference.pixels;
            f.difference.right = std::max(only.width - 1, 0);
            f.difference.bottom = std::max(only.height - 1, 0);
        }
        f.difference.frame = f.frame;
        c.frames.push_back(std::move(f));
    }
    return c;
}

Json FramesJson(const ComparedMovie& movie)
{
    Json frames = Json::array();
    for (const RenderedFrame& f : movie.frames) {
        const FrameDifference& d = f.difference;
        Json box = d.differing ? Json{{"left", d.left}, {"top", d.top}, {"right", d.right}, {"bottom", d.bottom}}
                               : Json(nullptr);
        frames.push_back({{"frame", f.frame + 1},
                          {"inOld", !f.oldPng.empty()},
                          {"inNew", !f.newPng.empty()},
                          {"differingPixels", d.differing},
                          {"pixels", d.pixels},
                          {"share", d.Share()},
                          {"box", box}});
    }
    return frames;
}

namespace {

std::string Base64(const std::vector<uint8_t>& bytes)
{
    static const char* const table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i < bytes.size()) {
        const uint32_t v = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Escape(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
    return out;
}

std::string Shown(const Json& value)
{
    if (value.is_string()) return value.get<std::string>();
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const char* MimeOf(const std::string& extension)
{
    if (extension == "jpg") return "image/jpeg";
    if (extension == "png") return "image/png";
    if (extension == "gif") return "image/gif";
    return nullptr;
}

std::string Picture(const std::vector<uint8_t>& bytes, const char* mime, const std::string& alt, const char* cls = "")
{
    if (bytes.empty() || !mime) return "<div class=\"none\">" + Escape(alt) + "</div>";
    return std::string("<img class=\"") + cls + "\" alt=\"" + Escape(alt) + "\" src=\"data:" + mime + ";base64," +
           Base64(bytes) + "\">";
}

const char* const kStyle = R"(
body { font: 14px/1.45 system-ui, "DejaVu Sans", sans-serif; margin: 0; color: #1d2330; background: #f4f5f8; }
header { background: #1d2330; color: #fff; padding: 14px 24px; }
header h1 { font-size: 18px; margin: 0; }
header p { margin: 4px 0 0; color: #b9c0d0; }
main { padding: 16px 24px; }
section.movie { background: #fff; border: 1px solid #d9dce5; border-radius: 6px; margin: 0 0 16px; padding: 12px 16px; }
section.movie h2 { font-size: 16px; margin: 0 0 8px; }
.badge { display: inline-block; border-radius: 10px; padding: 1px 9px; font-size: 12px; font-weight: 600; margin-left: 8px; }
.failed { background: #fde2e1; color: #a4161a; }
.changed { background: #fff1c9; color: #7a5300; }
.equal { background: #dcf5e3; color: #17633a; }
table { border-collapse: collapse; width: 100%; margin: 6px 0 10px; }
th, td { text-align: left; vertical-align: top; padding: 4px 8px; border-bottom: 1px solid #eceef3; overflow-wrap: anywhere; }
th { font-size: 12px; color: #5b6478; font-weight: 600; }
td.k { white-space: nowrap; font-family: "DejaVu Sans Mono", monospace; font-size: 12px; }
.old { color: #a4161a; } .new { color: #17633a; }
.pair { display: flex; gap: 12px; flex-wrap: wrap; align-items: flex-start; }
.pair figure { margin: 0; }
.pair figcaption { font-size: 12px; color: #5b6478; }
img { max-width: 320px; max-height: 240px; border: 1px solid #d9dce5; background: repeating-conic-gradient(#eee 0 25%, #fff 0 50%) 0 0 / 16px 16px; }
img.thumb { max-width: 200px; max-height: 150px; }
.none { width: 120px; height: 80px; display: flex; align-items: center; justify-content: center; border: 1px dashed #c3c8d4; color: #8a92a6; font-size: 12px; }
table.batch td { border-bottom: 1px solid #d9dce5; }
.summary { font-size: 13px; }
.error { color: #a4161a; }
)";

std::string Status(const ComparedMovie& m)
{
    if (!m.failure.empty()) return "<span class=\"badge failed\">failed</span>";
    if (m.Changed()) return "<span class=\"badge changed\">changed</span>";
    return "<span class=\"badge equal\">equal</span>";
}

// One line of what changed: "2 bitmaps changed, 1 text changed, frames differ".
std::string Summary(const ComparedMovie& m)
{
    if (!m.failure.empty()) return "<span class=\"error\">" + Escape(m.failure) + "</span>";
    std::map<std::string, int> counts;
    for (const ItemChange& c : m.differences.items) ++counts[c.kind + " " + c.change];
    std::string text;
    for (const auto& [what, n] : counts) text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    if (!m.differences.header.empty()) text += (text.empty() ? "" : ", ") + std::string("header");
    if (!m.differences.tags.empty()) text += (text.empty() ? "" : ", ") + std::string("records");
    for (const RenderedFrame& f : m.frames) {
        if (f.difference.differing) {
            char share[32];
            std::snprintf(share, sizeof share, "%.2f%%", 100.0 * f.difference.Share());
            text += (text.empty() ? "" : ", ") + std::string("frame ") + std::to_string(f.frame + 1) + " " + share;
        }
    }
    if (!m.renderFailure.empty()) text += (text.empty() ? "" : "; ") + std::string("not rendered: ") + m.renderFailure;
    return Escape(text.empty() ? "no difference" : text);
}

std::string Details(const ComparedMovie& m)
{
    std::ostringstream html;
    if (!m.failure.empty()) {
        html << "<p class=\"error\">" << Escape(m.failure) << "</p>";
        return html.str();
    }
    const MovieDifferences& d = m.differences;
    if (!d.header.empty() || !d.tags.empty()) {
        html << "<table><tr><th>header and records</th><th>old</th><th>new</th></tr>";
        for (const auto& [name, change] : d.header.items())
            html << "<tr><td class=\"k\">" << Escape(name) << "</td><td class=\"old\">" << Escape(Shown(change["old"]))
                 << "</td><td class=\"new\">" << Escape(Shown(change["new"])) << "</td></tr>";
        for (const Json& t : d.tags)
            html << "<tr><td class=\"k\">" << Escape(t["tag"].get<std::string>()) << " records</td><td class=\"old\">"
                 << t["old"].get<int>() << "</td><td class=\"new\">" << t["new"].get<int>() << "</td></tr>";
        html << "</table>";
    }
    if (!d.items.empty()) {
        html << "<table><tr><th>item</th><th>change</th><th>old</th><th>new</th></tr>";
        for (const ItemChange& c : d.items) {
            html << "<tr><td class=\"k\">" << Escape(c.kind + " " + c.key) << "</td><td>" << c.change << "</td>";
            std::string olds;
            std::string news;
            if (c.change == "changed") {
                for (const auto& [name, change] : c.fields.items()) {
                    olds += Escape(name) + ": " + Escape(Shown(change["old"])) + "<br>";
                    news += Escape(name) + ": " + Escape(Shown(change["new"])) + "<br>";
                }
            } else {
                const DiffItem* item = c.newItem ? c.newItem : c.oldItem;
                std::string all;
                for (const auto& [name, value] : item->fields.items()) all += Escape(name) + ": " + Escape(Shown(value)) + "<br>";
                (c.newItem ? news : olds) = all;
            }
            // A bitmap's pictures, old and new side by side.
            if (c.kind == "bitmap") {
                if (c.oldItem) olds += Picture(c.oldItem->fileBytes, MimeOf(c.oldItem->fileExtension), "no picture");
                if (c.newItem) news += Picture(c.newItem->fileBytes, MimeOf(c.newItem->fileExtension), "no picture");
            }
            html << "<td class=\"old\">" << olds << "</td><td class=\"new\">" << news << "</td></tr>";
        }
        html << "</table>";
    }
    for (const RenderedFrame& f : m.frames) {
        char share[64];
        std::snprintf(share, sizeof share, "%.2f%% of the pixels differ", 100.0 * f.difference.Share());
        html << "<h3>Frame " << f.frame + 1 << " <span class=\"summary\">" << share;
        if (f.difference.differing)
            html << ", in (" << f.difference.left << ", " << f.difference.top << ")-(" << f.difference.right << ", "
                 << f.difference.bottom << ")";
        html << "</span></h3><div class=\"pair\">"
             << "<figure>" << Picture(f.oldPng, "image/png", "no such frame") << "<figcaption>old</figcaption></figure>"
             << "<figure>" << Picture(f.newPng, "image/png", "no such frame") << "<figcaption>new</figcaption></figure>"
             << "<figure>" << Picture(f.markedPng, "image/png", "-") << "<figcaption>difference</figcaption></figure>"
             << "</div>";
    }
    if (!m.renderFailure.empty()) html << "<p class=\"error\">Frames not rendered: " << Escape(m.renderFailure) << "</p>";
    if (d.Equal() && m.frames.empty()) html << "<p>No difference.</p>";
    return html.str();
}

}  // namespace

ReportPiece ReportPieceOf(const ComparedMovie& m)
{
    ReportPiece piece;
    piece.name = m.name;
    piece.failed = !m.failure.empty();
    piece.changed = !piece.failed && m.Changed();
    const RenderedFrame* first = m.frames.empty() ? nullptr : &m.frames.front();
    std::ostringstream row;
    row << "<tr><td><a href=\"#m-" << Escape(m.name) << "\">" << Escape(m.name) << "</a>" << Status(m) << "</td><td>"
        << Picture(first ? first->oldPng : std::vector<uint8_t>(), "image/png", "-", "thumb") << "</td><td>"
        << Picture(first ? first->newPng : std::vector<uint8_t>(), "image/png", "-", "thumb")
        << "</td><td class=\"summary\">" << Summary(m) << "</td></tr>";
    piece.row = row.str();
    std::ostringstream section;
    section << "<section class=\"movie\" id=\"m-" << Escape(m.name) << "\"><h2>" << Escape(m.name) << Status(m)
            << "</h2>";
    if (m.oldMovie && m.newMovie)
        section << "<p class=\"summary\">old: " << Escape(m.oldMovie->path) << "<br>new: " << Escape(m.newMovie->path)
                << "</p>";
    section << Details(m) << "</section>";
    piece.section = section.str();
    return piece;
}

Json ReportPieceJson(const ReportPiece& piece)
{
    return {{"name", piece.name}, {"failed", piece.failed}, {"changed", piece.changed}, {"row", piece.row},
            {"section", piece.section}};
}

std::optional<ReportPiece> ReportPieceFromJson(const Json& json)
{
    try {
        ReportPiece piece;
        piece.name = json.at("name").get<std::string>();
        piece.failed = json.at("failed").get<bool>();
        piece.changed = json.at("changed").get<bool>();
        piece.row = json.at("row").get<std::string>();
        piece.section = json.at("section").get<std::string>();
        return piece;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

ReportPiece FailedReportPiece(const std::string& name, const std::string& failure)
{
    ComparedMovie m;
    m.name = name;
    m.failure = failure;
    return ReportPieceOf(m);
}

std::string ReportHtml(const std::string& title, std::vector<ReportPiece> pieces)
{
    // Failures first, then the changed movies, then the rest, each by name.
    auto rank = [](const ReportPiece& p) { return p.failed ? 0 : p.changed ? 1 : 2; };
    std::stable_sort(pieces.begin(), pieces.end(), [&](const ReportPiece& a, const ReportPiece& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a.name < b.name;
    });
    size_t failed = 0;
    size_t changed = 0;
    for (const ReportPiece& p : pieces) {
        failed += p.failed;
        changed += p.changed;
    }
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" << Escape(title)
         << "</title><style>" << kStyle << "</style></head><body><header><h1>" << Escape(title) << "</h1><p>"
         << pieces.size() << (pieces.size() == 1 ? " movie" : " movies") << ": " << failed << " failed, " << changed
         << " changed, " << pieces.size() - failed - changed << " equal</p></header><main>";
    if (pieces.size() > 1) {
        html << "<table class=\"batch\"><tr><th>movie</th><th>before</th><th>after</th><th>what changed</th></tr>";
        for (const ReportPiece& p : pieces) html << p.row;
        html << "</table>";
    }
    for (const ReportPiece& p : pieces) html << p.section;
    html << "</main></body></html>\n";
    return html.str();
}

bool WriteReportFile(const std::string& path, const std::string& text, std::string& why)
{
    const std::string part = path + ".part" + std::to_string(::getpid());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(part, ec);
            why = "cannot write " + path;
            return false;
        }
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    if (ec) {
        fs::remove(part, ec);
        why = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}
