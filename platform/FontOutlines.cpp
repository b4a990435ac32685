#include "platform/FontOutlines.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace {

// Cubic curves are cut into quadratic pieces until each lies within 1/20 of a pixel of the
// cubic when the EM square is drawn 1024 pixels high.
constexpr double kToleranceOfEm = 1.0 / (1024.0 * 20.0);

struct Point {
    double x;
    double y;
};

Point Lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

class OutlineSink {
public:
    OutlineSink(double scale, double tolerance) : scale_(scale), tolerance_(tolerance) {}

    Point Scaled(const FT_Vector* v) const { return {v->x * scale_, -v->y * scale_}; }

    void Move(Point p)
    {
        Push({OutlineStep::Move, 0, 0, p.x, p.y});
        current_ = p;
    }
    void Line(Point p)
    {
        Push({OutlineStep::Line, 0, 0, p.x, p.y});
        current_ = p;
    }
    void Quad(Point c, Point p)
    {
        Push({OutlineStep::Quad, c.x, c.y, p.x, p.y});
        current_ = p;
    }
    // The steps are stored into `steps` (its room kept from glyph to glyph), made `count`
    // long at first: each is then stored in place, the vector grown only when a curve
    // needs more, and cut to the steps stored by Done().
    void StoreInto(std::vector<OutlineStep>& steps, size_t count)
    {
        steps_ = &steps;
        steps.resize(std::max<size_t>(count, 16));
        at_ = steps.data();
        end_ = at_ + steps.size();
    }
    void Done() { steps_->resize(static_cast<size_t>(at_ - steps_->data())); }
    void Cubic(Point c1, Point c2, Point p)
    {
        const Point p0 = current_;
        // The distance of a cubic from its midpoint quadratic is at most sqrt(3)/36 of its
        // third difference; a piece of 1/n of the curve has 1/n^3 of it.
        const double dx = p.x - 3 * c2.x + 3 * c1.x - p0.x;
        const double dy = p.y - 3 * c2.y + 3 * c1.y - p0.y;
        const double error = std::sqrt(3.0) / 36.0 * std::hypot(dx, dy);
        int pieces = static_cast<int>(std::ceil(std::cbrt(error / tolerance_)));
        pieces = std::max(1, std::min(pieces, 64));
        Point a = p0;
        Point b = c1;
        Point c = c2;
        const Point d = p;
        for (int i = 0; i < pieces; ++i) {
            // Split off the first 1/(pieces - i) of what is left (de Casteljau).
            const double t = 1.0 / (pieces - i);
            const Point ab = Lerp(a, b, t);
            const Point bc = Lerp(b, c, t);
            const Point cd = Lerp(c, d, t);
            const Point abc = Lerp(ab, bc, t);
            const Point bcd = Lerp(bc, cd, t);
            const Point end = Lerp(abc, bcd, t);
            const Point control{(3 * (ab.x + abc.x) - a.x - end.x) / 4, (3 * (ab.y + abc.y) - a.y - end.y) / 4};
            Quad(control, end);
            a = end;
            b = bcd;
            c = cd;
        }
    }

private:
    void Push(const OutlineStep& step)
    {
        if (at_ == end_) {
            const size_t used = steps_->size();
            steps_->resize(used * 2);
            at_ = steps_->data() + used;
            end_ = steps_->data() + steps_->size();
        }
        *at_++ = step;
    }

    std::vector<OutlineStep>* steps_ = nullptr;
    OutlineStep* at_ = nullptr;
    OutlineStep* end_ = nullptr;
    double scale_;
    double tolerance_;
    Point current_{0, 0};
};

int MoveTo(const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    sink->Move(sink->Scaled(to));
    return 0;
}
int LineTo(const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    sink->Line(sink->Scaled(to));
    return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    sink->Quad(sink->Scaled(control), sink->Scaled(to));
    return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    sink->Cubic(sink->Scaled(c1), sink->Scaled(c2), sink->Scaled(to));
    return 0;
}

// The outline's contours as FT_Outline_Decompose gives them to its callbacks (the same
// moves, lines and curves in the same order, the point between two off-curve points of a
// quadratic contour halved as it halves it), walked without a call per step. False, with
// nothing said of what was stored, for an outline the walk does not take: FreeType's own
// walk then answers.
bool WalkOutline(const FT_Outline& outline, OutlineSink& sink)
{
    constexpr int kOn = FT_CURVE_TAG_ON;
    constexpr int kConic = FT_CURVE_TAG_CONIC;
    constexpr int kCubic = FT_CURVE_TAG_CUBIC;
    const FT_Vector* const points = outline.points;
    const auto tagAt = [&](int i) { return FT_CURVE_TAG(outline.tags[i]); };
    int first = 0;
    for (int n = 0; n < outline.n_contours; ++n) {
        const int last = outline.contours[n];
        if (last < first || last >= outline.n_points) return false;
        FT_Vector start = points[first];
        int limit = last;
        int i = first;
        if (tagAt(first) == kCubic) return false;
        if (tagAt(first) == kConic) {
            // A contour that starts off the curve starts at its last point when that one is
            // on it, else halfway between the two.
            if (tagAt(last) == kOn) {
                start = points[last];
                --limit;
            } else {
                start.x = (start.x + points[last].x) / 2;
                start.y = (start.y + points[last].y) / 2;
            }
            --i;
        }
        sink.Move(sink.Scaled(&start));
        bool closed = false;
        while (i < limit && !closed) {
            ++i;
            const int tag = tagAt(i);
            if (tag == kOn) {
                sink.Line(sink.Scaled(&points[i]));
                continue;
            }
            if (tag == kConic) {
                FT_Vector control = points[i];
                for (;;) {
                    if (i >= limit) {
                        sink.Quad(sink.Scaled(&control), sink.Scaled(&start));
                        closed = true;
                        break;
                    }
                    ++i;
                    if (tagAt(i) == kOn) {
                        sink.Quad(sink.Scaled(&control), sink.Scaled(&points[i]));
                        break;
                    }
                    if (tagAt(i) != kConic) return false;
                    const FT_Vector middle{(control.x + points[i].x) / 2, (control.y + points[i].y) / 2};
                    sink.Quad(sink.Scaled(&control), sink.Scaled(&middle));
                    control = points[i];
                }
                continue;
            }
            // Any other tag starts a cubic curve, as FreeType takes it.
            if (i + 1 > limit || tagAt(i + 1) != kCubic) return false;
            i += 2;
            const FT_Vector& c1 = points[i - 2];
            const FT_Vector& c2 = points[i - 1];
            if (i <= limit) {
                sink.Cubic(sink.Scaled(&c1), sink.Scaled(&c2), sink.Scaled(&points[i]));
            } else {
                sink.Cubic(sink.Scaled(&c1), sink.Scaled(&c2), sink.Scaled(&start));
                closed = true;
            }
        }
        if (!closed) sink.Line(sink.Scaled(&start));
        first = last + 1;
    }
    return true;
}

bool IsJapanese(char32_t c)
{
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

}  // namespace

struct FontFile::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The glyph indices of characters asked for lately (whether the face covers a character
    // is asked before its outline): a slot a character, by its low bits.
    struct Slot {
        char32_t character = ~char32_t{0};
        FT_UInt index = 0;
    };
    std::array<Slot, 4096> lately{};
    FT_UInt IndexOf(char32_t character)
    {
        Slot& slot = lately[character % lately.size()];
        if (slot.character != character) slot = {character, FT_Get_Char_Index(face, character)};
        return slot.index;
    }
    ~Face()
    {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

std::unique_ptr<FontFile> FontFile::Open(const std::string& path, int index, std::string& problem)
{
    std::unique_ptr<FontFile> file(new FontFile());
    file->face_ = std::make_unique<Face>();
    file->path_ = path;
    if (FT_Init_FreeType(&file->face_->library) != 0) {
        problem = "FreeType cannot be started";
        return nullptr;
    }
    const FT_Error error = FT_New_Face(file->face_->library, path.c_str(), index, &file->face_->face);
    if (error != 0) {
        problem = error == FT_Err_Unknown_File_Format ? "not a font file FreeType reads" : "cannot be opened";
        return nullptr;
    }
    if (!FT_IS_SCALABLE(file->face_->face)) {
        problem = "holds no outlines";
        return nullptr;
    }
    FT_Select_Charmap(file->face_->face, FT_ENCODING_UNICODE);
    return file;
}

FontFile::~FontFile() = default;

std::string FontFile::Family() const { return face_->face->family_name ? face_->face->family_name : ""; }

bool FontFile::Covers(char32_t character) const { return face_->IndexOf(character) != 0; }

std::optional<SourceGlyph> FontFile::Glyph(char32_t character, double em) const
{
    SourceGlyph glyph;
    if (!Glyph(character, em, glyph)) return std::nullopt;
    return glyph;
}

namespace {

// The outline and metrics of the glyph `index` of `face`, scaled to `em` units per EM square,
// into `glyph`, whose room is used again; false when it has no outline.
bool LoadGlyph(FT_Face face, FT_UInt index, double em, SourceGlyph& glyph)
{
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    const double scale = em / face->units_per_EM;
    OutlineSink sink(scale, em * kToleranceOfEm);
    const FT_Outline& outline = face->glyph->outline;
    // A step a point, and a move and a closing line a contour, unless cubic curves are cut up.
    const size_t room = static_cast<size_t>(outline.n_points) + 2 * static_cast<size_t>(outline.n_contours);
    sink.StoreInto(glyph.outline, room);
    if (!WalkOutline(outline, sink)) {
        sink.StoreInto(glyph.outline, room);
        FT_Outline_Funcs funcs{};
        funcs.move_to = MoveTo;
        funcs.line_to = LineTo;
        funcs.conic_to = ConicTo;
        funcs.cubic_to = CubicTo;
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) != 0) return false;
    }
    sink.Done();
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    glyph.advance = m.horiAdvance * scale;
    glyph.xMin = m.horiBearingX * scale;
    glyph.xMax = (m.horiBearingX + m.width) * scale;
    glyph.yMin = -m.horiBearingY * scale;
    glyph.yMax = (m.height - m.horiBearingY) * scale;
    return true;
}

}  // namespace

bool FontFile::Glyph(char32_t character, double em, SourceGlyph& glyph) const
{
    const FT_UInt index = face_->IndexOf(character);
    return index != 0 && LoadGlyph(face_->face, index, em, glyph);
}

std::optional<SourceGlyph> FontFile::GlyphAt(uint32_t glyphIndex, double em) const
{
    FT_Face face = face_->face;
    if (glyphIndex == 0 || glyphIndex >= static_cast<uint32_t>(face->num_glyphs)) return std::nullopt;
    SourceGlyph glyph;
    if (!LoadGlyph(face, glyphIndex, em, glyph)) return std::nullopt;
    return glyph;
}

bool FontFile::HasKerning() const { return FT_HAS_KERNING(face_->face); }

double FontFile::Kerning(char32_t left, char32_t right, double em) const
{
    FT_Face face = face_->face;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face, face_->IndexOf(left), face_->IndexOf(right), FT_KERNING_UNSCALED,
                       &delta) != 0) {
        return 0;
    }
    return delta.x * em / face->units_per_EM;
}

std::vector<FontChoice> ChooseSystemFonts(const std::string& family, bool bold, bool italic,
                                          const std::u32string& characters)
{
    // A configuration of our own, loaded once per process, used under one lock and given back
    // at exit (fontconfig's default one is never freed).
    struct Configuration {
        FcConfig* config = FcInitLoadConfigAndFonts();
        ~Configuration()
        {
            if (config) FcConfigDestroy(config);
        }
    };
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    static Configuration configuration;
    std::vector<FontChoice> choices;
    FcConfig* config = configuration.config;
    if (!config) return choices;
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcCharSet* wanted = FcCharSetCreate();
    bool japanese = false;
    for (char32_t c : characters) {
        FcCharSetAddChar(wanted, c);
        japanese = japanese || IsJapanese(c);
    }
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    if (japanese) {
        FcLangSet* langs = FcLangSetCreate();
        FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddLangSet(pattern, FC_LANG, langs);
        FcLangSetDestroy(langs);
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    if (sorted) {
        for (int i = 0; i < sorted->nfont; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            FcCharSet* has = nullptr;
            FcBool scalable = FcFalse;
            if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
            if (FcPatternGetBool(sorted->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
            if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch) continue;
            if (FcCharSetIntersectCount(has, wanted) == 0) continue;
            choices.push_back({reinterpret_cast<const char*>(file), index});
        }
        FcFontSetDestroy(sorted);
    }
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return choices;
}
