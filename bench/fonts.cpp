// The fonts of a movie of the largest size the editor opens (983040 bytes, fonts of 200
// glyphs each and edit texts using them):
//   BM_FontsVsList: read in the process as `quorvant-cli fonts` reads them, against the
//     analysis `list` runs over the same movie (what each reads, without start-up or output);
//   BM_FontsCommandVsList: `quorvant-cli fonts MOVIE` and `fonts --json MOVIE` against `list
//     MOVIE` and `list --json MOVIE`, whole processes in turns (fonts should take at most 1.2
//     times list, as text and as JSON; "json_vs_list" is fonts --json over the text listing).
//
// BM_AddKanjiVsFreeType: adding the 2136 jōyō kanji (JoyoKanji.h) to a Latin DefineFont3 and
// writing the font, against FreeType loading and decomposing those outlines alone (the adding
// should take at most 1.5 times).
//
// Each side takes its turn in every iteration; the counters give each side's fastest and
// median turn and "ratio_min" / "ratio_median", ours over the peer's.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "JoyoKanji.h"
#include "Processes.h"
#include "platform/ErrorReport.h"
#include "platform/Messages.h"
#include "support/SwfBuilder.h"
#include "swf/text/Font.h"
#include "swf/text/FontGlyphs.h"
#include "swf/document/SwfDocument.h"

using namespace testsupport;

namespace {

const char* const kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// The wall time of each turn of one side, in milliseconds.
class Turns {
public:
    template <typename Work>
    void Time(Work&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    void Add(double ms) { ms_.push_back(ms); }
    double Min() const { return *std::min_element(ms_.begin(), ms_.end()); }
    double Median() const { return bench::Median(ms_); }

private:
    std::vector<double> ms_;
};

// The counters of ours against a peer, under the names' prefix.
void Report(benchmark::State& state, const std::string& ours, const Turns& a, const std::string& peer, const Turns& b,
            const std::string& ratio = "ratio")
{
    state.counters[ours + "_min_ms"] = a.Min();
    state.counters[ours + "_median_ms"] = a.Median();
    state.counters[peer + "_min_ms"] = b.Min();
    state.counters[peer + "_median_ms"] = b.Median();
    state.counters[ratio + "_min"] = a.Min() / b.Min();
    state.counters[ratio + "_median"] = a.Median() / b.Median();
}

const Bytes& MovieOfFonts()
{
    static const Bytes movie = [] {
        SwfBuilder builder(8);
        Bytes records;
        const size_t header = builder.FirstTagOffset();
        uint16_t id = 1;
        for (;;) {
            Font2Fixture font;
            font.id = id;
            font.flags = 0x80 | 0x04;
            font.name = "Face " + std::to_string(id);
            for (uint16_t g = 0; g < 200; ++g) {
                font.glyphs.push_back({static_cast<uint16_t>(0x21 + g), SquareGlyphShape(g % 50, -700, 300 + g), 600,
                                       EncodeRect(0, 600, -700, 0)});
            }
            font.ascent = 900;
            font.descent = 200;
            EditTextField field;
            field.id = static_cast<uint16_t>(id + 1);
            field.fontId = id;
            field.fontHeight = 240;
            field.initialText = "Some text of the field";
            field.extraFlags2 = 0x01;
            const Bytes fontRecord = LongTagRecord(swftag::DefineFont2, DefineFont2Body(font));
            const Bytes fieldRecord = TagRecord(swftag::DefineEditText, DefineEditTextBody(field));
            if (header + records.size() + fontRecord.size() + fieldRecord.size() + 6 + 2 > MaxMovieBytes) break;
            Append(records, fontRecord);
            Append(records, fieldRecord);
            id = static_cast<uint16_t>(id + 2);
        }
        const size_t filler = MaxMovieBytes - header - records.size() - 2 - 6;
        Append(records, LongTagRecord(1000, Bytes(filler, 0)));
        Bytes m = builder.Raw(records).End().Build();
        if (m.size() != MaxMovieBytes) std::abort();
        return m;
    }();
    return movie;
}

// What `fonts` reads: the fonts, the fields, the static texts, each field's coverage (the
// characters of its text that the covered ones of its font lack).
void ReadFontsOf(const Bytes& movie)
{
    const uint32_t size = static_cast<uint32_t>(movie.size());
    const FontTable fonts = ReadMovieFonts(movie.data(), size, FontReading::Listing);
    const auto fields = ReadMovieEditTexts(movie.data(), size);
    const auto texts = ReadStaticTextFonts(movie.data(), size);
    std::map<uint16_t, CharacterSet> covered;
    for (const auto& [id, font] : fonts.fonts) covered.emplace(id, font.Covered());
    size_t missing = 0;
    for (const auto& [id, field] : fields) {
        const auto font = covered.find(field.fontId);
        if (!field.useOutlines || font == covered.end()) continue;
        missing += MissingOf(font->second, MovieTextCharacters(field.initialText, 8)).size();
    }
    benchmark::DoNotOptimize(missing);
    benchmark::DoNotOptimize(texts.size());
}

// What `list` reads: the analysis of the movie.
void ListOf(const Bytes& movie)
{
    RecordingMessages quiet;
    ScopedMessages scope(quiet);
    SwfDocument document(movie.data(), static_cast<uint32_t>(movie.size()));
    benchmark::DoNotOptimize(document.editTexts.Count());
}

void BM_FontsVsList(benchmark::State& state)
{
    const Bytes& movie = MovieOfFonts();
    Turns fonts;
    Turns list;
    for (auto _ : state) {
        fonts.Time([&] { ReadFontsOf(movie); });
        list.Time([&] { ListOf(movie); });
    }
    Report(state, "fonts", fonts, "list", list);
}
BENCHMARK(BM_FontsVsList)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FontsCommandVsList(benchmark::State& state)
{
    const std::filesystem::path path = bench::ScratchFolder("quorvant-bench-fonts") / "fonts.swf";
    {
        const Bytes& movie = MovieOfFonts();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()),
                                                    static_cast<std::streamsize>(movie.size()));
    }
    const std::string movie = path.string();
    Turns list, fonts, listJson, fontsJson;
    for (auto _ : state) {
        list.Add(bench::RunProcess({QUORVANT_CLI, "list", movie}));
        fonts.Add(bench::RunProcess({QUORVANT_CLI, "fonts", movie}));
        listJson.Add(bench::RunProcess({QUORVANT_CLI, "list", "--json", movie}));
        fontsJson.Add(bench::RunProcess({QUORVANT_CLI, "fonts", "--json", movie}));
    }
    Report(state, "fonts", fonts, "list", list);
    Report(state, "fonts_json", fontsJson, "list_json", listJson, "json_ratio");
    state.counters["json_vs_list_min"] = fontsJson.Min() / list.Min();
    state.counters["json_vs_list_median"] = fontsJson.Median() / list.Median();
}
BENCHMARK(BM_FontsCommandVsList)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

// The jōyō kanji; empty when IPAGothic lacks one of them.
std::u32string Kanji()
{
    const std::u32string kanji(kJoyoKanji);
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kIpaGothic, 0, &face) != 0) return {};
    bool all = true;
    for (char32_t c : kanji) all = all && FT_Get_Char_Index(face, c) != 0;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return all ? kanji : std::u32string();
}

int Nothing(const FT_Vector*, void*) { return 0; }
int NothingConic(const FT_Vector*, const FT_Vector*, void*) { return 0; }
int NothingCubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 0; }

void LoadWithFreeType(const std::u32string& kanji)
{
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kIpaGothic, 0, &face) != 0) std::abort();
    FT_Outline_Funcs funcs{Nothing, Nothing, NothingConic, NothingCubic, 0, 0};
    for (char32_t c : kanji) {
        FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_Outline_Decompose(&face->glyph->outline, &funcs, nullptr);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

void BM_AddKanjiVsFreeType(benchmark::State& state)
{
    if (!std::filesystem::exists(kIpaGothic)) {
        state.SkipWithError("IPAGothic is not installed");
        return;
    }
    const std::u32string kanji = Kanji();
    if (kanji.size() != 2136) {
        state.SkipWithError("IPAGothic lacks some of the jōyō kanji");
        return;
    }
    Font2Fixture latin;
    latin.id = 1;
    latin.flags = 0x80 | 0x04;
    latin.name = "Latin";
    for (uint16_t c = 0x20; c < 0x7F; ++c) {
        latin.glyphs.push_back({c, SquareGlyphShape(0, -14000, 9000), 12000, EncodeRect(0, 9000, -14000, -5000)});
    }
    const Bytes movie = Movie(8, 100, 100, 0x0C00, 1, Cat({TagRecord(75, DefineFont2Body(latin)), EndRecord()}));
    const FontTable fonts = ReadMovieFonts(movie.data(), static_cast<uint32_t>(movie.size()));
    Turns add;
    Turns freetype;
    for (auto _ : state) {
        add.Time([&] {
            const GlyphPlan plan = PlanGlyphs(fonts, {{2, 1, "Latin", kanji}}, {kIpaGothic});
            if (!plan.problems.empty()) std::abort();
            const FontRecords records = WriteFontRecords(*plan.fonts.Find(1));
            benchmark::DoNotOptimize(records.font.size());
        });
        freetype.Time([&] { LoadWithFreeType(kanji); });
    }
    Report(state, "add", add, "freetype", freetype);
    state.counters["kanji"] = static_cast<double>(kanji.size());
}
BENCHMARK(BM_AddKanjiVsFreeType)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace
