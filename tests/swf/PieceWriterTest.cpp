// The rebuilt movie held as pieces: runs of the source referred to, bytes written anew, and
// writes over earlier bytes (the length field) wherever they fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <vector>

#include "support/TestSupport.h"
#include "swf/document/PieceWriter.h"
#include "swf/document/SwfDocument.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Joined(const PieceWriter& writer)
{
    Bytes out;
    for (const PieceWriter::Span& span : writer.Spans()) out.insert(out.end(), span.data, span.data + span.size);
    return out;
}

// Runs of the source and new bytes, then writes over both kinds and across their border, a
// seek past the end and a read back; the bytes are worked out by hand.
TEST(PieceWriterTest, WritesOverRunsOfTheSourceAndNewBytesAlike)
{
    Bytes source(200);
    std::iota(source.begin(), source.end(), uint8_t{0});
    PieceWriter writer(source.data(), source.size());
    WriteBytes(&writer, source.data(), 100);        // a run of the source
    writer.PutByte(0xAA);                           // a new byte
    WriteBytes(&writer, source.data() + 150, 50);   // too short to refer to: copied
    WriteBytes(&writer, source.data() + 100, 100);  // a run that does not follow the first
    writer.Seek(4);
    PutU32LE(&writer, 0x11223344);                  // inside the first run
    writer.Seek(98);
    const uint8_t across[4] = {1, 2, 3, 4};
    WriteBytes(&writer, across, 4);                 // the first run's end, the new byte, the copy
    writer.Seek(260);
    writer.PutByte(9);                              // past the end: zeros in between
    EXPECT_EQ(writer.Tell(), 261);
    EXPECT_FALSE(writer.Failed());

    Bytes expected(source.begin(), source.begin() + 100);
    expected.push_back(0xAA);
    expected.insert(expected.end(), source.begin() + 150, source.end());
    expected.insert(expected.end(), source.begin() + 100, source.end());
    const uint8_t length[4] = {0x44, 0x33, 0x22, 0x11};
    std::copy(length, length + 4, expected.begin() + 4);
    std::copy(across, across + 4, expected.begin() + 98);
    expected.resize(260, 0);
    expected.push_back(9);

    ASSERT_EQ(writer.Size(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(Joined(writer), expected);
    Bytes flat;
    writer.Flatten(flat);
    EXPECT_EQ(flat, expected);
    // The source itself is never written.
    EXPECT_EQ(source[4], 4);
    writer.Seek(5);
    EXPECT_EQ(writer.GetByte(), 0x33);
    EXPECT_EQ(writer.GetByte(), 0x22);
    writer.Seek(261);
    EXPECT_EQ(writer.GetByte(), -1);
    // Runs that follow each other in the source make one piece.
    PieceWriter whole(source.data(), source.size());
    WriteBytes(&whole, source.data(), 80);
    WriteBytes(&whole, source.data() + 80, 120);
    ASSERT_EQ(whole.Spans().size(), 1u);
    EXPECT_EQ(whole.Spans()[0].data, source.data());
}

// Every movie of the corpus rebuilt unchanged into pieces gives the bytes of its rebuild into
// memory.
TEST(PieceWriterTest, TheCorpusRebuildsToTheSameBytes)
{
    const fs::path dir = testsupport::CorpusDir("movies");
    if (dir.empty()) GTEST_SKIP() << "the shared corpus of movies is not here";
    int movies = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".swf") continue;
        SCOPED_TRACE(entry.path().filename().string());
        SwfDocument document(entry.path().string());
        StreamPtr memory(CreateMemoryWriter());
        ASSERT_TRUE(document.RebuildInto(memory.get()));
        auto* written = static_cast<MemoryWriter*>(memory.get());
        PieceWriter pieces(document.Data(), document.Size());
        ASSERT_TRUE(document.RebuildInto(&pieces));
        EXPECT_EQ(Joined(pieces), Bytes(written->Data(), written->Data() + written->Size()));
        ++movies;
    }
    EXPECT_GT(movies, 0);
}

}  // namespace
