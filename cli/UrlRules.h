// apply's --url-replace and --url-regex: rules that rewrite the static get-URL actions of a
// movie wherever they stand.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <map>
#include <string>
#include <vector>

namespace CLI {
class App;
}
namespace re2 {
class RE2;
}

struct UrlRule {
    bool regex = false;
    std::string from;  // the prefix, or the expression as typed (UTF-8)
    std::string to;    // the new prefix, or the replacement with $1... groups
    std::shared_ptr<const re2::RE2> expression;
    int submatches = 1;  // the match and the groups up to the highest the replacement names
    std::string shown;  // the option as typed
};

struct UrlRules {
    std::vector<UrlRule> rules;     // in the order of the command line
    std::vector<std::string> usage;  // options that could not be read, with why
    bool codeUrls = false;           // --code-urls: every URL in code, not only ActionGetURL2's

    bool Empty() const { return rules.empty() && usage.empty(); }
};

// Declares --url-replace and --url-regex on apply; the rules gather in `rules` as parsed.
void AddUrlRuleOptions(CLI::App& sub, const std::shared_ptr<UrlRules>& rules);
// The text after the first rule that matches `url` (UTF-8), with `used` the rule; nothing when
// none matches.
std::optional<std::string> ApplyUrlRules(const UrlRules& rules, const std::string& url, const UrlRule*& used);
// The help paragraph about the rules.
extern const char* const kUrlRulesHelp;

// Rewrites the URLs of `movie` (the uncompressed movie apply is about to write): the buttons
// of `buttonUrls` (the URLs --url, --po and a manifest give, movie bytes by button id) get
// theirs in every static get-URL action of their DefineButton2, and the other URLs follow the
// rules. Both go through the same rewriting, branches and sizes included. On success `movie`
// holds the new movie (unchanged when no URL changed), `said` the lines about every change
// the rules made and the warnings (that none matched, or matched only URLs that cannot be
// rewritten), and `rewritten` how many URLs the rules changed. False after the reasons on
// stderr: nothing may be written then. When `json` is given, each change of the rules is also
// added to it as {"url", "urlHex", "newUrl", "newUrlHex", "target", "targetHex", "where":
// {"tag", "id", "frame", "sprite"}}.
bool RewriteMovieUrls(const UrlRules& rules, const std::map<uint16_t, std::string>& buttonUrls,
                      std::vector<uint8_t>& movie, std::vector<std::string>& said, size_t& rewritten,
                      nlohmann::ordered_json* json = nullptr);
