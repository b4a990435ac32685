#include "cli/CodeStringsPo.h"

#include <iostream>
#include <map>
#include <optional>

#include "cli/CliCommand.h"
#include "cli/ListJson.h"
#include "cli/UrlRules.h"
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

}  // namespace

bool RewriteCodeUrls(const UrlRules& rules, std::vector<uint8_t>& movie, std::vector<std::string>& said,
                     size_t& changed, size_t& unrewritable, nlohmann::ordered_json* json)
{
    changed = 0;
    unrewritable = 0;
    if (rules.rules.empty()) return true;
    const CodePage codePage = CodePageForVersion(movie.size() > 3 ? movie[3] : 0);
    const uint32_t size = static_cast<uint32_t>(movie.size());
    bool failed = false;
    const auto warn = [&](const std::string& text) {
        said.push_back(kPrefix + std::string("warning: ") + text);
        ++unrewritable;
    };
    // The new bytes a rule gives the text, checked; nothing when no rule matches or it fails.
    const auto rewritten = [&](const std::string& bytes, CodePage page, const std::string& where,
                               bool allowed, const std::string& whyNot) -> std::optional<std::string> {
        const std::string shown = BytesToDisplay(bytes, page);
        const UrlRule* rule = nullptr;
        const std::optional<std::string> text = ApplyUrlRules(rules, shown, rule);
        if (!text) return {};
        const std::string what = "the URL \"" + shown + "\" of " + where;
        if (!allowed) {
            warn(what + " matches " + rule->shown + " but is not rewritten: " + whyNot);
            return {};
        }
        const std::optional<std::string> original = DisplayToBytes(shown, page);
        const std::optional<std::string> to = DisplayToBytes(*text, page);
        if (!original || *original != bytes) {
            Complain(what + " holds bytes that are not text of the movie's code page; it is not rewritten by " +
                     rule->shown);
        } else if (!to) {
            Complain(what + " would become \"" + *text + "\" (" + rule->shown +
                     "), which has characters that the movie's code page cannot hold");
        } else if (to->empty()) {
            Complain(what + " would become empty (" + rule->shown + ")");
        } else if (to->find('\0') != std::string::npos) {
            Complain(what + " would contain a zero byte (" + rule->shown + ")");
        } else {
            return to;
        }
        failed = true;
        return {};
    };

    const std::vector<CodeString> before = ListCodeStrings(movie.data(), size);
    std::map<size_t, std::string> want;
    for (size_t i = 0; i < before.size(); ++i) {
        const CodeString& s = before[i];
        bool url = false;
        for (const CodeStringUse& u : s.uses) url = url || u.role == CodeStringRole::Url;
        const bool allowed = url || (rules.codeUrls && s.LooksLikeUrl());
        // Only strings that are URLs are worth a warning: a rule may match any text.
        if (!allowed && !s.LooksLikeUrl()) continue;
        const std::string where = "code string " + CodeStringContext(s) + " of " + DescribePlace(s.place);
        if (auto to = rewritten(s.bytes, codePage, where, allowed,
                                "it is not the URL of an ActionGetURL2; --code-urls rewrites every URL in code")) {
            if (*to != s.bytes) want[i] = *to;
        }
    }
    const std::vector<AbcString> abcBefore = ListAbcStrings(movie.data(), size);
    std::map<size_t, std::string> abcWant;
    for (size_t i = 0; i < abcBefore.size(); ++i) {
        const AbcString& s = abcBefore[i];
        if (!s.LooksLikeUrl()) continue;
        const bool allowed = rules.codeUrls && !s.pushedBy.empty();
        const std::string whyNot = !rules.codeUrls ? "ActionScript 3 strings are rewritten with --code-urls"
                                                   : "no pushstring of the code pushes it";
        const std::string where = "ActionScript 3 string " + AbcStringContext(s);
        if (auto to = rewritten(s.text, CodePage::Utf8, where, allowed, whyNot)) {
            if (*to != s.text) abcWant[i] = *to;
        }
    }
    if (failed) return false;

    // Each change as the static actions' are told, the target unknown (it is on the stack) and
    // the string's context added.
    const auto record = [&](const std::string& context, const std::string& where, const nlohmann::ordered_json& place,
                            const std::string& from, const std::string& to, CodePage page) {
        said.push_back("URL of " + context + " in " + where + ": " + BytesToDisplay(from, page) + " -> " +
                       BytesToDisplay(to, page));
        if (json) {
            json->push_back({{"url", BytesToDisplay(from, page)},
                             {"urlHex", HexOfBytes(from)},
                             {"newUrl", BytesToDisplay(to, page)},
                             {"newUrlHex", HexOfBytes(to)},
                             {"target", nullptr},
                             {"targetHex", nullptr},
                             {"where", place},
                             {"codeString", context}});
        }
        ++changed;
    };
    if (!want.empty()) {
        std::optional<CodeStringRewrite> done = RewriteListedCodeStrings(movie, before, want, kPrefix, "the URL rules");
        if (!done) return false;
        CodeStringRewrite& rewrite = *done;
        for (const CodeStringChange& c : rewrite.changes) {
            const ActionPlace& p = c.string.place;
            record(CodeStringContext(c.string), DescribePlace(p),
                   {{"tag", ActionTagName(p.tag)}, {"id", IdOrNull(p.id)}, {"frame", p.frame}, {"sprite", IdOrNull(p.sprite)}},
                   c.string.bytes, c.to, codePage);
        }
        movie = std::move(rewrite.movie);
    }
    if (!abcWant.empty()) {
        std::optional<AbcStringRewrite> done =
            RewriteListedAbcStrings(movie, abcBefore, abcWant, kPrefix, "the URL rules");
        if (!done) return false;
        AbcStringRewrite& rewrite = *done;
        for (const AbcStringChange& c : rewrite.changes) {
            record(AbcStringContext(c.string), "DoABC " + std::to_string(c.string.tag),
                   {{"tag", "DoABC"}, {"id", nullptr}, {"frame", nullptr}, {"sprite", nullptr}}, c.string.text, c.to,
                   CodePage::Utf8);
        }
        movie = std::move(rewrite.movie);
    }
    return true;
}
