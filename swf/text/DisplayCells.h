// How many character cells a text takes on screen.
#pragma once

#include <cstddef>
#include <string>

// Cells of a UTF-8 text: two for a character of East Asian Width W (wide) or F (full-width),
// one for any other. A byte that does not belong to a well-formed UTF-8 sequence counts one.
size_t Utf8DisplayCells(const std::string& text);

// Whether the Unicode code point is of East Asian Width W or F.
bool IsWideCodePoint(char32_t codePoint);
