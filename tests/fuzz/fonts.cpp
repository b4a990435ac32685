// Fuzzes the font records and what is built on them: an arbitrary movie's fonts, fields and
// static texts read; every font given two new glyphs and written again, its records read back;
// the static texts renumbered for the reordered fonts and laid out with a new text; the
// movie's bytes taken as an HTML text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "swf/format/ByteStream.h"
#include "swf/text/Font.h"
#include "swf/text/FontGlyphs.h"
#include "swf/text/StaticText.h"
#include "swf/format/SwfContainer.h"
#include "swf/format/TagCode.h"

namespace {

// Bytes standing for a new glyph's SHAPE (copied into the font, never drawn here).
const std::vector<uint8_t> kSquare = {0x10, 0x15, 0x00, 0x0C, 0x0F, 0xC4, 0x60, 0x3E, 0x88, 0xD8, 0x1F, 0x30, 0x00};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    // The readers' messages are recorded, not printed for every input.
    RecordingMessages messages;
    ScopedMessages scope(messages);
    const uint32_t n = static_cast<uint32_t>(size);
    GlyphPlan plan;
    plan.fonts = ReadMovieFonts(data, n);
    const auto fields = ReadMovieEditTexts(data, n);
    const auto texts = ReadStaticTextFonts(data, n);
    for (auto& [id, font] : plan.fonts.fonts) {
        (void)CharacterRanges(font.Covered());
        NewGlyph a{U'A', kSquare, 500, {0, 500, -500, 0}};
        NewGlyph omega{0x3A9, kSquare, 600, {0, 500, -500, 0}};
        plan.changed[id] = AddGlyphs(font, {a, omega}, {{U'A', 0x3A9, -20}});
        const FontRecords records = WriteFontRecords(font);
        (void)records;
    }
    for (const auto& [id, field] : fields) {
        (void)FindMissingGlyphs(field, field.initialText, size > 3 ? data[3] : 0, plan.fonts);
        (void)GrownEditTextBounds(field, field.initialText, size > 3 ? data[3] : 0, plan.fonts);
    }
    const int32_t first = FindFirstTag(data, n);
    if (first >= 0) {
        TagWalk walk(data, n, static_cast<uint32_t>(first));
        while (walk.Next()) {
            if (walk.Code() != TagDefineText && walk.Code() != TagDefineText2) continue;
            StreamPtr out(CreateMemoryWriter());
            EmitRenumberedText(plan, out.get(), walk.Code(), walk.Body(), walk.Length());
        }
    }
    // Every static text read, its lines mapped, written again, and laid out with a new text in
    // the fonts as they are now.
    for (auto& [id, movieText] : ReadMovieStaticTexts(data, n)) {
        (void)StaticTextString(StaticTextLines(movieText.text, plan.fonts));
        if (!movieText.text.whole) continue;
        (void)WriteStaticText(movieText.text);
        std::string problem;
        StaticText text = movieText.text;
        const LearnedAdvances learned{{1, {{0, 700}}}};
        if (LayOutStaticText(text, U"A\u03a9\nA", plan.fonts, plan.changed, problem, &learned)) {
            (void)WriteStaticText(text);
        }
    }
    (void)HtmlVisibleCharacters(MovieTextCharacters(std::string(reinterpret_cast<const char*>(data), size), 8));
    (void)texts;
    return 0;
}
