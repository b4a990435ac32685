// Writes the small fixture movies used by the command-line tests and as the fuzzer's seeds,
// and the sample movie of the README, built byte by byte with the tests' movie builder.
//
//   make_fixture_movies OUTPUT_FOLDER
//
// Every movie is written to OUTPUT_FOLDER under the name given below.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/SwfBuilder.h"

using namespace testsupport;
namespace tag = testsupport::swftag;

namespace {

// A colourful picture: red grows to the right, green downwards, blue in the middle.
Bytes Gradient(int width, int height)
{
    // Holds three bytes per pixel, row after row with no padding. Both sides must be at least 2,
    // because the ramps divide by width - 1 and height - 1 so that the last column and row reach
    // exactly 255.
    Bytes rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2;
            const int dy = y - height / 2;
            // Compares squared distances, which avoids a square root. The radius is a quarter of
            // the height in whole pixels: 25 for a 160 x 100 picture, 4 for 24 x 16.
            const bool centre = dx * dx + dy * dy < (height / 4) * (height / 4);
            rgb.push_back(static_cast<uint8_t>(255 * x / (width - 1)));
            rgb.push_back(static_cast<uint8_t>(255 * y / (height - 1)));
            rgb.push_back(centre ? 230 : 40);
        }
    }
    return rgb;
}

// 32-bit lossless pixels (alpha or reserved, red, green, blue) of the same kind of picture.
Bytes Argb(int width, int height, uint8_t alpha)
{
    const Bytes rgb = Gradient(width, height);
    Bytes out;
    // Steps over whole pixels, three bytes in and four out, so 64 x 40 gives 10240 bytes. The same
    // alpha goes to each pixel.
    for (size_t i = 0; i < rgb.size(); i += 3) Append(out, {alpha, rgb[i], rgb[i + 1], rgb[i + 2]});
    return out;
}

// A 20-twips-per-pixel rectangle shape filled with the bitmap, placed at a depth.
void ShowBitmap(SwfBuilder& movie, uint16_t bitmapId, uint16_t shapeId, uint16_t depth, int width, int height,
                int x, int y)
{
    // The shape goes in before the record that places it, and callers add the bitmap before
    // calling here, so each id is defined before it is used. Sizes become twips: 160 x 100 pixels
    // is 3200 x 2000.
    movie.Tag(tag::DefineShape, DefineShapeBody(shapeId, EncodeRect(0, width * 20, 0, height * 20), bitmapId));
    // MATRIX: no scale, no rotation, translation in 16-bit fields (2 + 5 + 2 * 16 = 39 bits).
    const auto tx = static_cast<uint32_t>(x * 20);
    const auto ty = static_cast<uint32_t>(y * 20);
    // Fields are packed from the top bit down: two zero flags, the field width 16 in five bits,
    // then both translations. The masks keep a negative offset from spilling into its neighbours.
    // An offset must fit a signed 16-bit field, so it can't exceed 1638 pixels.
    const uint64_t bits = (uint64_t{0} << 63) | (uint64_t{0} << 62) | (uint64_t{16} << 57) |
                          (uint64_t{tx & 0xFFFF} << 41) | (uint64_t{ty & 0xFFFF} << 25);
    Bytes matrix;
    // Takes the top five bytes, 39 bits used and one zero bit of padding. For x = y = 20 both
    // translations are 400 (0x0190) and the bytes are 20 03 20 03 20.
    for (int i = 0; i < 5; ++i) matrix.push_back(static_cast<uint8_t>(bits >> (56 - 8 * i)));
    // The 0x04 goes with the matrix argument; the placements that pass 0x00 give no matrix and so
    // stay at the origin.
    movie.Tag(tag::PlaceObject2, PlaceObject2Body(0x04, depth, shapeId, matrix));
}

// Ids 1 to 7 and depths 1 to 4 are each used once; keep them distinct when adding something. The
// button draws shape 4, so that shape has to be defined before it.
Bytes SampleMovie()
{
    SwfBuilder movie(8);
    movie.Tag(tag::SetBackgroundColor, {0xFF, 0xFF, 0xFF});
    movie.Tag(tag::DefineBitsJpeg2, DefineBitsJpeg2Body(1, EncodeJpeg(160, 100, Gradient(160, 100), 85)));
    ShowBitmap(movie, 1, 2, 1, 160, 100, 20, 20);
    // The leading byte of each pixel is only reserved in DefineBitsLossless, so the 0 passed to
    // Argb does not make this picture transparent.
    movie.Tag(tag::DefineBitsLossless, LosslessBody(3, 5, 64, 40, Argb(64, 40, 0)));
    ShowBitmap(movie, 3, 4, 2, 64, 40, 200, 20);
    // MP3, 44100 Hz, 16-bit, mono: three seconds of samples (the data holds only SeekSamples).
    movie.Tag(tag::DefineSound, DefineSoundBody(5, 0x2E, 44100 * 3, U16(0)));
    movie.Tag(tag::DefineButton2,
              DefineButton2Body(6, {{0x0008, ActionGetUrl("https://example.com/", "_blank")}},
                                Cat({ButtonRecord(4, 1, 0x0F)})));
    movie.Tag(tag::PlaceObject2, PlaceObject2Body(0x00, 3, 6));
    EditTextField text;
    text.id = 7;
    // In twips: 300 x 30 pixels.
    text.bounds = EncodeRect(0, 6000, 0, 600);
    text.variableName = "greeting";
    text.initialText = "Hello from Quorvant";
    text.extraFlags2 = 0x08;  // border
    movie.Tag(tag::DefineEditText, DefineEditTextBody(text));
    movie.Tag(tag::PlaceObject2, PlaceObject2Body(0x00, 4, 7));
    return movie.ShowFrame().End().Build();
}

Bytes DefineBitsMovie()
{
    Bytes tables;
    Bytes image;
    // Splits one JPEG into its coding tables and its image data. DefineBits carries only the
    // image, so the JpegTables record has to come with it and is written first.
    EncodeJpegAbbreviated(24, 16, Gradient(24, 16), tables, image);
    return SwfBuilder(6)
        .Tag(tag::JpegTables, Cat({StrayMarkerPair(), tables}))
        .Tag(tag::DefineBits, DefineBitsBody(1, image))
        .Tag(tag::DefineShape, DefineShapeBody(2, EncodeRect(0, 480, 0, 320), 1))
        .Tag(tag::PlaceObject2, PlaceObject2Body(0x00, 1, 2))
        .ShowFrame()
        .End()
        .Build();
}

Bytes Jpeg3Movie()
{
    Bytes alpha;
    for (int y = 0; y < 16; ++y) {
        // One alpha byte per pixel in three vertical bands of 8 pixels: transparent, half
        // transparent and opaque. Its 24 x 16 size must match the JPEG below.
        for (int x = 0; x < 24; ++x) alpha.push_back(x < 8 ? 0x00 : x < 16 ? 0x80 : 0xFF);
    }
    return SwfBuilder(8)
        .Tag(tag::DefineBitsJpeg3, DefineBitsJpeg3Body(1, EncodeJpeg(24, 16, Gradient(24, 16)), alpha))
        .ShowFrame()
        .End()
        .Build();
}

Bytes LosslessMovie()
{
    // Colour-mapped 3 x 2 (rows of 4 index bytes), two colours.
    const Bytes rgbTable = {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};
    // The same red and blue with a fourth byte for alpha, as DefineBitsLossless2 expects: red is
    // opaque, blue has 0x80.
    const Bytes rgbaTable = {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80};
    // The fourth byte of each row is padding, not a pixel. The picture reads red, blue, red over
    // blue, red, blue.
    const Bytes indices = {0, 1, 0, 0, 1, 0, 1, 0};
    // 15-bit 2 x 2: red, green / blue, white, high byte first (rows of 4 bytes).
    const Bytes fifteen = {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0x7F, 0xFF};
    // Arguments run id, format, width, height, pixels; the trailing 2 on the colour-mapped ones is
    // the number of table entries and must agree with the tables. Formats 3 and 5 appear under
    // both tags, format 4 only under DefineBitsLossless.
    return SwfBuilder(8)
        .Tag(tag::DefineBitsLossless, LosslessBody(1, 3, 3, 2, Cat({rgbTable, indices}), 2))
        .Tag(tag::DefineBitsLossless2, LosslessBody(2, 3, 3, 2, Cat({rgbaTable, indices}), 2))
        .Tag(tag::DefineBitsLossless, LosslessBody(3, 4, 2, 2, fifteen))
        .Tag(tag::DefineBitsLossless, LosslessBody(4, 5, 8, 4, Argb(8, 4, 0x00)))
        .Tag(tag::DefineBitsLossless2, LosslessBody(5, 5, 8, 4, Argb(8, 4, 0x80)))
        .ShowFrame()
        .End()
        .Build();
}

Bytes SoundMovie()
{
    // Playing time is the sample count divided by the rate. The third sound has 2205 samples
    // beyond 181 seconds, about 0.4 s, so 03:01 holds only when the fraction is dropped.
    return SwfBuilder(8)
        .Tag(tag::DefineSound, DefineSoundBody(1, 0x2A, 22050 * 10))          // MP3 22050 mono, 00:10
        .Tag(tag::DefineSound, DefineSoundBody(2, 0x3F, 44100 * 75))          // WAV(little endian), 01:15
        .Tag(tag::DefineSound, DefineSoundBody(3, 0x02, 5512 * 181 + 2205))   // WAV 5512, 03:01
        .Tag(tag::DefineSound, DefineSoundBody(4, 0x62, 11025))               // Nellymoser
        .ShowFrame()
        .End()
        .Build();
}

Bytes ButtonMovie()
{
    // Button 10 has two action blocks with different conditions. In the first, another action
    // precedes the get-URL, so a reader has to step over it to find the address; the second has an
    // empty target. Button 11 has no action blocks at all.
    return SwfBuilder(8)
        .Tag(tag::DefineButton2,
             DefineButton2Body(10,
                               {{0x0008, Cat({Action(0x07), ActionGetUrl("http://example.com/a", "_blank")})},
                                {0x0004, ActionGetUrl("http://example.com/b", "")}},
                               ButtonRecord(1, 1)))
        .Tag(tag::DefineButton2, DefineButton2Body(11, {}))
        .ShowFrame()
        .End()
        .Build();
}

Bytes EditTextMovie()
{
    EditTextField plain;
    plain.id = 1;
    // Bounds may start below zero: this box runs from -2 to 200 pixels across and from -2 to 30
    // down. The next field's box starts at y = 100 twips instead, giving it a height of 20 pixels.
    plain.bounds = EncodeRect(-40, 4000, -40, 600);
    plain.variableName = "a";
    EditTextField full;
    full.id = 2;
    full.bounds = EncodeRect(0, 2000, 100, 500);
    full.fontId = 9;
    full.fontHeight = 240;
    full.textColor = 0x000000FF;
    full.maxLength = 20;
    full.layout = true;
    full.variableName = "b";
    full.initialText = "abc";
    EditTextField byClass;
    byClass.id = 3;
    // Names the font by class instead of by id as the field above does. Font classes need version
    // 9, hence the version of this movie.
    byClass.fontClass = "MyFont";
    byClass.fontHeight = 300;
    byClass.initialText = "xyz";
    return SwfBuilder(9)
        .Tag(tag::DefineEditText, DefineEditTextBody(plain))
        .Tag(tag::DefineEditText, DefineEditTextBody(full))
        .Tag(tag::DefineEditText, DefineEditTextBody(byClass))
        .ShowFrame()
        .End()
        .Build();
}

Bytes WarningsMovie()
{
    // The bodies are stubs. Those of the buttons, text and shapes begin with a little-endian id, 1
    // to 5 in file order, while the sound stream blocks have none. Repeated types are partly kept
    // apart, so a reader meets them both adjacent and scattered.
    return SwfBuilder(8)
        .Tag(tag::DefineButton, {0x01, 0x00, 0x00, 0x00})
        .Tag(tag::SoundStreamBlock, {0x00, 0x00})
        .Tag(tag::DefineText, {0x02, 0x00})
        .Tag(tag::SoundStreamBlock, {0x00, 0x00})
        .Tag(tag::DefineShape2, {0x03, 0x00})
        .Tag(tag::DefineShape2, {0x04, 0x00})
        .Tag(tag::DefineButton, {0x05, 0x00, 0x00, 0x00})
        .ShowFrame()
        .End()
        .Build();
}

// Version 5: strings in CP932. "テスト" is 83 65 83 58 83 67 there.
Bytes Cp932Movie()
{
    // Written as escapes so the bytes don't depend on the encoding of this source. A hex escape
    // swallows every hex digit after it, so a letter from a to f can't directly follow one.
    const std::string test = "\x83\x65\x83\x58\x83\x67";
    EditTextField text;
    text.id = 2;
    text.variableName = "t";
    text.initialText = test;
    // The same six bytes go into a URL and into a field's text, so both kinds of string need
    // decoding.
    return SwfBuilder(5)
        .Tag(tag::DefineButton2, DefineButton2Body(1, {{0x0008, ActionGetUrl("http://example.jp/" + test, "_self")}}))
        .Tag(tag::DefineEditText, DefineEditTextBody(text))
        .ShowFrame()
        .End()
        .Build();
}

// Version 8: strings in UTF-8, and one byte that is not UTF-8.
Bytes Utf8Movie()
{
    EditTextField text;
    text.id = 2;
    text.variableName = "t";
    // Nine bytes form three characters of three bytes each; after the space comes 0xFF, which
    // never occurs in valid UTF-8.
    text.initialText = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 \xFF";
    return SwfBuilder(8).Tag(tag::DefineEditText, DefineEditTextBody(text)).ShowFrame().End().Build();
}

Bytes CompressedMovie()
{
    // The CWS signature marks a movie whose contents after the first 8 bytes are zlib-compressed.
    return SwfBuilder(8, "CWS").Tag(tag::DefineSound, DefineSoundBody(1, 0x2A, 100)).End().Build();
}

// A bitmap and a sound, then a record whose declared length runs past the end of the file.
Bytes TruncatedMovie()
{
    // The broken record must stay last: its declared 1000 bytes would take in whatever followed.
    // That is why neither ShowFrame nor End is added.
    return SwfBuilder(8)
        .Tag(tag::DefineBitsLossless, LosslessBody(1, 5, 2, 2, Argb(2, 2, 0)))
        .Tag(tag::DefineSound, DefineSoundBody(2, 0x2A, 100))
        .Raw(TagRecordDeclaring(tag::DefineSound, 1000, DefineSoundBody(3, 0x2A, 100)))
        .Build();
}

// Fonts of each kind with the texts drawn in them: a DefineFont with its DefineFontInfo, a
// DefineFont2 of wide codes with layout and kerning, a DefineFont3 with align zones and a name,
// a device font; a field of each embedded font and static texts in DefineText and DefineText2.
Bytes FontsMovie()
{
    const Bytes square = SquareGlyphShape(0, -400, 400);
    Font2Fixture wide;
    wide.id = 2;
    wide.flags = 0x80 | 0x04;
    wide.name = "Wide";
    wide.glyphs = {{'A', square, 500, EncodeRect(0, 400, -400, 0)},
                   {'V', square, 520, EncodeRect(0, 400, -400, 0)},
                   {0x65E5, square, 1024, EncodeRect(0, 400, -400, 0)}};
    wide.ascent = 900;
    wide.descent = 200;
    wide.leading = 50;
    wide.kerning = {{'A', 'V', -60}};
    Font2Fixture three;
    three.id = 3;
    three.flags = 0x80 | 0x04;
    three.name = "Three";
    three.glyphs = {{'a', SquareGlyphShape(0, -8000, 8000), 10000, EncodeRect(0, 8000, -8000, 0)},
                    {'b', SquareGlyphShape(0, -8000, 8000), 10000, EncodeRect(0, 8000, -8000, 0)}};
    three.ascent = 18000;
    three.descent = 4000;
    const Bytes zone = AlignZoneRecord(0, 0x3C00, 0, 0x3C00, 3);
    TextRecordFixture first;
    first.fontId = 2;
    first.height = 240;
    first.rgba = 0x102030FF;
    first.x = 20;
    first.y = 200;
    first.glyphs = {{0, 480}, {1, 500}, {2, 960}};
    TextRecordFixture second;
    second.y = 480;
    second.glyphs = {{1, 500}};
    TextRecordFixture oldStyle;
    oldStyle.fontId = 1;
    oldStyle.height = 200;
    oldStyle.rgba = 0xFF0000FF;
    oldStyle.x = 0;
    oldStyle.y = 200;
    oldStyle.glyphs = {{0, 300}, {1, 300}};
    return SwfBuilder(8)
        .Tag(tag::DefineFont, DefineFontBody(1, {square, SquareGlyphShape(0, -300, 300)}))
        .Tag(tag::DefineFontInfo, DefineFontInfoBody(tag::DefineFontInfo, 1, "Old", 0x00, {'x', 'y'}))
        .Tag(tag::DefineFont2, DefineFont2Body(wide))
        .Tag(tag::DefineFont3, DefineFont2Body(three))
        .Tag(tag::DefineFontAlignZones, DefineFontAlignZonesBody(3, 0x40, {zone, zone}))
        .Tag(tag::DefineFontName, DefineFontNameBody(3, "Three", "(c) nobody"))
        .Raw(DefineDeviceFontRecord(4, "_sans"))
        .Raw(DefineEditTextRecord(5, EncodeRect(0, 2000, 0, 400), 2, 240, 0x000000FF, "a", "AV"))
        .Raw(DefineEditTextRecord(6, EncodeRect(0, 2000, 0, 400), 3, 240, 0x000000FF, "b", "ab"))
        .Raw(DefineEditTextRecord(7, EncodeRect(0, 2000, 0, 400), 4, 240, 0x000000FF, "c", "device"))
        .Tag(tag::DefineText2, DefineTextBody(tag::DefineText2, 8, EncodeRect(0, 2000, 0, 600), {first, second}))
        .Tag(tag::DefineText, DefineTextBody(tag::DefineText, 9, EncodeRect(0, 600, 0, 300), {oldStyle}))
        .ShowFrame()
        .End()
        .Build();
}

bool Write(const std::filesystem::path& path, const Bytes& bytes)
{
    // Binary mode matters where text mode would expand each 0x0A byte into two and corrupt the
    // movie.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fixture_movies OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::vector<std::pair<const char*, Bytes>> movies = {
        {"sample.swf", SampleMovie()},     {"definebits.swf", DefineBitsMovie()},
        {"jpeg3.swf", Jpeg3Movie()},       {"lossless.swf", LosslessMovie()},
        {"sounds.swf", SoundMovie()},      {"buttons.swf", ButtonMovie()},
        {"edittexts.swf", EditTextMovie()}, {"warnings.swf", WarningsMovie()},
        {"cp932.swf", Cp932Movie()},       {"utf8.swf", Utf8Movie()},
        {"compressed.swf", CompressedMovie()}, {"truncated.swf", TruncatedMovie()},
        {"fonts.swf", FontsMovie()},
    };
    for (const auto& [name, bytes] : movies) {
        if (!Write(folder / name, bytes)) {
            std::fprintf(stderr, "make_fixture_movies: cannot write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    return 0;
}
