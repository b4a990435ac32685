#include "cli/CodeStringsPo.h"

#include "cli/CliMessages.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

#include "cli/CliCommand.h"
#include "cli/ListJson.h"
#include "platform/TextCodec.h"
#include "swf/actions/AbcStrings.h"
#include "swf/actions/CodeStrings.h"

namespace {

const CliContext kCli("apply");
const std::string kPrefix = kCli.Lead();

void Complain(const std::string& message)
{
    kCli.Say(message);
}

CodePage CodePageOf(const std::vector<uint8_t>& movie)
{
    return CodePageForVersion(movie.size() > 3 ? movie[3] : 0);
}

// Whether the bytes are text a translator can be given: they read back the same from their
// display form and hold no control characters but tab and line breaks.
bool IsText(const std::string& bytes, CodePage codePage)
{
    for (unsigned char c : bytes) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
    }
    const std::optional<std::string> back = DisplayToBytes(BytesToDisplay(bytes, codePage), codePage);
    return back && *back == bytes;
}

std::string Comment(const CodeString& s)
{
    std::string text = DescribePlace(s.place) + ", ";
    if (s.pooled) {
        text += "constant pool entry " + std::to_string(s.poolIndex) + " (pushed by " + std::to_string(s.references) +
                (s.references == 1 ? " Push action)" : " Push actions)");
    } else {
        text += "Push literal";
    }
    text += "; used by: " + DescribeUses(s);
    const bool named = std::any_of(s.uses.begin(), s.uses.end(), [](const CodeStringUse& u) {
        return u.role == CodeStringRole::Name || u.role == CodeStringRole::Label || u.role == CodeStringRole::Target;
    });
    if (named && !s.Identifier()) text += "; also used as a name: a translation renames that too";
    return text;
}

std::string Comment(const AbcString& s)
{
    std::string text = "DoABC " + std::to_string(s.tag);
    if (!s.abcName.empty()) text += " \"" + s.abcName + "\"";
    text += ", string constant " + std::to_string(s.index);
    if (!s.pushedBy.empty()) {
        text += "; pushed by";
        for (size_t i = 0; i < s.pushedBy.size(); ++i) text += (i ? ", " : " ") + s.pushedBy[i];
    }
    if (s.name) text += s.pushedBy.empty() ? "; used as a name" : "; also used as a name: a translation renames that too";
    return text;
}

// The movie again after a rewrite is walked once more: every string stands where it stood,
// with the text the mapping gives it.
template <typename String, typename Lister, typename Text>
bool SameStrings(const std::vector<String>& before, const std::vector<uint8_t>& movie, Lister list, Text text,
                 const std::map<size_t, std::string>& want)
{
    const std::vector<String> after = list(movie.data(), static_cast<uint32_t>(movie.size()));
    if (after.size() != before.size()) return false;
    for (size_t i = 0; i < before.size(); ++i) {
        const auto it = want.find(i);
        if (text(after[i]) != (it != want.end() ? it->second : text(before[i]))) return false;
    }
    return true;
}

}  // namespace

std::string CodeStringCount(size_t count)
{
    return std::to_string(count) + (count == 1 ? " code string" : " code strings");
}

bool IsCodeStringContext(const std::string& context)
{
    return context.rfind("as:", 0) == 0 || context.rfind("abc:", 0) == 0;
}

void AddCodeStringEntries(const uint8_t* movie, uint32_t size, CodeStringsExport which, PoCatalog& catalog)
{
    if (which == CodeStringsExport::None) return;
    const CodePage codePage = CodePageForVersion(size > 3 ? movie[3] : 0);
    for (const CodeString& s : ListCodeStrings(movie, size)) {
        if (s.bytes.empty() || !IsText(s.bytes, codePage)) continue;
        if (which == CodeStringsExport::Texts && s.Identifier()) continue;
        catalog.comments[catalog.entries.size()] = Comment(s);
        catalog.entries.push_back({CodeStringContext(s), BytesToDisplay(s.bytes, codePage), "", false});
    }
    for (const AbcString& s : ListAbcStrings(movie, size)) {
        if (s.text.empty() || !IsText(s.text, CodePage::Utf8)) continue;
        if (which == CodeStringsExport::Texts && s.Identifier()) continue;
        catalog.comments[catalog.entries.size()] = Comment(s);
        catalog.entries.push_back({AbcStringContext(s), s.text, "", false});
    }
}

bool ApplyPoCodeStrings(const std::string& poPath, std::vector<uint8_t>& movie, std::vector<std::string>& said,
                        size_t& changed)
{
    changed = 0;
    PoCatalog catalog;
    std::string problem;
    if (!ReadPoFile(poPath, catalog, problem)) {
        Complain(Fill(Tr("cannot read the PO file %s: %s"), poPath, problem));
        return false;
    }
    struct Wanted {
        std::string msgid;
        std::string msgstr;
        bool found = false;
    };
    std::map<std::string, Wanted> wanted;
    bool failed = false;
    for (const PoEntry& e : catalog.entries) {
        if (!e.Translated() || !IsCodeStringContext(e.context)) continue;
        const auto [it, added] = wanted.emplace(e.context, Wanted{e.msgid, e.msgstr});
        if (!added && it->second.msgstr != e.msgstr) {
            Complain(Fill(Tr("%s: two entries of msgctxt %s give different translations"), poPath, e.context));
            failed = true;
        }
    }
    if (failed) return false;
    if (wanted.empty()) return true;

    const CodePage codePage = CodePageOf(movie);
    const uint32_t size = static_cast<uint32_t>(movie.size());
    // The translation of one string, checked against what the movie holds there now.
    const auto translate = [&](const std::string& context, const std::string& now, CodePage page,
                               const std::string& where) -> std::optional<std::string> {
        const auto it = wanted.find(context);
        if (it == wanted.end()) return {};
        it->second.found = true;
        const std::string shown = BytesToDisplay(now, page);
        if (shown != it->second.msgid) {
            said.push_back(kPrefix + std::string("warning: ") + poPath + ": the translation of \"" + it->second.msgid +
                           "\" (msgctxt " + context + ") is left alone: " + where + " holds \"" + shown +
                           "\" there now");
            return {};
        }
        const std::optional<std::string> bytes = DisplayToBytes(it->second.msgstr, page);
        if (!bytes) {
            Complain(Fill(Tr("%s: the translation of msgctxt %s has characters that the movie's code page cannot hold"),
                          poPath, context));
            failed = true;
            return {};
        }
        if (bytes->find('\0') != std::string::npos) {
            Complain(Fill(Tr("%s: the translation of msgctxt %s holds a zero byte"), poPath, context));
            failed = true;
            return {};
        }
        return bytes;
    };

    const std::vector<CodeString> before = ListCodeStrings(movie.data(), size);
    std::map<size_t, std::string> want;
    for (size_t i = 0; i < before.size(); ++i) {
        const CodeString& s = before[i];
        if (auto to = translate(CodeStringContext(s), s.bytes, codePage, DescribePlace(s.place))) {
            if (*to != s.bytes) want[i] = *to;
        }
    }
    const std::vector<AbcString> abcBefore = ListAbcStrings(movie.data(), size);
    std::map<size_t, std::string> abcWant;
    for (size_t i = 0; i < abcBefore.size(); ++i) {
        const AbcString& s = abcBefore[i];
        if (auto to = translate(AbcStringContext(s), s.text, CodePage::Utf8, "DoABC " + std::to_string(s.tag))) {
            if (*to != s.text) abcWant[i] = *to;
        }
    }
    for (const auto& [context, w] : wanted) {
        if (!w.found) {
            said.push_back(kPrefix + Fill(Tr("warning: %s: the translation of \"%s\" is left alone: the movie has no "
                                             "code string of msgctxt %s"),
                                          poPath, w.msgid, context));
        }
    }
    if (failed) return false;

    if (!want.empty()) {
        std::optional<CodeStringRewrite> rewritten = RewriteListedCodeStrings(movie, before, want, kPrefix, "the PO file");
        if (!rewritten) return false;
        CodeStringRewrite& rewrite = *rewritten;
        for (const CodeStringChange& c : rewrite.changes) {
            std::string line = "code string " + CodeStringContext(c.string) + " of " + DescribePlace(c.string.place) +
                               ": \"" + BytesToDisplay(c.string.bytes, codePage) + "\" -> \"" +
                               BytesToDisplay(c.to, codePage) + "\"";
            if (c.string.pooled && c.string.references > 1) {
                line += " (constant pool entry " + std::to_string(c.string.poolIndex) + ", changed once for its " +
                        std::to_string(c.string.references) + " Push actions)";
            }
            said.push_back(line);
        }
        changed += rewrite.changes.size();
        movie = std::move(rewrite.movie);
    }
    if (!abcWant.empty()) {
        std::optional<AbcStringRewrite> rewritten =
            RewriteListedAbcStrings(movie, abcBefore, abcWant, kPrefix, "the PO file");
        if (!rewritten) return false;
        AbcStringRewrite& rewrite = *rewritten;
        for (const AbcStringChange& c : rewrite.changes) {
            said.push_back("code string " + AbcStringContext(c.string) + " of DoABC " + std::to_string(c.string.tag) +
                           ": \"" + c.string.text + "\" -> \"" + c.to + "\"");
        }
        changed += rewrite.changes.size();
        movie = std::move(rewrite.movie);
    }
    return true;
}

std::optional<CodeStringRewrite> RewriteListedCodeStrings(const std::vector<uint8_t>& movie,
                                                          const std::vector<CodeString>& before,
                                                          const std::map<size_t, std::string>& want,
                                                          const std::string& prefix, const std::string& what)
{
    std::map<std::string, std::string> byContext;
    for (const auto& [i, to] : want) byContext[CodeStringContext(before[i])] = to;
    CodeStringRewrite rewrite = RewriteCodeStrings(movie.data(), static_cast<uint32_t>(movie.size()),
                                                   [&](const CodeString& s) -> std::optional<std::string> {
                                                       const auto it = byContext.find(CodeStringContext(s));
                                                       if (it == byContext.end()) return {};
                                                       return it->second;
                                                   });
    for (const std::string& r : rewrite.refused) std::cerr << prefix << r << "\n";
    if (!rewrite.refused.empty()) return std::nullopt;
    if (!SameStrings(before, rewrite.movie, ListCodeStrings, [](const CodeString& s) { return s.bytes; }, want)) {
        std::cerr << prefix << "the rewritten movie does not hold the code strings " << what << " gives\n";
        return std::nullopt;
    }
    return rewrite;
}

std::optional<AbcStringRewrite> RewriteListedAbcStrings(const std::vector<uint8_t>& movie,
                                                        const std::vector<AbcString>& before,
                                                        const std::map<size_t, std::string>& want,
                                                        const std::string& prefix, const std::string& what)
{
    std::map<std::string, std::string> byContext;
    for (const auto& [i, to] : want) byContext[AbcStringContext(before[i])] = to;
    AbcStringRewrite rewrite = RewriteAbcStrings(movie.data(), static_cast<uint32_t>(movie.size()),
                                                 [&](const AbcString& s) -> std::optional<std::string> {
                                                     const auto it = byContext.find(AbcStringContext(s));
                                                     if (it == byContext.end()) return {};
                                                     return it->second;
                                                 });
    for (const std::string& r : rewrite.refused) std::cerr << prefix << r << "\n";
    if (!rewrite.refused.empty()) return std::nullopt;
    if (!SameStrings(before, rewrite.movie, ListAbcStrings, [](const AbcString& s) { return s.text; }, want)) {
        std::cerr << prefix << "the rewritten movie does not hold the ActionScript 3 strings " << what << " gives\n";
        return std::nullopt;
    }
    return rewrite;
}
