// The rebuild pass over the shared corpus of real movies: an unchanged rebuild is the movie
// byte for byte but for its length field, and a rebuild replacing everything listed gives a
// movie that analyses again without new messages and lists the new values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/RewriteFixtures.h"
#include "platform/Messages.h"
#include "swf/document/SwfDocument.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;

const std::string kNewUrl = "http://quorvant.example/new";
const std::string kNewText = "Quorvant text";
// Width and height differ, so a rebuild that swapped them would be noticed.
constexpr int kJpegWidth = 24;
constexpr int kJpegHeight = 12;
constexpr int kMp3Frames = 20;

// Gives an empty list when there is no corpus, and the tests then skip instead of failing. The
// order of a directory listing is not defined, so the paths are sorted to make each run visit the
// movies alike.
std::vector<fs::path> CorpusMovies()
{
    std::vector<fs::path> movies;
    const fs::path dir = testsupport::CorpusDir("movies");
    if (dir.empty()) return movies;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".swf") movies.push_back(entry.path());
    }
    std::sort(movies.begin(), movies.end());
    return movies;
}

// Keeps how often each text occurs, so that a message given more often than before counts as new,
// not only one with a new text.
std::map<std::string, int> Counted(const std::vector<std::string>& texts)
{
    std::map<std::string, int> counts;
    for (const std::string& t : texts) ++counts[t];
    return counts;
}

TEST(CorpusRebuild, UnchangedRebuildCopiesEveryMovie)
{
    const auto movies = CorpusMovies();
    if (movies.empty()) GTEST_SKIP() << "the shared corpus of movies is not here";
    testsupport::TempDir dir;
    const std::string out = dir.File("out.swf");
    for (const fs::path& movie : movies) {
        SCOPED_TRACE(movie.filename().string());
        RecordingMessages messages;
        ScopedMessages scope(messages);
        SwfDocument document(movie.string());
        // What the analysis itself reported is not judged here; after this only messages from the
        // rebuild remain.
        messages.Clear();
        ASSERT_TRUE(document.Rebuild(out));
        EXPECT_TRUE(messages.All().empty());
        const Bytes input = testsupport::ReadFileBytes(movie.string());
        Bytes written = testsupport::ReadFileBytes(out);
        // Must hold before the comparison, and before four bytes are copied into written.
        ASSERT_EQ(written.size(), input.size());
        // An uncompressed movie gets its true size written in bytes 4 to 7, where the input may
        // hold another number. That field is checked on its own, then overwritten with the input's
        // so that the rest can be compared. Other movies must match without this allowance.
        if (input.size() >= 8 && input[0] == 'F') {
            EXPECT_EQ(rewritefixtures::FileLengthField(written), written.size());
            std::copy(input.begin() + 4, input.begin() + 8, written.begin() + 4);
        }
        // Compared as one bool, so a failure does not print the bytes of a whole movie.
        EXPECT_TRUE(written == input);
    }
}

TEST(CorpusRebuild, EverythingReplacedAnalysesAgain)
{
    const auto movies = CorpusMovies();
    if (movies.empty()) GTEST_SKIP() << "the shared corpus of movies is not here";
    testsupport::TempDir dir;
    const std::string jpeg = dir.File("new.jpg");
    testsupport::WriteFileBytes(jpeg, testsupport::EncodeJpeg(kJpegWidth, kJpegHeight));
    const std::string mp3 = dir.File("new.mp3");
    testsupport::WriteFileBytes(mp3, rewritefixtures::Mpeg1File(kMp3Frames));
    const std::string out = dir.File("out.swf");

    int replacedMovies = 0;
    for (const fs::path& movie : movies) {
        SCOPED_TRACE(movie.filename().string());
        RecordingMessages messages;
        ScopedMessages scope(messages);
        SwfDocument document(movie.string());
        // Taken before the Clear, as the measure for the messages of the second analysis below.
        const auto ownMessages = Counted(messages.Texts());
        messages.Clear();

        for (const auto& e : document.images) ASSERT_TRUE(document.RegisterImage(e->id, jpeg));
        for (const auto& e : document.sounds) ASSERT_TRUE(document.RegisterSound(e->id, mp3));
        // URLs are registered by the id of their button, while the other three kinds use the
        // entry's own id. Registering changes no file; the output is written by Rebuild.
        for (const auto& e : document.urls) document.RegisterUrl(e->buttonId, kNewUrl);
        for (const auto& e : document.editTexts) document.RegisterText(e->id, kNewText);
        if (document.images.Count() + document.sounds.Count() + document.urls.Count() + document.editTexts.Count() > 0) {
            // Counts only movies that list something. The others still go through the rebuild with
            // nothing to replace.
            ++replacedMovies;
        }
        ASSERT_TRUE(document.Rebuild(out));
        EXPECT_TRUE(messages.All().empty());

        // The recorder was empty after the rebuild, so what it holds from here on comes from this
        // analysis of the new movie.
        SwfDocument again(out);
        // No message that the movie did not give on its own.
        for (const auto& [text, count] : Counted(messages.Texts())) {
            const auto own = ownMessages.find(text);
            // Fewer messages than before are accepted, since a replacement can remove what caused
            // one, but not more of the same text.
            EXPECT_TRUE(own != ownMessages.end() && own->second >= count) << "new message: " << text;
        }
        // Replacing must neither drop nor add entries. For URLs and edit texts the same check also
        // makes it valid to pair both documents by index.
        ASSERT_EQ(again.images.Count(), document.images.Count());
        for (const auto& e : again.images) {
            // Whatever kind the bitmap had before, its replacement is listed as this one, with the
            // size of the new picture.
            EXPECT_EQ(e->kind, ImageKindJpeg2);
            EXPECT_EQ(e->width, kJpegWidth);
            EXPECT_EQ(e->height, kJpegHeight);
        }
        ASSERT_EQ(again.sounds.Count(), document.sounds.Count());
        for (const auto& e : again.sounds) {
            EXPECT_EQ(e->formatName, "MP3");
            EXPECT_EQ(e->rate, 44100);
            // An MPEG-1 Layer III frame holds 1152 samples for each channel, so 20 frames give
            // 23040.
            EXPECT_EQ(e->sampleCount, static_cast<uint32_t>(kMp3Frames * 1152));
            EXPECT_EQ(e->stereo, 1);
        }
        ASSERT_EQ(again.urls.Count(), document.urls.Count());
        for (int32_t i = 0; i < again.urls.Count(); ++i) {
            EXPECT_EQ(again.urls.At(i)->url, kNewUrl);
            // Only the address is replaced; the target that stood beside it must come through
            // unchanged.
            EXPECT_EQ(again.urls.At(i)->target, document.urls.At(i)->target);
        }
        ASSERT_EQ(again.editTexts.Count(), document.editTexts.Count());
        for (int32_t i = 0; i < again.editTexts.Count(); ++i) {
            // A field without HasText keeps having no text.
            const std::string& text = again.editTexts.At(i)->initialText;
            // An empty text passes only if it was empty in the first document too, so a text that
            // was lost in the rebuild still fails.
            EXPECT_TRUE(text == kNewText || (text.empty() && document.editTexts.At(i)->initialText.empty())) << text;
        }
    }
    // Goes into the test report only; no number of movies is required.
    RecordProperty("moviesWithReplacements", replacedMovies);
}

}  // namespace
