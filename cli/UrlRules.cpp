#include "cli/UrlRules.h"

#include "cli/CliMessages.h"

#include <CLI/CLI.hpp>

#include <re2/re2.h>

#include <algorithm>
#include <iostream>

#include "cli/CodeStringsPo.h"
#include "cli/CliCommand.h"
#include "cli/ListJson.h"
#include "platform/TextCodec.h"
#include "swf/format/TagCode.h"
#include "swf/actions/UrlRewrite.h"

const char* const kUrlRulesHelp =
    "--url-replace FROM=TO and --url-regex RE=REPLACEMENT rewrite the URL of every get-URL action "
    "(ActionGetURL) wherever it stands: frame actions, button actions, clip actions, also inside sprites "
    "(`quorvant-cli urls` lists them). Each action keeps its target, and every length, size and branch "
    "offset that depends on the URL is brought up to date. The rules are tried in the order given and "
    "the first that matches a URL rewrites it: FROM is a literal prefix, RE a regular expression of RE2 "
    "syntax (https://github.com/google/re2/wiki/Syntax: no backreferences or lookaround; matched in time "
    "linear in the URL's length) whose first match is replaced by REPLACEMENT ($1 to $99 for its groups, "
    "$& for the match, $$ for a $; anchor it with ^ and $ to replace the whole URL). A = inside FROM or RE "
    "is written \\=. URLs are matched as text, character by character (CP932 movies are decoded first), "
    "and written in the movie's code page. Buttons given a URL with --url, --po or --manifest keep that "
    "one; theirs is written by the same rewriting, and refused as a rule's would be. URLs that "
    "ActionGetURL2 takes from the stack are rewritten where the code pushes them as literals (a Push "
    "string or the constant pool entry it names; `quorvant-cli strings` lists them), and with --code-urls "
    "also every other string of the code that is a URL (http, https, ftp, mailto or a // start; in "
    "ActionScript 3 the string constants pushstring pushes); a rule that matches a URL of the code it may "
    "not change says so in a warning. Each rewritten URL is said on stderr. "
    "When a URL a rule matches cannot be rewritten (the code page cannot hold the new one, it would be empty, "
    "a size would no longer fit its field, a branch lands inside the action) nothing is written.";

namespace {

constexpr size_t kMaxActionData = 0xFFFF;
const std::string kPrefix = CliContext("apply").Lead();
// The memory an expression's compiled forms may take; a larger one is refused.
constexpr int64_t kMaxExpressionMemory = int64_t{64} << 20;
// Groups nested deeper than this are refused before the expression is compiled.
constexpr int kMaxNesting = 1000;

// Splits FROM=TO at the first = not written as \=; the \= of FROM become =.
bool SplitRule(const std::string& text, std::string& from, std::string& to)
{
    from.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash directly before = is dropped; others stay, so expressions such as \d
        // reach the regex compiler intact. For example, a\=b=c=d gives FROM "a=b" and TO "c=d".
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '=') {
            from += '=';
            ++i;
        } else if (text[i] == '=') {
            // The rest is taken as written: further = signs need no escape there, and a \= in it
            // keeps its backslash.
            to = text.substr(i + 1);
            return true;
        } else {
            from += text[i];
        }
    }
    return false;
}

// A rule as the messages quote it: a long one cut after its first characters (never inside
// one), with its length.
std::string Shortened(const std::string& text)
{
    constexpr size_t kShown = 80;
    if (text.size() <= kShown + 20) return text;
    size_t end = kShown;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "... (" + std::to_string(text.size()) + " bytes)";
}

bool IsUtf8Text(const std::string& text)
{
    return DisplayToBytes(text, CodePage::Utf8).has_value();
}

// The group a $ of the replacement at `at` names, and the characters that name it: two
// digits when that group exists, else one. 0 for a $ that names no group.
int GroupAt(const std::string& to, size_t at, int groups, size_t& digits)
{
    const auto digit = [&to](size_t i) { return i < to.size() && to[i] >= '0' && to[i] <= '9'; };
    digits = 0;
    if (!digit(at + 1)) return 0;
    const int one = to[at + 1] - '0';
    if (digit(at + 2)) {
        const int two = one * 10 + (to[at + 2] - '0');
        if (two >= 1 && two <= groups) {
            digits = 2;
            return two;
        }
    }
    digits = 1;
    return one;
}

// How deep the groups of an RE2 expression nest: parentheses that are not escaped, quoted
// (\Q...\E) or inside a character class.
int NestingDepth(const std::string& re)
{
    int depth = 0;
    int deepest = 0;
    bool inClass = false;
    for (size_t i = 0; i < re.size(); ++i) {
        const char c = re[i];
        if (c == '\\') {
            if (i + 1 < re.size() && re[i + 1] == 'Q') {
                const size_t end = re.find("\\E", i + 2);
                if (end == std::string::npos) break;
                i = end + 1;
            } else {
                ++i;
            }
        } else if (inClass) {
            if (c == ']') inClass = false;
        } else if (c == '[') {
            inClass = true;
            // A ] first in the class (after a ^) is one of its characters.
            if (i + 1 < re.size() && re[i + 1] == '^') ++i;
            if (i + 1 < re.size() && re[i + 1] == ']') ++i;
        } else if (c == '(') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ')' && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// Compiles RE for matching UTF-8 text; refuses what it cannot take, and a replacement that
// names a group RE does not have.
std::shared_ptr<const re2::RE2> CompileExpression(const std::string& re, const std::string& to, int& submatches,
                                                  std::string& why)
{
    if (const int depth = NestingDepth(re); depth > kMaxNesting) {
        why = Fill(Tr("nests its groups %s deep; at most %s are taken"), depth, kMaxNesting);
        return nullptr;
    }
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingUTF8);
    options.set_log_errors(false);
    options.set_max_mem(kMaxExpressionMemory);
    auto expression = std::make_shared<const re2::RE2>(re, options);
    if (!expression->ok()) {
        // RE2's own English follows.
        why = Fill(Tr("is not a regular expression of RE2 syntax: %s"), Shortened(expression->error()));
        return nullptr;
    }
    const int groups = expression->NumberOfCapturingGroups();
    submatches = 1;
    for (size_t i = 0; i < to.size(); ++i) {
        if (to[i] != '$') continue;
        size_t digits = 0;
        const int group = GroupAt(to, i, groups, digits);
        if (digits == 0) {
            if (i + 1 < to.size() && (to[i + 1] == '$' || to[i + 1] == '&')) ++i;
            continue;
        }
        submatches = std::max(submatches, group + 1);
        if (group > groups) {
            why = Fill(groups == 1 ? Tr("has %s group, but its replacement \"%s\" names $%s")
                                   : Tr("has %s groups, but its replacement \"%s\" names $%s"),
                       groups, to, to.substr(i + 1, digits));
            return nullptr;
        }
        i += digits;
    }
    return expression;
}

// The replacement for one match: $1... its groups (empty for a group that took no part),
// $& and $0 the match, $$ a $; any other $ stands for itself.
std::string Expand(const std::string& to, const std::vector<re2::StringPiece>& groups)
{
    std::string out;
    for (size_t i = 0; i < to.size(); ++i) {
        if (to[i] != '$' || i + 1 >= to.size()) {
            out += to[i];
            continue;
        }
        size_t digits = 0;
        const int group = GroupAt(to, i, static_cast<int>(groups.size()) - 1, digits);
        if (digits != 0 && static_cast<size_t>(group) < groups.size()) {
            const re2::StringPiece& g = groups[static_cast<size_t>(group)];
            if (g.data()) out.append(g.data(), g.size());
            i += digits;
        } else if (to[i + 1] == '&') {
            out.append(groups[0].data(), groups[0].size());
            ++i;
        } else if (to[i + 1] == '$') {
            out += '$';
            ++i;
        } else {
            out += '$';
        }
    }
    return out;
}

void AddRule(UrlRules& rules, bool regex, const std::string& text)
{
    const char* option = regex ? "--url-regex" : "--url-replace";
    UrlRule rule;
    rule.regex = regex;
    if (!IsUtf8Text(text)) {
        rules.usage.push_back(Fill(Tr("%s expects UTF-8 text; its value is not"), option));
        return;
    }
    rule.shown = std::string(option) + " " + Shortened(text);
    if (!SplitRule(text, rule.from, rule.to)) {
        rules.usage.push_back(Fill(regex ? Tr("%s expects RE=REPLACEMENT, not \"%s\"") : Tr("%s expects FROM=TO, not \"%s\""),
                                   option, Shortened(text)));
        return;
    }
    if (regex) {
        std::string why;
        rule.expression = CompileExpression(rule.from, rule.to, rule.submatches, why);
        if (!rule.expression) {
            rules.usage.push_back(Fill(Tr("--url-regex: \"%s\" %s"), Shortened(rule.from), why));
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
        const re2::RE2& expression = *rule.expression;
        // Only the groups the replacement names are tracked.
        std::vector<re2::StringPiece> groups(static_cast<size_t>(rule.submatches));
        if (!expression.Match(url, 0, url.size(), re2::RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size()))) {
            continue;
        }
        used = &rule;
        // The first match, and the text around it as it was.
        const size_t at = static_cast<size_t>(groups[0].data() - url.data());
        return url.substr(0, at) + Expand(rule.to, groups) + url.substr(at + groups[0].size());
    }
    return {};
}


// The mapping of the rules over one movie; the problems found are kept.
class RuleMapping {
public:
    RuleMapping(const UrlRules& rules, CodePage codePage, const std::map<uint16_t, std::string>& buttonUrls)
        : rules_(rules), codePage_(codePage), buttons_(buttonUrls)
    {
    }

    // Whether the entry stands in a button that has a URL of its own.
    bool OfButton(const GetUrlEntry& entry) const
    {
        return entry.place.tag == TagDefineButton2 && entry.place.id >= 0 &&
               buttons_.count(static_cast<uint16_t>(entry.place.id)) != 0;
    }

    std::optional<std::string> operator()(const GetUrlEntry& entry)
    {
        if (OfButton(entry)) {
            if (entry.dynamic) return {};
            return buttons_.at(static_cast<uint16_t>(entry.place.id));
        }
        if (!entry.url) return {};
        const std::string shown = BytesToDisplay(*entry.url, codePage_);
        const UrlRule* rule = nullptr;
        const std::optional<std::string> text = Rewritten(rules_, shown, rule);
        if (!text) return {};
        const std::string where = "the URL \"" + shown + "\" of " + DescribePlace(entry.place);
        // The literal pushed for ActionGetURL2 is a string of the code, rewritten with them.
        if (entry.dynamic) return {};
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
    // The URLs a rule matches that cannot be rewritten, each with its place and why.
    std::vector<std::string> unrewritable;

private:
    const UrlRules& rules_;
    CodePage codePage_;
    const std::map<uint16_t, std::string>& buttons_;
};

// Each string is given as text and as hex, since the hex shows the exact bytes even where the text
// form does not.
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
           "RE=REPLACEMENT: the first match of RE (RE2 syntax, not ECMAScript or PCRE) in a get-URL "
           "action's URL becomes REPLACEMENT, $1 for its first group (repeatable)")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    sub.add_flag("--code-urls", rules->codeUrls,
                 "The URL rules also rewrite every string of the code that is a URL (http, https, ftp, mailto "
                 "or a // start), not only the literals ActionGetURL2 takes; in ActionScript 3 the string "
                 "constants that pushstring pushes");
}

bool RewriteMovieUrls(const UrlRules& rules, const std::map<uint16_t, std::string>& buttonUrls,
                      std::vector<uint8_t>& movie, std::vector<std::string>& said, size_t& rewritten,
                      nlohmann::ordered_json* json)
{
    rewritten = 0;
    if (rules.rules.empty() && buttonUrls.empty()) return true;
    const CodePage codePage = CodePageForVersion(movie.size() > 3 ? movie[3] : 0);
    RuleMapping mapping(rules, codePage, buttonUrls);
    const auto map = [&mapping](const GetUrlEntry& e) { return mapping(e); };
    const uint32_t size = static_cast<uint32_t>(movie.size());
    // The rewriting asks only about the static actions; the URLs pushed for ActionGetURL2
    // are tried here, so that a rule matching one says it is not rewritten.
    const std::vector<GetUrlEntry> before = ListGetUrls(movie.data(), size);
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
    size_t byRules = 0;
    for (const UrlChange& c : rewrite.changes) {
        const GetUrlEntry changed{c.place, false, c.from, c.target};
        if (!mapping.OfButton(changed)) ++byRules;
    }
    for (const std::string& u : mapping.unrewritable) said.push_back(kPrefix + std::string("warning: ") + u);
    // The strings of the code follow the static actions, and the warning on what matched.
    const auto codeUrls = [&](std::vector<uint8_t>& bytes) {
        size_t changed = 0;
        size_t unrewritable = 0;
        if (!RewriteCodeUrls(rules, bytes, said, changed, unrewritable, json)) return false;
        rewritten += changed;
        unrewritable += mapping.unrewritable.size();
        if (!rules.rules.empty() && byRules + changed == 0) {
            said.push_back(kPrefix + (unrewritable == 0
                                          ? std::string(Tr("warning: no get-URL action matches the URL rules"))
                                          : Fill(Tr("warning: the URL rules match only URLs they cannot rewrite (%s)"),
                                                 unrewritable)));
        }
        return true;
    };
    if (rewrite.changes.empty()) return codeUrls(movie);

    // The new movie is walked again: every get-URL action must stand where it stood, with the
    // URL the rules or its button give it and its own target.
    const std::vector<GetUrlEntry> after =
        ListGetUrls(rewrite.movie.data(), static_cast<uint32_t>(rewrite.movie.size()));
    RuleMapping again(rules, codePage, buttonUrls);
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
        Complain(Tr("the rewritten movie does not hold the get-URL actions the rules give"));
        return false;
    }

    for (const UrlChange& c : rewrite.changes) {
        // A button's own URL is told with the button's replacement.
        if (mapping.OfButton({c.place, false, c.from, c.target})) continue;
        said.push_back("URL of " + DescribePlace(c.place) + ": " + BytesToDisplay(c.from, codePage) + " -> " +
                       BytesToDisplay(c.to, codePage) + " (target \"" + BytesToDisplay(c.target, codePage) + "\")");
        if (json) json->push_back(ChangeJson(c, codePage));
        ++rewritten;
    }
    movie = std::move(rewrite.movie);
    return codeUrls(movie);
}

std::optional<std::string> ApplyUrlRules(const UrlRules& rules, const std::string& url, const UrlRule*& used)
{
    return Rewritten(rules, url, used);
}
