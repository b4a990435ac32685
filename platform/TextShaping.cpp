#include "platform/TextShaping.h"

#include <dlfcn.h>
#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <map>
#include <new>
#include <type_traits>

namespace {

// The functions of HarfBuzz the shaping calls.
struct HarfBuzz {
    bool loaded = false;
    decltype(&::hb_unicode_script) unicode_script = nullptr;
    decltype(&::hb_unicode_funcs_get_default) unicode_funcs_get_default = nullptr;
    decltype(&::hb_blob_create_from_file_or_fail) blob_create_from_file_or_fail = nullptr;
    decltype(&::hb_blob_destroy) blob_destroy = nullptr;
    decltype(&::hb_face_create) face_create = nullptr;
    decltype(&::hb_face_destroy) face_destroy = nullptr;
    decltype(&::hb_face_get_upem) face_get_upem = nullptr;
    decltype(&::hb_face_get_glyph_count) face_get_glyph_count = nullptr;
    decltype(&::hb_font_create) font_create = nullptr;
    decltype(&::hb_font_destroy) font_destroy = nullptr;
    decltype(&::hb_font_set_scale) font_set_scale = nullptr;
    decltype(&::hb_font_get_nominal_glyph) font_get_nominal_glyph = nullptr;
    decltype(&::hb_face_collect_unicodes) face_collect_unicodes = nullptr;
    decltype(&::hb_set_create) set_create = nullptr;
    decltype(&::hb_set_next) set_next = nullptr;
    decltype(&::hb_set_destroy) set_destroy = nullptr;
    decltype(&::hb_buffer_create) buffer_create = nullptr;
    decltype(&::hb_buffer_destroy) buffer_destroy = nullptr;
    decltype(&::hb_buffer_add_utf32) buffer_add_utf32 = nullptr;
    decltype(&::hb_buffer_set_direction) buffer_set_direction = nullptr;
    decltype(&::hb_buffer_set_script) buffer_set_script = nullptr;
    decltype(&::hb_buffer_guess_segment_properties) buffer_guess_segment_properties = nullptr;
    decltype(&::hb_shape) shape = nullptr;
    decltype(&::hb_buffer_get_glyph_infos) buffer_get_glyph_infos = nullptr;
    decltype(&::hb_buffer_get_glyph_positions) buffer_get_glyph_positions = nullptr;
};

// The function `name` of the library into `slot`; `all` false when it is missing.
template <typename Slot>
void Take(void* library, Slot& slot, const char* name, bool& all)
{
    slot = reinterpret_cast<Slot>(dlsym(library, name));
    all = all && slot != nullptr;
}

// HarfBuzz is opened when a line is first shaped, not at every start of the program (its
// library and those it needs would cost each start more than the rest of the program's).
const HarfBuzz& Hb()
{
    static const HarfBuzz api = [] {
        HarfBuzz h;
        void* library = dlopen("libharfbuzz.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return h;
        bool all = true;
        const auto take = [&](auto& slot, const char* name) { Take(library, slot, name, all); };
        take(h.unicode_script, "hb_unicode_script");
        take(h.unicode_funcs_get_default, "hb_unicode_funcs_get_default");
        take(h.blob_create_from_file_or_fail, "hb_blob_create_from_file_or_fail");
        take(h.blob_destroy, "hb_blob_destroy");
        take(h.face_create, "hb_face_create");
        take(h.face_destroy, "hb_face_destroy");
        take(h.face_get_upem, "hb_face_get_upem");
        take(h.face_get_glyph_count, "hb_face_get_glyph_count");
        take(h.font_create, "hb_font_create");
        take(h.font_destroy, "hb_font_destroy");
        take(h.font_set_scale, "hb_font_set_scale");
        take(h.font_get_nominal_glyph, "hb_font_get_nominal_glyph");
        take(h.face_collect_unicodes, "hb_face_collect_unicodes");
        take(h.set_create, "hb_set_create");
        take(h.set_next, "hb_set_next");
        take(h.set_destroy, "hb_set_destroy");
        take(h.buffer_create, "hb_buffer_create");
        take(h.buffer_destroy, "hb_buffer_destroy");
        take(h.buffer_add_utf32, "hb_buffer_add_utf32");
        take(h.buffer_set_direction, "hb_buffer_set_direction");
        take(h.buffer_set_script, "hb_buffer_set_script");
        take(h.buffer_guess_segment_properties, "hb_buffer_guess_segment_properties");
        take(h.shape, "hb_shape");
        take(h.buffer_get_glyph_infos, "hb_buffer_get_glyph_infos");
        take(h.buffer_get_glyph_positions, "hb_buffer_get_glyph_positions");
        h.loaded = all;
        return h;
    }();
    return api;
}

// The functions of FriBidi the ordering of a line's runs calls.
struct FriBidi {
    bool loaded = false;
    decltype(&::fribidi_get_bidi_types) get_bidi_types = nullptr;
    decltype(&::fribidi_get_bracket_types) get_bracket_types = nullptr;
    decltype(&::fribidi_get_par_embedding_levels_ex) get_par_embedding_levels_ex = nullptr;
    decltype(&::fribidi_reorder_line) reorder_line = nullptr;
};

// FriBidi is opened with HarfBuzz, when a line is first shaped.
const FriBidi& Fb()
{
    static const FriBidi api = [] {
        FriBidi f;
        void* library = dlopen("libfribidi.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) return f;
        bool all = true;
        const auto take = [&](auto& slot, const char* name) { Take(library, slot, name, all); };
        take(f.get_bidi_types, "fribidi_get_bidi_types");
        take(f.get_bracket_types, "fribidi_get_bracket_types");
        take(f.get_par_embedding_levels_ex, "fribidi_get_par_embedding_levels_ex");
        take(f.reorder_line, "fribidi_reorder_line");
        f.loaded = all;
        return f;
    }();
    return api;
}

hb_script_t ScriptOf(char32_t c) { return Hb().unicode_script(Hb().unicode_funcs_get_default(), c); }

bool Neutral(hb_script_t s) { return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN; }

// Characters [start, end) of the line at one embedding level and of one script (or of none).
struct Run {
    size_t start = 0;
    size_t end = 0;
    int level = 0;
    hb_script_t script = HB_SCRIPT_COMMON;
};

// The runs of a line taken as one paragraph, in the order they are drawn from the left. FriBidi
// resolves the levels by the whole bidirectional algorithm (the paragraph's direction from its
// first strong character, brackets paired) and orders the line; its mirroring is left to
// HarfBuzz, which mirrors the characters of right-to-left runs as it shapes them.
std::vector<Run> Runs(const std::u32string& line)
{
    const size_t n = line.size();
    if (n == 0) return {};
    const auto length = static_cast<FriBidiStrIndex>(n);
    const std::vector<FriBidiChar> text(line.begin(), line.end());
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiLevel> levels(n);
    Fb().get_bidi_types(text.data(), length, types.data());
    Fb().get_bracket_types(text.data(), length, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (Fb().get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) == 0) {
        throw std::bad_alloc();
    }
    // The visual order, with the white space at the end of the line put back at the paragraph's
    // level; marks stay after their letters in the text's order, as HarfBuzz takes them.
    std::vector<FriBidiStrIndex> visual(n);
    for (size_t i = 0; i < n; ++i) visual[i] = static_cast<FriBidiStrIndex>(i);
    if (Fb().reorder_line(0, types.data(), length, 0, direction, levels.data(), nullptr, visual.data()) == 0) {
        throw std::bad_alloc();
    }
    std::vector<size_t> drawnAt(n);
    for (size_t k = 0; k < n; ++k) drawnAt[static_cast<size_t>(visual[k])] = k;

    std::vector<Run> runs;
    for (size_t i = 0; i < n; ++i) {
        const hb_script_t s = ScriptOf(line[i]);
        const bool strong = !Neutral(s);
        const int level = levels[i];
        const bool split = runs.empty() || runs.back().level != level ||
                           (strong && !Neutral(runs.back().script) && runs.back().script != s);
        if (split) runs.push_back({i, i, level, HB_SCRIPT_COMMON});
        if (strong && Neutral(runs.back().script)) runs.back().script = s;
        runs.back().end = i + 1;
    }
    // A run at one level stays whole when the line is ordered (reversed or not): its place is
    // that of any of its characters.
    std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return drawnAt[a.start] < drawnAt[b.start]; });
    return runs;
}

}  // namespace

bool NeedsShaping(char32_t c)
{
    // Latin, Greek, Cyrillic and Armenian, with their marks and the common punctuation below
    // them, never need shaping: HarfBuzz is not opened for them.
    if (c < 0x0590) return false;
    // Conjoining jamo compose into syllables only through shaping.
    if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF)) return true;
    if (!Hb().loaded) {
        // Without HarfBuzz (the shaping is then refused): what lies outside the alphabets
        // before Hebrew, the punctuation and symbols, and the CJK, kana and Hangul blocks.
        const bool plain = (c >= 0x1D00 && c <= 0x2BFF) || (c >= 0x2E80 && c <= 0xA4CF) ||
                           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
                           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
        return !plain;
    }
    switch (ScriptOf(c)) {
    case HB_SCRIPT_COMMON:
    case HB_SCRIPT_INHERITED:
    case HB_SCRIPT_UNKNOWN:
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_ARMENIAN:
    case HB_SCRIPT_GEORGIAN:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_BOPOMOFO:
    case HB_SCRIPT_HANGUL:
    case HB_SCRIPT_YI:
        return false;
    default:
        return true;
    }
}

bool NeedsShaping(const std::u32string& text)
{
    return std::any_of(text.begin(), text.end(), [](char32_t c) { return NeedsShaping(c); });
}

struct TextShaper::State {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    unsigned upem = 0;
    // Every glyph the character map reaches, with the lowest character that reaches it; made
    // when first needed.
    mutable std::map<uint32_t, char32_t> reverse;
    mutable bool reverseMade = false;
    ~State()
    {
        if (font) Hb().font_destroy(font);
        if (face) Hb().face_destroy(face);
        if (blob) Hb().blob_destroy(blob);
    }
    char32_t CharacterOf(uint32_t glyph) const
    {
        if (!reverseMade) {
            reverseMade = true;
            hb_set_t* set = Hb().set_create();
            Hb().face_collect_unicodes(face, set);
            hb_codepoint_t c = HB_SET_VALUE_INVALID;
            while (Hb().set_next(set, &c)) {
                hb_codepoint_t g = 0;
                if (Hb().font_get_nominal_glyph(font, c, &g) && g != 0) reverse.emplace(g, static_cast<char32_t>(c));
            }
            Hb().set_destroy(set);
        }
        const auto it = reverse.find(glyph);
        return it == reverse.end() ? 0 : it->second;
    }
};

std::unique_ptr<TextShaper> TextShaper::Open(const std::string& path, int index, std::string& problem)
{
    if (!Hb().loaded) {
        problem = "cannot be shaped: HarfBuzz (libharfbuzz.so.0) cannot be loaded";
        return nullptr;
    }
    if (!Fb().loaded) {
        problem = "cannot be shaped: FriBidi (libfribidi.so.0) cannot be loaded";
        return nullptr;
    }
    std::unique_ptr<TextShaper> shaper(new TextShaper());
    shaper->state_ = std::make_unique<State>();
    State& s = *shaper->state_;
    s.blob = Hb().blob_create_from_file_or_fail(path.c_str());
    if (!s.blob) {
        problem = "cannot be opened";
        return nullptr;
    }
    s.face = Hb().face_create(s.blob, static_cast<unsigned>(index));
    s.upem = Hb().face_get_upem(s.face);
    if (Hb().face_get_glyph_count(s.face) == 0 || s.upem == 0) {
        problem = "not a font file HarfBuzz shapes with";
        return nullptr;
    }
    s.font = Hb().font_create(s.face);
    Hb().font_set_scale(s.font, static_cast<int>(s.upem), static_cast<int>(s.upem));
    return shaper;
}

TextShaper::~TextShaper() = default;

bool TextShaper::Covers(char32_t c) const
{
    hb_codepoint_t g = 0;
    return Hb().font_get_nominal_glyph(state_->font, c, &g) && g != 0;
}

std::vector<ShapedGlyph> TextShaper::Shape(const std::u32string& line, double em) const
{
    std::vector<ShapedGlyph> out;
    const double scale = em / state_->upem;
    std::vector<uint32_t> text(line.begin(), line.end());
    for (const Run& run : Runs(line)) {
        hb_buffer_t* buffer = Hb().buffer_create();
        Hb().buffer_add_utf32(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(run.start),
                            static_cast<int>(run.end - run.start));
        Hb().buffer_set_direction(buffer, run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        if (!Neutral(run.script)) Hb().buffer_set_script(buffer, run.script);
        Hb().buffer_guess_segment_properties(buffer);
        Hb().shape(state_->font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = Hb().buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = Hb().buffer_get_glyph_positions(buffer, nullptr);
        // A glyph stands for the characters from its cluster to the next cluster of the run.
        std::vector<uint32_t> clusters;
        for (unsigned i = 0; i < count; ++i) clusters.push_back(info[i].cluster);
        std::sort(clusters.begin(), clusters.end());
        clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
        for (unsigned i = 0; i < count; ++i) {
            ShapedGlyph g;
            g.index = info[i].codepoint;
            const auto next = std::upper_bound(clusters.begin(), clusters.end(), info[i].cluster);
            const size_t end = next == clusters.end() ? run.end : *next;
            g.cluster = line.substr(info[i].cluster, end - info[i].cluster);
            for (char32_t c : g.cluster) {
                hb_codepoint_t nominal = 0;
                if (Hb().font_get_nominal_glyph(state_->font, c, &nominal) && nominal == g.index) {
                    g.character = c;
                    break;
                }
            }
            if (g.character == 0 && g.index != 0) g.character = state_->CharacterOf(g.index);
            g.advance = pos[i].x_advance * scale;
            g.xOffset = pos[i].x_offset * scale;
            g.yOffset = -pos[i].y_offset * scale;
            out.push_back(std::move(g));
        }
        Hb().buffer_destroy(buffer);
    }
    return out;
}
