#include "cli/KindOptions.h"

#include <array>

namespace {

constexpr std::array<KindOption, kReplacementKindCount> kOptions{{
    {ReplacementKind::Bitmap, "--image", "ID=FILE: a picture for bitmap ID: JPEG, PNG, GIF (its first frame), BMP or WebP"},
    {ReplacementKind::Qr, "--qr",
     "ID=TEXT[,SIZE[,MARGIN]]: a QR Code picture of TEXT for bitmap ID, SIZE pixels square "
     "(default: the bitmap's smaller side) with MARGIN white modules (default 0); write \\, for a comma of "
     "TEXT and \\\\ for a backslash"},
    {ReplacementKind::Sound, "--sound",
     "ID=FILE: a sound for sound ID: MP3, WAV, FLAC, Ogg Vorbis, Opus or another kind libsndfile reads"},
    {ReplacementKind::Url, "--url", "ID=URL: a new URL for the get-URL actions of button ID"},
    {ReplacementKind::Text, "--text", "ID=TEXT: a new initial text for edit text ID (may be empty)"},
}};

// Each entry sits at the index of its kind.
constexpr bool InOrder()
{
    for (size_t i = 0; i < kOptions.size(); ++i) {
        if (KindIndex(kOptions[i].kind) != i) return false;
    }
    return true;
}
static_assert(InOrder());

}  // namespace

const KindOption& OptionOf(ReplacementKind kind)
{
    return kOptions[KindIndex(kind)];
}
