#include "cli/DryRunReport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "cli/CliCommand.h"
#include "cli/CliMessages.h"
#include "cli/CodeStringsPo.h"
#include "swf/format/SwfContainer.h"
#include "swf/format/TagCode.h"

namespace {

std::string Counted(size_t count, const char* one, const char* many)
{
    return Fill(Tr(count == 1 ? one : many), count);
}

bool DefinesBitmap(uint16_t code)
{
    return code == TagDefineBits || code == TagDefineBitsLossless || code == TagDefineBitsJpeg2 ||
           code == TagDefineBitsJpeg3 || code == TagDefineBitsLossless2 || code == TagDefineBitsJpeg4;
}

}  // namespace

std::map<uint16_t, uint32_t> DefinitionSizes(const uint8_t* movie, size_t size, bool sounds)
{
    std::map<uint16_t, uint32_t> sizes;
    SwfHeader header;
    if (!ReadSwfHeader(movie, size, header)) return sizes;
    TagWalk walk(movie, static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX)), header.firstTag);
    while (walk.Next()) {
        const uint16_t code = walk.Code();
        const bool wanted = sounds ? code == TagDefineSound : DefinesBitmap(code);
        if (wanted && walk.Length() >= 2) sizes.emplace(walk.Reader().U16(), walk.RecordSize());
        if (code == TagEnd) break;
    }
    return sizes;
}

void ReportDryRun(const SwfDocument& document, const SwfDocument* result, const uint8_t* written, size_t size,
                  const Registered& r, const std::string& described, CodePage codePage, std::ostream* report,
                  DryRunResult& dry)
{
    const bool sound = r.kind == ReplacementKind::Sound;
    const char* name = r.kind == ReplacementKind::Url ? "url" : r.kind == ReplacementKind::Text ? "text" : sound ? "sound" : "bitmap";
    nlohmann::ordered_json item{{"kind", name}, {"id", r.id}};
    // The change's pattern and what fills it: the JSON keeps the English line, the line
    // shown is in the user's language.
    const char* change = nullptr;
    std::vector<std::string> changeArguments;
    if (r.kind == ReplacementKind::Bitmap || sound) {
        const auto before = DefinitionSizes(document.Data(), document.Size(), sound);
        const auto after = DefinitionSizes(written, size, sound);
        item["file"] = r.shown;
        const auto old = before.find(r.id);
        const auto now = after.find(r.id);
        item["oldSize"] = old == before.end() ? nlohmann::ordered_json() : nlohmann::ordered_json(old->second);
        item["newSize"] = now == after.end() ? nlohmann::ordered_json() : nlohmann::ordered_json(now->second);
        if (!sound) {
            const ImageEntry* a = document.images.At(document.FindImageById(r.id));
            const ImageEntry* b = result ? result->images.At(result->FindImageById(r.id)) : nullptr;
            if (a) item["old"] = {{"kind", a->kind}, {"width", a->width}, {"height", a->height}};
            if (b) item["new"] = {{"kind", b->kind}, {"width", b->width}, {"height", b->height}};
        } else {
            const SoundEntry* a = document.sounds.At(document.FindSoundById(r.id));
            const SoundEntry* b = result ? result->sounds.At(result->FindSoundById(r.id)) : nullptr;
            if (a) item["old"] = {{"formatName", a->formatName}, {"rate", a->rate}, {"sampleCount", a->sampleCount}};
            if (b) item["new"] = {{"formatName", b->formatName}, {"rate", b->rate}, {"sampleCount", b->sampleCount}};
        }
        if (old != before.end() && now != after.end()) {
            change = N_("record of %s bytes becomes %s bytes");
            changeArguments = {std::to_string(old->second), std::to_string(now->second)};
        }
    } else {
        std::string old;
        if (r.kind == ReplacementKind::Url) {
            for (const auto& entry : document.urls) {
                if (entry->buttonId == r.id) {
                    old = entry->url;
                    break;
                }
            }
        } else if (const EditTextEntry* entry = document.editTexts.At(document.FindEditTextById(r.id))) {
            old = entry->initialText;
        }
        item["old"] = BytesToDisplay(old, codePage);
        item["new"] = BytesToDisplay(r.bytes, codePage);
        change = N_("was \"%s\"");
        changeArguments = {BytesToDisplay(old, codePage)};
    }
    const auto line = [&](const char* pattern) {
        if (!change) return described;
        return described + ": " + FillArguments(pattern, changeArguments.data(), changeArguments.size());
    };
    item["line"] = line(change);
    dry.items.push_back(std::move(item));
    if (report) *report << line(change ? Tr(change) : nullptr) << "\n";
}

std::string StaticTextLine(uint16_t id, const std::string& text, bool english)
{
    const char* pattern = N_("static text %s: \"%s\"");
    return Fill(english ? pattern : Tr(pattern), id, text);
}

void ReportDryRunStaticText(uint16_t id, const std::string& text, std::ostream* report, DryRunResult& dry)
{
    dry.items.push_back({{"kind", "staticText"}, {"id", id}, {"new", text}, {"line", StaticTextLine(id, text, true)}});
    if (report) *report << StaticTextLine(id, text) << "\n";
}

void ReportApplied(std::ostream& out, bool dryRun, const std::string& target, const ApplyOutcome& outcome, bool rules)
{
    const std::string items = Counted(outcome.Replaced(), N_("%s item"), N_("%s items"));
    out << (dryRun ? Fill(Tr("dry run: %s would be written (%s bytes, compression %s), %s replaced"), target,
                          outcome.WrittenSize(), CompressionName(outcome.compression), items)
                   : Fill(Tr("wrote %s (%s bytes, compression %s), %s replaced"), target, outcome.WrittenSize(),
                          CompressionName(outcome.compression), items));
    if (rules) out << Fill(Tr(", %s rewritten"), Counted(outcome.urlsRewritten, N_("%s URL"), N_("%s URLs")));
    if (outcome.codeStrings != 0) out << Fill(Tr(", %s translated"), CodeStringCount(outcome.codeStrings));
    if (dryRun) out << Tr("; nothing was written");
    out << "\n";
}

nlohmann::ordered_json DryRunJson(const std::string& movie, const std::string& output, int status,
                                  const DryRunResult& dry, bool rules, const std::vector<std::string>& messages,
                                  const nlohmann::ordered_json& details)
{
    nlohmann::ordered_json out;
    out["movie"] = movie;
    out["output"] = output;
    out["dryRun"] = true;
    out["ok"] = status == kExitOk;
    out["exitStatus"] = status;
    if (dry.built) {
        out["bytes"] = dry.bytes;
        out["compression"] = dry.compression;
    }
    out["items"] = dry.items;
    if (rules) out["urls"] = dry.urls;
    out["messages"] = messages;
    out["messageDetails"] = details;
    return out;
}

// Passes what is written to std::cerr on to stderr and keeps it, line by line.
class MessageLog::Tee : public std::streambuf {
public:
    explicit Tee(std::streambuf* out) : out_(out) {}

    void Add(const Message& message)
    {
        Flush();
        lines_.push_back(message.text);
        details_.push_back(MessageDetail(message));
    }
    std::vector<std::string> Lines()
    {
        Flush();
        return lines_;
    }
    nlohmann::ordered_json Details()
    {
        Flush();
        return details_;
    }

protected:
    int overflow(int c) override
    {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = static_cast<char>(c);
        if (ch == '\n') {
            lines_.push_back(pending_);
            details_.push_back(CommandLineDetail(pending_));
            pending_.clear();
        } else {
            pending_ += ch;
        }
        return out_->sputc(ch);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i) overflow(static_cast<unsigned char>(s[i]));
        return n;
    }
    int sync() override { return out_->pubsync(); }

private:
    void Flush()
    {
        if (pending_.empty()) return;
        lines_.push_back(pending_);
        details_.push_back(CommandLineDetail(pending_));
        pending_.clear();
    }

    std::streambuf* out_;
    std::string pending_;
    std::vector<std::string> lines_;
    nlohmann::ordered_json details_ = nlohmann::ordered_json::array();
};

MessageLog::MessageLog() : tee_(std::make_unique<Tee>(std::cerr.rdbuf()))
{
    previousCerr_ = std::cerr.rdbuf(tee_.get());
    previousSink_ = SetCurrentMessages(this);
}

MessageLog::~MessageLog()
{
    // Both are put back before `tee_` is destroyed with the members; otherwise std::cerr would
    // keep a pointer to a dead buffer.
    SetCurrentMessages(previousSink_);
    std::cerr.rdbuf(previousCerr_);
}

void MessageLog::Show(const Message& message)
{
    std::cerr.flush();
    for (const std::string& line : RenderForStderr(message)) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    tee_->Add(message);
}

void MessageLog::ShowPlainMessage(const std::string& text)
{
    Show({MessageKind::Plain, text, {}, MessageCode::Plain, 0, {}, {}});
}

void MessageLog::ShowErrorReport(const std::string& text)
{
    Show({MessageKind::ErrorReport, text, {}, MessageCode::ErrorReport, 0, {}, {}});
}

void MessageLog::ShowOwnerlessMessage(const std::string& caption, const std::string& text)
{
    Show({MessageKind::Ownerless, text, caption, MessageCode::Plain, 0, {}, {}});
}

std::vector<std::string> MessageLog::Lines() const
{
    return tee_->Lines();
}

nlohmann::ordered_json MessageLog::Details() const
{
    return tee_->Details();
}
