#include "cli/UrlRules.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/CliCommand.h"
#include "cli/ListJson.h"
#include "platform/TextCodec.h"
#include "swf/TagCode.h"
#include "swf/UrlRewrite.h"

const char* const kUrlRulesHelp =
    "--url-replace FROM=TO and --url-regex RE=REPLACEMENT rewrite the URL of every get-URL action "
    "(ActionGetURL) wherever it stands: frame actions, button actions, clip actions, also inside sprites "
    "(`quorvant-cli urls` lists them). Each action keeps its target, and every length, size and branch "
    "offset that depends on the URL is brought up to date. The rules are tried in the order given and "
    "the first that matches a URL rewrites it: FROM is a literal prefix, RE an ECMAScript regular "
    "expression whose first match is replaced by REPLACEMENT ($1... for its groups, $& for the match; "
    "anchor it with ^ and $ to replace the whole URL). A = inside FROM or RE is written \\=. URLs are "
    "matched as text and written in the movie's code page. Buttons given a URL with --url keep that one. "
    "URLs that ActionGetURL2 takes from the stack are not rewritten. Each rewritten URL is said on stderr. "
    "When a URL a rule matches cannot be rewritten (the code page cannot hold the new one, it would be empty, "
    "a size would no longer fit its field, a branch lands inside the action) nothing is written.";

namespace {

constexpr size_t kMaxActionData = 0xFFFF;
const char* const kNoMatch = "no get-URL action matches the URL rules";

// Splits FROM=TO at the first = not written as \=; the \= of FROM become =.
bool SplitRule(const std::string& text, std::string& from, std::string& to)
{
    from.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '=') {
            from += '=';
            ++i;
        } else if (text[i] == '=') {
            to = text.substr(i + 1);
            return true;
        } else {
            from += text[i];
        }
    }
    return false;
}

void AddRule(UrlRules& rules, bool regex, const std::string& text)
{
    const char* option = regex ? "--url-regex" : "--url-replace";
    UrlRule rule;
    rule.regex = regex;
    rule.shown = std::string(option) + " " + text;
    if (!SplitRule(text, rule.from, rule.to)) {
        rules.usage.push_back(std::string(option) + (regex ? " expects RE=REPLACEMENT" : " expects FROM=TO") +
                              ", not \"" + text + "\"");
        return;
    }
    if (regex) {
        try {
            rule.expression = std::regex(rule.from, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            rules.usage.push_back("--url-regex: \"" + rule.from + "\" is not a regular expression: " + e.what());
            return;
        }
    }
    rules.rules.push_back(std::move(rule));
}

// The rewritten text of a URL, or nothing when no rule matches.
std::optional<std::string> Rewritten(const UrlRules& rules, const std::string& url, const UrlRule*& used)
{
    for (const UrlRule& rule : rules.rules) {
        if (!rule.regex) {
            if (url.compare(0, rule.from.size(), rule.from) != 0) continue;
            used = &rule;
            return rule.to + url.substr(rule.from.size());
        }
        if (!std::regex_search(url, rule.expression)) continue;
        used = &rule;
        return std::regex_replace(url, rule.expression, rule.to, std::regex_constants::format_first_only);
    }
    return {};
}


// The mapping of the rules over one movie; the problems found are kept.
class RuleMapping {
public:
    RuleMapping(const UrlRules& rules, CodePage codePage, const std::set<uint16_t>& keptButtons)
        : rules_(rules), codePage_(codePage), kept_(keptButtons)
    {
    }

    std::optional<std::string> operator()(const GetUrlEntry& entry)
    {
        if (entry.dynamic || !entry.url) return {};
        if (entry.place.tag == TagDefineButton2 && entry.place.id >= 0 &&
            kept_.count(static_cast<uint16_t>(entry.place.id))) {
            return {};
        }
        const std::string shown = BytesToDisplay(*entry.url, codePage_);
        const UrlRule* rule = nullptr;
        const std::optional<std::string> text = Rewritten(rules_, shown, rule);
        if (!text) return {};
        const std::string where = "the URL \"" + shown + "\" of " + DescribePlace(entry.place);
        const std::optional<std::string> original = DisplayToBytes(shown, codePage_);
        if (!original || *original != *entry.url) {
            problems.push_back(where + " holds bytes that are not text of the movie's code page (" +
                               CodePageName(codePage_) + "); it is not rewritten by " + rule->shown);
            return {};
        }
        const std::optional<std::string> bytes = DisplayToBytes(*text, codePage_);
        if (!bytes) {
            problems.push_back(where + " would become \"" + *text + "\" (" + rule->shown +
                               "), which has characters that the movie's code page (" + CodePageName(codePage_) +
                               ") cannot hold");
        } else if (bytes->empty()) {
            problems.push_back(where + " would become empty (" + rule->shown + ")");
        } else if (bytes->find('\0') != std::string::npos) {
            problems.push_back(where + " would contain a zero byte (" + rule->shown + ")");
        } else if (bytes->size() + 2 + (entry.target ? entry.target->size() : 0) > kMaxActionData) {
            problems.push_back(where + " would be " + std::to_string(bytes->size()) + " bytes long (" + rule->shown +
                               "); with its target at most " + std::to_string(kMaxActionData) + " bytes fit");
        } else {
            return bytes;
        }
        return {};
    }

    std::vector<std::string> problems;

private:
    const UrlRules& rules_;
    CodePage codePage_;
    const std::set<uint16_t>& kept_;
};

nlohmann::ordered_json ChangeJson(const UrlChange& c, CodePage codePage)
{
    return {{"url", BytesToDisplay(c.from, codePage)},
            {"urlHex", HexOfBytes(c.from)},
            {"newUrl", BytesToDisplay(c.to, codePage)},
            {"newUrlHex", HexOfBytes(c.to)},
            {"target", BytesToDisplay(c.target, codePage)},
            {"targetHex", HexOfBytes(c.target)},
            {"where",
             {{"tag", ActionTagName(c.place.tag)},
              {"id", IdOrNull(c.place.id)},
              {"frame", c.place.frame},
              {"sprite", IdOrNull(c.place.sprite)}}}};
}

void Complain(const std::string& message)
{
    CliContext("apply").Say(message);
}

}  // namespace

void AddUrlRuleOptions(CLI::App& sub, const std::shared_ptr<UrlRules>& rules)
{
    // Each value is taken as it is parsed, so the two kinds keep the command line's order.
    sub.add_option_function<std::string>(
           "--url-replace", [rules](const std::string& text) { AddRule(*rules, false, text); },
           "FROM=TO: every get-URL action whose URL begins with FROM gets TO in its place (repeatable)")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    sub.add_option_function<std::string>(
           "--url-regex", [rules](const std::string& text) { AddRule(*rules, true, text); },
           "RE=REPLACEMENT: the first match of the ECMAScript expression RE in a get-URL action's URL "
           "becomes REPLACEMENT, $1 for its first group (repeatable)")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
}

bool RewriteMovieUrls(const UrlRules& rules, std::vector<uint8_t>& movie, const std::set<uint16_t>& keptButtons,
                      std::vector<std::string>& said, nlohmann::ordered_json* json)
{
    const CodePage codePage = CodePageForVersion(movie.size() > 3 ? movie[3] : 0);
    RuleMapping mapping(rules, codePage, keptButtons);
    const auto map = [&mapping](const GetUrlEntry& e) { return mapping(e); };
    const uint32_t size = static_cast<uint32_t>(movie.size());
    UrlRewrite rewrite = RewriteUrls(movie.data(), size, map);
    bool failed = false;
    for (const std::string& p : mapping.problems) {
        Complain(p);
        failed = true;
    }
    for (const std::string& r : rewrite.refused) {
        Complain(r);
        failed = true;
    }
    if (failed) return false;
    if (rewrite.changes.empty()) {
        said.push_back(kNoMatch);
        return true;
    }

    // The new movie is walked again: every get-URL action must stand where it stood, with the
    // URL the rules give it and its own target.
    const std::vector<GetUrlEntry> before = ListGetUrls(movie.data(), size);
    const std::vector<GetUrlEntry> after =
        ListGetUrls(rewrite.movie.data(), static_cast<uint32_t>(rewrite.movie.size()));
    RuleMapping again(rules, codePage, keptButtons);
    bool same = before.size() == after.size();
    for (size_t i = 0; same && i < before.size(); ++i) {
        const GetUrlEntry& b = before[i];
        const GetUrlEntry& a = after[i];
        const std::optional<std::string> want = again(b);
        same = a.dynamic == b.dynamic && a.target == b.target && a.place.tag == b.place.tag &&
               a.place.id == b.place.id &&
               a.place.frame == b.place.frame && a.place.sprite == b.place.sprite &&
               a.url == (want ? want : b.url);
    }
    if (!same) {
        Complain("the rewritten movie does not hold the get-URL actions the rules give");
        return false;
    }

    for (const UrlChange& c : rewrite.changes) {
        said.push_back("URL of " + DescribePlace(c.place) + ": " + BytesToDisplay(c.from, codePage) + " -> " +
                       BytesToDisplay(c.to, codePage) + " (target \"" + BytesToDisplay(c.target, codePage) + "\")");
        if (json) json->push_back(ChangeJson(c, codePage));
    }
    movie = std::move(rewrite.movie);
    return true;
}

std::string UrlRewriteCount(const std::vector<std::string>& said)
{
    const size_t n = said.size() == 1 && said[0] == kNoMatch ? 0 : said.size();
    return std::to_string(n) + (n == 1 ? " URL" : " URLs");
}
