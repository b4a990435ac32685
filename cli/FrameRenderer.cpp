#include "cli/FrameRenderer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/MovieLoading.h"
#include "platform/ByteBlock.h"
#include "platform/Messages.h"
#include "platform/PrivateFolder.h"
#include "swf/format/BitCodec.h"

namespace fs = std::filesystem;

bool ReadMovieStage(const std::string& path, MovieStage& stage, std::string& why)
{
    // The loading's own messages are not ours to show here: the reason comes back in `why`.
    RecordingMessages quiet;
    ScopedMessages scope(quiet);
    LoadedMovie loaded;
    ByteBlock movie;
    if (!ReadMovie(path, movie, loaded)) {
        why = loaded.failure;
        return false;
    }
    SwfRect rect;
    const int32_t rectBytes = movie.size() > 8 ? ReadRect(movie.data() + 8, static_cast<uint32_t>(movie.size() - 8), rect) : -1;
    if (rectBytes < 0 || movie.size() < 8u + static_cast<size_t>(rectBytes) + 4u) {
        why = path + ": the movie's header is cut short";
        return false;
    }
    const uint8_t* counts = movie.data() + 8 + rectBytes;
    stage.version = movie[3];
    // Twips to pixels; a stage drawn from a negative origin is as wide as its extent.
    stage.width = static_cast<int32_t>(std::lround((static_cast<double>(rect.xmax) - rect.xmin) / 20.0));
    stage.height = static_cast<int32_t>(std::lround((static_cast<double>(rect.ymax) - rect.ymin) / 20.0));
    stage.frameCount = counts[2] | (counts[3] << 8);
    if (stage.width <= 0 || stage.height <= 0) {
        why = path + ": the movie's stage has no size (" + std::to_string(stage.width) + " x " +
              std::to_string(stage.height) + " pixels)";
        return false;
    }
    return true;
}

namespace {

std::string ProgramFolder()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

bool IsProgram(const fs::path& path)
{
    return ::access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path);
}

// Closes a descriptor once.
void CloseFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool IsLzmaMovie(const std::string& path)
{
    char signature[3] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const size_t n = std::fread(signature, 1, 3, f);
    std::fclose(f);
    return n == 3 && std::memcmp(signature, "ZWS", 3) == 0;
}

bool WriteWhole(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

}  // namespace

std::string FindRenderProgram()
{
    if (const char* named = std::getenv("QUORVANT_RENDER"); named && *named) return IsProgram(named) ? named : "";
    const std::string folder = ProgramFolder();
    if (folder.empty()) return {};
    for (const fs::path& candidate : {fs::path(folder) / "quorvant-render", fs::path(folder) / "app" / "quorvant-render"}) {
        if (IsProgram(candidate)) return candidate.string();
    }
    return {};
}

RenderOutcome RenderFrames(const RenderJob& job, const std::function<void(int32_t frame)>& progress)
{
    RenderOutcome outcome;
    const std::string program = FindRenderProgram();
    if (program.empty()) {
        outcome.failure = "the player program quorvant-render was not found beside quorvant-cli (it is built with the "
                          "editor; this build has none)";
        return outcome;
    }

    // The player stops an LZMA movie at a frame only once it is uncompressed: such a movie is
    // handed over as the FWS movie it holds, from a folder of ours.
    PrivateFolder plain;
    std::string movie = job.movie;
    if (IsLzmaMovie(job.movie)) {
        RecordingMessages quiet;
        ScopedMessages scope(quiet);
        LoadedMovie loaded;
        ByteBlock bytes;
        if (!ReadMovie(job.movie, bytes, loaded)) {
            outcome.failure = loaded.failure;
            return outcome;
        }
        if (!plain.Create() || !WriteWhole(plain.File("movie.swf"), bytes.data(), bytes.size())) {
            outcome.failure = "cannot write a working copy of " + job.movie;
            return outcome;
        }
        movie = plain.File("movie.swf");
    }

    std::vector<std::string> args = {program, movie, "--width", std::to_string(job.width), "--height",
                                     std::to_string(job.height), "--background", job.transparent ? "transparent" : "keep"};
    for (const auto& [frame, path] : job.frames) args.push_back(std::to_string(frame) + "=" + path);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        CloseFd(out[0]);
        CloseFd(out[1]);
        outcome.failure = std::string("cannot start the player: ") + std::strerror(errno);
        return outcome;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        outcome.failure = std::string("cannot start the player: ") + std::strerror(errno);
        for (int* fd : {&out[0], &out[1], &err[0], &err[1]}) CloseFd(*fd);
        return outcome;
    }
    if (child == 0) {
        // The player and every process it starts form one group, which ends with us.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
        // Rendering needs no display: the offscreen platform, whatever the session has.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The page's console comes to stderr, where a panic of the player says why it failed.
        ::setenv("QUORVANT_PLAYER_LOG", "1", 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::setpgid(child, child);  // also here, so that the group exists before we may signal it
    CloseFd(out[1]);
    CloseFd(err[1]);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(job.timeoutSeconds);
    std::string outText;
    std::string errText;
    bool timedOut = false;
    while (out[0] >= 0 || err[0] >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                CloseFd(i == 0 ? out[0] : err[0]);
                continue;
            }
            std::string& text = i == 0 ? outText : errText;
            text.append(buffer, static_cast<size_t>(n));
            if (i == 0) {
                // One line "frame N" for each frame written.
                size_t eol;
                while ((eol = outText.find('\n')) != std::string::npos) {
                    const std::string line = outText.substr(0, eol);
                    outText.erase(0, eol + 1);
                    if (line.rfind("frame ", 0) == 0) {
                        const int32_t frame = std::atoi(line.c_str() + 6);
                        outcome.written.push_back(frame);
                        if (progress) progress(frame);
                    }
                }
            } else if (errText.size() > 65536) {
                errText.erase(0, errText.size() - 65536);
            }
        }
    }
    CloseFd(out[0]);
    CloseFd(err[0]);

    int status = 0;
    if (timedOut) {
        ::kill(-child, SIGKILL);
        ::waitpid(child, &status, 0);
    } else {
        // The pipes closed: the player has ended, or is about to.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Whatever the player started and left goes with its group.
    ::kill(-child, SIGKILL);

    if (timedOut) {
        outcome.failure = job.movie + ": the player did not finish within " + std::to_string(job.timeoutSeconds) +
                          " s (--timeout) and was stopped";
    } else if (WIFSIGNALED(status)) {
        outcome.failure = job.movie + ": the player ended on signal " + std::to_string(WTERMSIG(status)) +
                          " (" + strsignal(WTERMSIG(status)) + ")";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The player's own lines say why; the engine's chatter around them does not.
        std::string why;
        std::string panic;
        bool afterPanic = false;
        size_t start = 0;
        while (start < errText.size()) {
            size_t eol = errText.find('\n', start);
            if (eol == std::string::npos) eol = errText.size();
            const std::string line = errText.substr(start, eol - start);
            if (line.rfind("quorvant-render: ", 0) == 0) why = line.substr(17);
            // Ruffle's panic: "player: panicked at FILE:LINE:COL:" then the reason on its own line.
            if (afterPanic && panic.empty() && !line.empty()) panic = line;
            afterPanic = line.rfind("player: panicked at ", 0) == 0;
            start = eol + 1;
        }
        if (!why.empty() && !panic.empty()) why += " (Ruffle stopped: " + panic + ")";
        outcome.failure = why.empty() ? job.movie + ": the player failed (exit status " +
                                            std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")"
                                      : why;
    } else if (outcome.written.size() != job.frames.size()) {
        outcome.failure = job.movie + ": the player wrote " + std::to_string(outcome.written.size()) + " of " +
                          std::to_string(job.frames.size()) + " frames";
    } else {
        outcome.ok = true;
    }
    if (!outcome.ok) {
        // A picture not vouched for is not left as if it were one.
        for (const auto& [frame, path] : job.frames) {
            bool done = false;
            for (int32_t w : outcome.written) done = done || w == frame;
            if (!done) {
                std::error_code ec;
                fs::remove(path + ".part", ec);
            }
        }
    }
    return outcome;
}
