// apply's --url-replace and --url-regex: rules that rewrite the static get-URL actions of a
// movie wherever they stand.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace CLI {
class App;
}

struct UrlRule {
    bool regex = false;
    std::string from;  // the prefix, or the expression as typed (UTF-8)
    std::string to;    // the new prefix, or the replacement with $1... groups
    std::regex expression;
    std::string shown;  // the option as typed
};

struct UrlRules {
    std::vector<UrlRule> rules;     // in the order of the command line
    std::vector<std::string> usage;  // options that could not be read, with why

    bool Empty() const { return rules.empty() && usage.empty(); }
};

// Declares --url-replace and --url-regex on apply; the rules gather in `rules` as parsed.
void AddUrlRuleOptions(CLI::App& sub, const std::shared_ptr<UrlRules>& rules);
// The help paragraph about the rules.
extern const char* const kUrlRulesHelp;

// Rewrites the URLs of `movie` (the uncompressed movie apply is about to write) by the rules,
// leaving the buttons in `keptButtons` (those --url gives a URL of its own) alone. On success
// `movie` holds the new movie (unchanged when no URL matched) and `said` the lines about every
// change (or that none matched). False after the reasons on stderr: nothing may be written then.
// When `json` is given, each change is also added to it as {"url", "urlHex", "newUrl",
// "newUrlHex", "target", "targetHex", "where": {"tag", "id", "frame", "sprite"}}.
bool RewriteMovieUrls(const UrlRules& rules, std::vector<uint8_t>& movie, const std::set<uint16_t>& keptButtons,
                      std::vector<std::string>& said, nlohmann::ordered_json* json = nullptr);
// "3 URLs": how many URLs the lines RewriteMovieUrls said tell of.
std::string UrlRewriteCount(const std::vector<std::string>& said);
