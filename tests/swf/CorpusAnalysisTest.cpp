// Every real movie of the shared corpus is analysed: the walk must stay inside the data
// (run under the sanitizers in CI), show only the program's own messages, and give
// previews of the sizes it lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "support/PreviewProbe.h"

using namespace testsupport;

namespace {

std::vector<std::filesystem::path> CorpusMovies()
{
    std::vector<std::filesystem::path> movies;
    const std::filesystem::path dir = CorpusDir("movies");
    if (dir.empty()) return movies;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
        if (item.path().extension() == ".swf") movies.push_back(item.path());
    }
    std::sort(movies.begin(), movies.end());
    return movies;
}

// A listed string is bytes of the movie as they stand in it: no 0 byte inside, and followed
// there by the 0 byte that ends it, unless the bound cut it short.
void ExpectStringOfTheMovie(const SwfDocument& document, const std::string& text, size_t bound,
                            const std::string& what)
{
    EXPECT_LE(text.size(), bound) << what;
    EXPECT_EQ(text.find('\0'), std::string::npos) << what;
    const std::string stored = text.size() < bound ? text + '\0' : text;
    const uint8_t* end = document.Data() + document.Size();
    EXPECT_NE(std::search(document.Data(), end, stored.begin(), stored.end(),
                          [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }),
              end)
        << what << " is not in the movie: " << text;
}

TEST(CorpusAnalysisTest, EveryMovieIsAnalysedWithinItsBytes)
{
    const auto movies = CorpusMovies();
    if (movies.empty()) GTEST_SKIP() << "the shared corpus of movies is not here";

    const std::set<std::string> known = {
        "古い形式のボタンには対応していません。",
        "埋め込みフォントで作成されたテキストは置き換えられません。\nデバイスフォントを使用して下さい。",
        "ストリーミングサウンドは置き換えられません。",
        "DefineShape2が含まれています。\n異なる画像サイズへの変換は正しく行われません。",
        "ZLIBの展開に失敗しました。",
        "展開バッファ書き込みエラー",
    };
    int images = 0, previews = 0, sounds = 0, urls = 0, texts = 0;
    for (const auto& path : movies) {
        SCOPED_TRACE(path.filename().string());
        RecordingMessages messages;
        ScopedMessages scope(messages);
        SwfDocument document(path.string());
        ASSERT_GT(document.Size(), 0u);
        for (const Message& m : messages.All()) {
            EXPECT_EQ(m.kind, MessageKind::Plain);
            EXPECT_TRUE(known.count(m.text)) << m.text;
        }
        for (const auto& entry : document.images) {
            ++images;
            if (entry->preview == 0) {
                std::printf("%s: bitmap %d (tag %d, kind %d, %d x %d) has no preview\n", path.filename().c_str(),
                            entry->id, entry->tagCode, entry->kind, entry->width, entry->height);
                continue;
            }
            ++previews;
            // The picture decoded or built is the size the tag declares.
            const BitmapInfoHeader header = HeaderOf(entry->preview);
            EXPECT_EQ(header.width, entry->width) << "bitmap " << entry->id;
            EXPECT_EQ(header.height, entry->height) << "bitmap " << entry->id;
        }
        for (const auto& sound : document.sounds) EXPECT_NE(sound->rate, 0) << "sound " << sound->id;
        for (const auto& url : document.urls) {
            ExpectStringOfTheMovie(document, url->url, kMaxUrlBytes, "URL of button " + std::to_string(url->buttonId));
            ExpectStringOfTheMovie(document, url->target, kMaxTargetBytes,
                                   "target of button " + std::to_string(url->buttonId));
        }
        for (const auto& text : document.editTexts) {
            ExpectStringOfTheMovie(document, text->initialText, kMaxTextBytes, "text " + std::to_string(text->id));
        }
        sounds += document.sounds.Count();
        urls += document.urls.Count();
        texts += document.editTexts.Count();
    }
    // The corpus holds bitmaps, sounds and edit texts (its buttons have no get-URL actions).
    EXPECT_GT(images, 0);
    EXPECT_GT(previews, 0);
    EXPECT_GT(sounds, 0);
    EXPECT_GT(texts, 0);
    std::printf("corpus: %zu movies, %d bitmaps (%d previews), %d sounds, %d URLs, %d edit texts\n", movies.size(),
                images, previews, sounds, urls, texts);
}

}  // namespace
