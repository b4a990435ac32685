// The static texts of a movie as `texts --json`, `list --json` and export's manifest show them.
#pragma once

#include <cstdint>
#include <string>

#include "cli/ListJson.h"
#include "swf/text/Font.h"
#include "swf/text/StaticText.h"

// "#RRGGBB", or "#RRGGBBAA" with alpha.
std::string ColorText(const uint8_t* rgba, bool alpha);
Json PlacementsJson(const std::vector<StaticTextPlacement>& placements);
// One object per static text: id, tag, placements, text (lines joined by "\n"), lines, font
// (id and name of the first line's), fonts, height, color, bounds, maps (every glyph draws a
// known character) and problems.
Json StaticTextJson(const MovieStaticText& text, const FontTable& fonts);
Json StaticTextsJson(const uint8_t* data, uint32_t size);
// What a translator is told of the text: "font 3 (Arial), 12 px, bounds (10, 20)-(300, 40) px".
std::string DescribeStaticText(const MovieStaticText& text, const FontTable& fonts);

// The static texts of export's manifest: as StaticTextsJson, each with "textHex", the UTF-8
// of its text, which apply compares "text" with to see whether it was edited.
Json ManifestStaticTexts(const uint8_t* data, uint32_t size);

struct PoCatalog;
// Adds a "text:ID" entry for every static text whose text is not empty, with a "#." comment
// on its font, height and bounds.
void AddStaticTextEntries(const uint8_t* data, uint32_t size, PoCatalog& catalog);
