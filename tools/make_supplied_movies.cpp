// Writes the movies supplied with the editor, byte by byte:
//   __dummy.swf  the placeholder the player shows between two loads: a blank white stage;
//   sample.swf   the bundled sample: a JPEG and two lossless bitmaps shown through shapes,
//                an event sound (MP3), a button with a get-URL action and an edit text in a
//                device font, on two frames that look different.
// Usage: make_supplied_movies OUTPUT_FOLDER
// The build writes both beside the program; samples/sample.swf is a copy of the sample.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/SwfBuilder.h"

namespace ts = testsupport;

namespace {

constexpr int StageWidth = 240;
constexpr int StageHeight = 320;
constexpr uint8_t MovieVersion = 6;

// The photo: an orange-to-yellow evening sky with a red sun and a dark hill line.
ts::Bytes SunsetPixels(int w, int h)
{
    ts::Bytes rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double t = static_cast<double>(y) / (h - 1);
            int r = 250, g = static_cast<int>(120 + 100 * t), b = static_cast<int>(30 + 40 * t);
            double dx = x - w * 0.72, dy = y - h * 0.40;
            if (dx * dx + dy * dy < 16.0 * 16.0) r = 210, g = 40, b = 30;
            if (y > h - 14 - static_cast<int>(6 * std::sin(x / 17.0))) r = 70, g = 50, b = 40;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(b);
        }
    }
    return rgb;
}

// Format 5 pixels (A, R, G, B; rows need no padding): a green and white checkerboard.
ts::Bytes CheckerPixels(int w, int h)
{
    ts::Bytes argb;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool dark = ((x / 10) + (y / 10)) % 2 == 0;
            argb.insert(argb.end(), {0xFF, static_cast<uint8_t>(dark ? 40 : 255), static_cast<uint8_t>(dark ? 160 : 255),
                                     static_cast<uint8_t>(dark ? 60 : 255)});
        }
    }
    return argb;
}

// Format 5 pixels with alpha, premultiplied as DefineBitsLossless2 stores them: a blue disc
// on a transparent ground.
ts::Bytes DiscPixels(int w, int h)
{
    ts::Bytes argb;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
            bool inside = dx * dx + dy * dy < (h / 2.0 - 2) * (h / 2.0 - 2);
            if (inside)
                argb.insert(argb.end(), {0xFF, 30, 80, 220});
            else
                argb.insert(argb.end(), {0, 0, 0, 0});
        }
    }
    return argb;
}

ts::Bytes Placeholder()
{
    ts::Bytes records = ts::SetBackgroundColorRecord(255, 255, 255);
    ts::Append(records, ts::ShowFrameRecord());
    ts::Append(records, ts::EndRecord());
    return ts::Movie(MovieVersion, StageWidth, StageHeight, 12 << 8, 1, records);
}

ts::Bytes Sample()
{
    enum : uint16_t {
        Photo = 1, PhotoShape, Checker, CheckerShape, Disc, DiscShape, Chime, ButtonFace, LinkButton,
        SansFont, Greeting, NightShape,
    };
    const int photoW = 200, photoH = 90, tileW = 100, tileH = 80;

    ts::Bytes r = ts::SetBackgroundColorRecord(250, 245, 230);
    // Each bitmap is followed by the shape that shows it.
    ts::Append(r, ts::DefineBitsJpeg2Record(Photo, ts::EncodeJpeg(photoW, photoH, SunsetPixels(photoW, photoH), 90)));
    ts::Append(r, ts::DefineShapeRecord(PhotoShape, photoW, photoH, ts::BitmapFill(Photo)));
    ts::Append(r, ts::DefineBitsLosslessFormat5Record(ts::swftag::DefineBitsLossless, Checker, tileW, tileH,
                                                  ts::Zlib(CheckerPixels(tileW, tileH), 9)));
    ts::Append(r, ts::DefineShapeRecord(CheckerShape, tileW, tileH, ts::BitmapFill(Checker)));
    ts::Append(r, ts::DefineBitsLosslessFormat5Record(ts::swftag::DefineBitsLossless2, Disc, tileW, tileH,
                                                  ts::Zlib(DiscPixels(tileW, tileH), 9)));
    ts::Append(r, ts::DefineShapeRecord(DiscShape, tileW, tileH, ts::BitmapFill(Disc)));

    // Half a second of MP3 (20 frames of 1152 samples at 44100 Hz, single channel):
    // flags 0x2E = MP3 (2 << 4), 44100 Hz (3 << 2), 16-bit (2), mono.
    ts::Bytes frames;
    for (int i = 0; i < 20; ++i) ts::Append(frames, ts::SilentMp3Frame());
    ts::Append(r, ts::DefineSoundMp3Record(Chime, 0x2E, 20 * 1152, frames));

    ts::Append(r, ts::DefineShapeRecord(ButtonFace, 200, 40, ts::SolidFill(150, 30, 40)));
    ts::Append(r, ts::DefineButton2Record(LinkButton, ButtonFace, 1, ts::ActionGetUrl("https://example.com/", "_blank")));
    ts::Append(r, ts::DefineDeviceFontRecord(SansFont, "_sans"));
    ts::Append(r, ts::DefineEditTextRecord(Greeting, ts::PixelRect(0, 0, 200, 40), SansFont, 18 * ts::Twips, 0x202020FF,
                                       "greeting", "Hello, Quorvant!"));
    ts::Append(r, ts::DefineShapeRecord(NightShape, photoW, photoH, ts::SolidFill(20, 30, 90)));

    // Frame 1: everything in place; the movie waits here.
    ts::Append(r, ts::PlaceObject2Record(1, PhotoShape, 20, 10));
    ts::Append(r, ts::PlaceObject2Record(2, CheckerShape, 10, 110));
    ts::Append(r, ts::PlaceObject2Record(3, DiscShape, 130, 110));
    ts::Append(r, ts::PlaceObject2Record(4, LinkButton, 20, 205));
    ts::Append(r, ts::PlaceObject2Record(5, Greeting, 20, 260));
    ts::Append(r, ts::StartSoundRecord(Chime));
    ts::Append(r, ts::DoActionRecord(ts::ActionStop()));
    ts::Append(r, ts::ShowFrameRecord());
    // Frame 2: night falls over the photo.
    ts::Append(r, ts::PlaceObject2Record(6, NightShape, 20, 10));
    ts::Append(r, ts::ShowFrameRecord());
    ts::Append(r, ts::EndRecord());
    return ts::Movie(MovieVersion, StageWidth, StageHeight, 12 << 8, 2, r);
}

bool Write(const std::filesystem::path& path, const ts::Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    std::filesystem::path out(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (!Write(out / "__dummy.swf", Placeholder()) || !Write(out / "sample.swf", Sample())) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
