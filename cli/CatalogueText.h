// Lines of the command line put together from a pattern of the catalogue: the pattern in the
// user's language, its %s filled in the order given.
#pragma once

#include <initializer_list>
#include <string>

// Marks a text for the catalogue where it is not translated at once.
constexpr const char* N_(const char* english)
{
    return english;
}

// `english` (a pattern of the catalogue) in the user's language, each %s replaced by the next
// argument.
std::string Filled(const char* english, std::initializer_list<std::string> arguments);
