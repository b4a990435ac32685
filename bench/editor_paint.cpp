// Repainting the editor window while a large picture waits in the pending pane. The picture
// (a 4000 x 3000 photograph-like JPEG) is decoded when it is chosen; a repaint of the whole
// window (background, buttons, both panes, the sliders) then only copies what was kept and
// should take under 5 ms. BM_ChooseLargePicture times the choice itself (one decode and
// scale) for comparison. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM is set.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSlider>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "app/window/EditorWindow.h"
#include "platform/Messages.h"
#include "support/EditorWindowTestAccess.h"
#include "support/SwfBuilder.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr int PictureWidth = 4000;
constexpr int PictureHeight = 3000;

// Smooth gradients with noise, so that the JPEG data is as dense as a photograph's.
Bytes Picture(int width, int height)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-24, 24);
    Bytes rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int base = (x * (c + 1) * 255 / width + y * (3 - c) * 255 / height) / 2;
                rgb.push_back(static_cast<uint8_t>(std::clamp(base + noise(random), 0, 255)));
            }
    return rgb;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

// A window in a scratch folder of its own, with a one-bitmap movie loaded.
struct Scene {
    Scene()
    {
        folder = fs::temp_directory_path() / ("quorvant-bench-paint-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        setenv("TMPDIR", folder.c_str(), 1);
        fs::current_path(folder);
        WriteFile((folder / "__dummy.swf").string(), SwfBuilder(8).ShowFrame().End().Build());
        const Bytes jpeg = EncodeJpeg(200, 120, Picture(200, 120), 85);
        const Bytes movie = SwfBuilder(8).LongTag(swftag::DefineBitsJpeg2, DefineBitsJpeg2Body(1, jpeg)).ShowFrame().End().Build();
        moviePath = (folder / "movie.swf").string();
        WriteFile(moviePath, movie);
        picturePath = (folder / "large.jpg").string();
        WriteFile(picturePath, EncodeJpeg(PictureWidth, PictureHeight, Picture(PictureWidth, PictureHeight), 90));

        window = std::make_unique<EditorWindow>(nullptr);
        window->LoadMovie(moviePath);
        window->show();
        QApplication::processEvents();
    }
    ~Scene()
    {
        window.reset();
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(folder, ec);
    }
    fs::path folder;
    std::string moviePath;
    std::string picturePath;
    std::unique_ptr<EditorWindow> window;
};

RecordingMessages g_quiet;
Scene* g_scene = nullptr;

void BM_RepaintWithLargePendingPicture(benchmark::State& state)
{
    EditorWindow& window = *g_scene->window;
    window.ReplaceImage(g_scene->picturePath);
    if (State(window).pendingImagePath.empty()) std::abort();
    for (auto _ : state) {
        window.repaint();
    }
}

void BM_RepaintWithoutPendingPicture(benchmark::State& state)
{
    EditorWindow& window = *g_scene->window;
    State(window).pendingImagePath.clear();
    for (auto _ : state) {
        window.repaint();
    }
}

void BM_ChooseLargePicture(benchmark::State& state)
{
    EditorWindow& window = *g_scene->window;
    for (auto _ : state) {
        window.ReplaceImage(g_scene->picturePath);
    }
}

BENCHMARK(BM_RepaintWithLargePendingPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintWithoutPendingPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseLargePicture)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScopedMessages quiet(g_quiet);
    benchmark::Initialize(&argc, argv);
    Scene scene;
    g_scene = &scene;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_scene = nullptr;
    return 0;
}
