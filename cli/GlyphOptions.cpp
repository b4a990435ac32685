#include "cli/GlyphOptions.h"

#include "cli/CliMessages.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "swf/text/FontGlyphs.h"
#include "swf/text/StaticText.h"

void AddGlyphOptions(CLI::App& sub, GlyphCliOptions& options)
{
    sub.add_option("--font-source", options.fontSource,
                   "FILE.ttf, .otf or .ttc: the font file the glyphs missing from an embedded font are taken from "
                   "(default: the system font fontconfig matches best to the SWF font's name, weight and slant "
                   "that has the characters, or any that has them); also the file a line of a static text in a "
                   "script that needs shaping (Arabic, Hebrew, Indic, Thai...) is shaped with");
    sub.add_flag("--no-add-glyphs", options.noAddGlyphs,
                 "Refuse a text written into a field drawn with an embedded font that lacks some of its "
                 "characters, instead of adding the glyphs");
    sub.add_option("--text-width", options.textWidth,
                   "grow, keep or cells: how a replaced text's field width follows the text. grow (default): the "
                   "bounds stay, and a single-line field whose text is wider (by the font's advances, or half the "
                   "font height a display cell for a device font) grows to fit as it is aligned; keep: the bounds "
                   "never change; cells: n square cells of the font height for n characters (the editor's rule)");
}

std::string GlyphOptionsProblem(const GlyphCliOptions& options)
{
    if (options.textWidth != "grow" && options.textWidth != "keep" && options.textWidth != "cells") {
        return Fill(Tr("--text-width expects grow, keep or cells, not \"%s\""), options.textWidth);
    }
    if (options.noAddGlyphs && !options.fontSource.empty()) return Tr("--font-source and --no-add-glyphs exclude each other");
    return "";
}

bool PrepareGlyphs(SwfDocument& document, const GlyphCliOptions& options, const std::string& prefix,
                   const std::map<uint16_t, std::u32string>& staticTexts)
{
    document.textWidth = options.textWidth == "keep"    ? TextWidth::Keep
                         : options.textWidth == "cells" ? TextWidth::Cells
                                                        : TextWidth::Grow;
    document.fontSource = options.fontSource;
    const FontTable fonts = ReadMovieFonts(document.Data(), document.Size());
    std::vector<MissingGlyphs> missing = FindMissingGlyphs(document, fonts);
    const size_t fields = missing.size();
    std::vector<std::string> staticProblems;
    std::vector<MissingGlyphs> staticMissing =
        StaticTextMissingGlyphs(document.Data(), document.Size(), fonts, staticTexts, staticProblems);
    // Lines of scripts that need shaping are shaped with one font file; the forms their
    // fonts lack are added after the plan's glyphs.
    StaticTextShaping shaping;
    std::vector<MissingGlyphs> shapedMissing;
    ShapeStaticTexts(document.Data(), document.Size(), fonts, staticTexts, options.fontSource, shaping, shapedMissing,
                     staticProblems);
    if (!staticProblems.empty()) {
        for (const std::string& p : staticProblems) std::cerr << prefix << p << "\n";
        return false;
    }
    missing.insert(missing.end(), staticMissing.begin(), staticMissing.end());
    // Refused below with the rest (never planned by character: their forms come with the shaping).
    if (options.noAddGlyphs) missing.insert(missing.end(), shapedMissing.begin(), shapedMissing.end());
    if (!missing.empty() && options.noAddGlyphs) {
        for (size_t i = 0; i < missing.size(); ++i) {
            const MissingGlyphs& m = missing[i];
            const std::string font = m.fontName.empty() ? std::to_string(m.fontId)
                                                        : std::to_string(m.fontId) + " (" + m.fontName + ")";
            std::cerr << prefix
                      << Fill(i < fields ? Tr("edit text %s: font %s has no glyph for %s (--no-add-glyphs)")
                                         : Tr("static text %s: font %s has no glyph for %s (--no-add-glyphs)"),
                              m.fieldId, font, CharacterRanges(m.characters))
                      << "\n";
        }
        return false;
    }
    auto plan = std::make_shared<GlyphPlan>(PlanGlyphs(fonts, missing, {options.fontSource}));
    AddShapedGlyphs(*plan, shaping);
    if (!plan->problems.empty()) {
        for (const std::string& p : plan->problems) std::cerr << prefix << p << "\n";
        return false;
    }
    for (const GlyphSource& s : plan->sources) {
        const std::string font = s.fontName.empty() ? std::to_string(s.fontId)
                                                    : std::to_string(s.fontId) + " (" + s.fontName + ")";
        std::cerr << prefix
                  << Fill(Tr("glyphs for %s added to font %s from %s"), CharacterRanges(s.characters), font, s.file)
                  << "\n";
    }
    if (!LayOutStaticTexts(*plan, document.Data(), document.Size(), staticTexts, staticProblems, &shaping)) {
        for (const std::string& p : staticProblems) std::cerr << prefix << p << "\n";
        return false;
    }
    document.glyphPlan = std::move(plan);
    return true;
}
