// The get-URL actions of a movie wherever they stand, and new URLs for them: every action
// block is walked, and a block whose URLs change is written again with its actions' lengths,
// the branch offsets and code sizes that span them, and the records around it brought up to
// date.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "swf/actions/ActionWalk.h"

// One ActionGetURL (static) or ActionGetURL2 (dynamic) of the movie. Strings are movie bytes.
struct GetUrlEntry {
    ActionPlace place;
    bool dynamic = false;
    // The URL and the target: the action's own strings, or for ActionGetURL2 the string
    // literals pushed just before it (from a Push of a string or of a constant-pool entry),
    // when there are such.
    std::optional<std::string> url;
    std::optional<std::string> target;
};

// Every get-URL action in the order the walk meets it (records in movie order, a sprite's
// records where the sprite stands).
std::vector<GetUrlEntry> ListGetUrls(const uint8_t* movie, uint32_t size);

// Gives the new URL (movie bytes) of a static get-URL action, or nothing to keep it.
using UrlMapping = std::function<std::optional<std::string>(const GetUrlEntry& entry)>;

struct UrlChange {
    ActionPlace place;
    std::string from;
    std::string to;
    std::string target;
};

struct UrlRewrite {
    // The movie again, when some URL changed (empty otherwise).
    std::vector<uint8_t> movie;
    std::vector<UrlChange> changes;
    // The blocks whose URLs the mapping changes but that could not be written again, each with
    // its place and why. When there are any, `movie` must not be used.
    std::vector<std::string> refused;
};

// Asks the mapping for every static get-URL action of the uncompressed movie and writes the
// movie again with the new URLs, each action keeping its target.
UrlRewrite RewriteUrls(const uint8_t* movie, uint32_t size, const UrlMapping& mapping);

// The body of one DefineButton2 with `url` (movie bytes) in every ActionGetURL of its
// condition actions, by the same rewriting: `movie` holds the new body, empty when nothing
// changes or when it is refused (then with the reason).
UrlRewrite RewriteButtonUrls(const uint8_t* body, uint32_t length, const std::string& url);
