#include "cli/FolderBatch.h"

#include "cli/CliMessages.h"
#include "cli/Processors.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

bool EndsWithSwf(const std::string& name)
{
    // A name that is just ".swf" is turned away too, as its stem would be empty.
    if (name.size() <= 4) return false;
    const std::string tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] == 's' || tail[1] == 'S') && (tail[2] == 'w' || tail[2] == 'W') &&
           (tail[3] == 'f' || tail[3] == 'F');
}

using Clock = std::chrono::steady_clock;

// One running job: its process, the two pipes its stdout and stderr go into, and what came
// through them so far.
struct Running {
    // Position in the caller's list of movies; it gives the name for the report and the sort key
    // for the failures.
    size_t index = 0;
    pid_t pid = -1;
    // -1 means this end is closed. The batch loop takes both ends at -1 as the sign that the
    // output is complete.
    int outFd = -1;
    int errFd = -1;
    std::string out;
    std::string err;
    Clock::time_point started;
};

void WriteAll(int fd, const std::string& text)
{
    // write may accept only part of the text, so the loop resumes at the first byte not yet
    // written. An interrupted call is repeated; after another error the rest of the text is
    // dropped.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// Reads what the pipe holds now; closes it at its end.
void Drain(int& fd, std::string& into)
{
    if (fd < 0) return;
    char block[16384];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n > 0) {
            into.append(block, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Start makes the read ends non-blocking, so this means the pipe is empty for now but
        // still has a writer. End of file and other errors fall through to the close, and the
        // caller sees -1 through the reference.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        ::close(fd);
        fd = -1;
        return;
    }
}

class ProgressBar {
public:
    ProgressBar(bool shown, size_t total) : shown_(shown), total_(total) {}
    void Clear()
    {
        if (shown_ && drawn_) WriteAll(STDERR_FILENO, "\r\033[K");
        drawn_ = false;
    }
    void Draw(size_t done, size_t running)
    {
        if (!shown_ || total_ == 0) return;
        constexpr size_t kWidth = 30;
        const size_t filled = done * kWidth / total_;
        std::string line = "\r[";
        line.append(filled, '#');
        line.append(kWidth - filled, '.');
        line += "] " + std::to_string(done) + "/" + std::to_string(total_);
        if (running > 0) line += Fill(Tr(" (%s running)"), running);
        line += "\033[K";
        WriteAll(STDERR_FILENO, line);
        drawn_ = true;
    }

private:
    bool shown_;
    size_t total_;
    bool drawn_ = false;
};

// Starts the job in a child; false when no child could be made.
bool Start(const BatchMovie& movie, const FolderJob& job, bool english, Running& slot)
{
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0) return false;
    if (::pipe(errPipe) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return false;
    }
    // Nothing buffered in the parent may be written twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        return false;
    }
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        // A job whose output is JSON says its lines in English, as the JSON carries them.
        if (english) UseEnglishMessages();
        int status = 1;
        try {
            status = job(movie);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", movie.name.c_str(), e.what());
            status = 1;
        } catch (...) {
            status = 1;
        }
        std::fflush(nullptr);
        ::_exit(status & 0xFF);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::fcntl(outPipe[0], F_SETFL, ::fcntl(outPipe[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(errPipe[0], F_SETFL, ::fcntl(errPipe[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(outPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
    slot.pid = pid;
    slot.outFd = outPipe[0];
    slot.errFd = errPipe[0];
    slot.out.clear();
    slot.err.clear();
    slot.started = Clock::now();
    return true;
}

std::string Outcome(int status, double seconds)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", seconds);
        return Fill(Tr("ok (%s s)"), text);
    }
    if (WIFEXITED(status)) return Fill(Tr("failed (exit %s)"), WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return Fill(Tr("failed (signal %s, %s)"), WTERMSIG(status), strsignal(WTERMSIG(status)));
    return Tr("failed");
}

// The job's stderr with every line naming the movie: "quorvant-cli export: intro.swf: ...",
// after the command's prefix when the line has it.
std::string NamedLines(const std::string& err, const std::string& name, const std::string& prefix)
{
    std::string out;
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(at, end - at);
        if (line.find(name) != std::string::npos) {
            out += line;
        } else if (!prefix.empty() && line.rfind(prefix, 0) == 0) {
            out += prefix + name + ": " + line.substr(prefix.size());
        } else {
            out += name + ": " + line;
        }
        out += "\n";
        at = end + 1;
    }
    return out;
}

// The JSON string of a text (UTF-8 passed through, control characters escaped).
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool MakeOutputFolder(const std::string& folder, std::string& problem)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    if (!ec && fs::is_directory(folder, ec)) return true;
    problem = ec ? Fill(Tr("cannot make the folder %s: %s"), folder, ec.message())
                 : Fill(Tr("cannot make the folder %s"), folder);
    return false;
}

bool ListFolderMovies(const std::string& folder, std::vector<BatchMovie>& movies, std::string& problem)
{
    namespace fs = std::filesystem;
    movies.clear();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        problem = Fill(Tr("%s is not a folder"), folder);
        return false;
    }
    fs::directory_iterator it(folder, ec);
    if (ec) {
        problem = Fill(Tr("cannot read the folder %s: %s"), folder, ec.message());
        return false;
    }
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!EndsWithSwf(name)) continue;
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        BatchMovie movie;
        movie.path = (fs::path(folder) / name).string();
        movie.name = name;
        movie.stem = name.substr(0, name.size() - 4);
        if (movie.stem == "." || movie.stem == "..") {
            movie.refused =
                Fill(Tr("refused: without \".swf\" its name is \"%s\", which would lead out of the folder made for it"),
                     movie.stem);
        }
        movies.push_back(std::move(movie));
    }
    std::sort(movies.begin(), movies.end(), [](const BatchMovie& a, const BatchMovie& b) { return a.name < b.name; });
    return true;
}

void RefuseLeadingOutside(std::vector<BatchMovie>& movies, const std::string& folder, const std::string& suffix,
                          const std::string& what)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return;
    for (BatchMovie& movie : movies) {
        if (!movie.refused.empty()) continue;
        const fs::path target = fs::weakly_canonical(base / (movie.stem + suffix), ec);
        if (ec) continue;
        // Inside: the folder's own path followed by one more part.
        if (target.parent_path() != base) {
            movie.refused = Fill(Tr("refused: %s %s leads out of %s (to %s)"), Tr(what.c_str()),
                                 (fs::path(folder) / (movie.stem + suffix)).string(), folder, target.string());
        }
    }
}

// What RefuseLeadingOutside's callers name, for the catalogue.
[[maybe_unused]] constexpr const char* kLeadingOutsideWhat[] = {N_("the export folder"), N_("the output")};

int BatchJobCount(int requested)
{
    if (requested > 0) return std::min(requested, kMaxBatchJobs);
    return static_cast<int>(std::min<unsigned>(AllowedProcessors(), kMaxBatchJobs));
}

int RunFolderBatch(const std::vector<BatchMovie>& movies, const FolderJob& job, const FolderBatchOptions& options)
{
    // A reader that went away must not end the whole batch.
    ::signal(SIGPIPE, SIG_IGN);
    const size_t total = movies.size();
    const size_t jobs = std::min<size_t>(static_cast<size_t>(BatchJobCount(options.jobs)), std::max<size_t>(total, 1));
    const bool barShown = options.progressBar < 0 ? ::isatty(STDERR_FILENO) != 0 : options.progressBar > 0;
    ProgressBar bar(barShown, total);

    std::vector<Running> running;
    std::vector<size_t> failed;  // indices, listed in the movies' order
    size_t next = 0;
    size_t done = 0;
    const std::string prefix = options.command.empty() ? std::string() : options.command + ": ";

    size_t skipped = 0;

    // `status` is the job's exit status, or -1 when it has none (not run, or ended by a signal).
    auto report = [&](size_t index, const std::string& out, const std::string& err, const std::string& outcome,
                      bool ok, int status = -1) {
        ++done;
        if (!ok) failed.push_back(index);
        bar.Clear();
        if (!out.empty()) {
            WriteAll(STDOUT_FILENO, out);
            if (out.back() != '\n') WriteAll(STDOUT_FILENO, "\n");
        } else if (options.jsonLines && !ok) {
            std::string line = "{\"movie\":" + JsonString(movies[index].path) + ",\"ok\":false,\"exitStatus\":" +
                               (status < 0 ? std::string("null") : std::to_string(status)) + ",\"messages\":[";
            std::string text = err.empty() ? outcome : err;
            size_t at = 0;
            bool first = true;
            while (at < text.size()) {
                size_t end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                line += (first ? "" : ",") + JsonString(text.substr(at, end - at));
                first = false;
                at = end + 1;
            }
            WriteAll(STDOUT_FILENO, line + "]}\n");
        }
        std::string lines = NamedLines(err, movies[index].name, prefix);
        lines += "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + movies[index].name + ": " +
                 outcome + "\n";
        WriteAll(STDERR_FILENO, lines);
    };

    std::fflush(nullptr);
    while (done < total) {
        while (running.size() < jobs && next < total) {
            Running slot;
            slot.index = next;
            const BatchMovie& movie = movies[next];
            const std::string skip = options.skip && movie.refused.empty() ? options.skip(movie) : std::string();
            if (!movie.refused.empty()) {
                report(next, "", "", Fill(Tr("failed (%s)"), movie.refused), false);
            } else if (!skip.empty()) {
                ++skipped;
                report(next, "", "", Fill(Tr("skipped (%s)"), skip), true);
            } else if (Start(movie, job, options.jsonLines, slot)) {
                running.push_back(std::move(slot));
            } else {
                report(next, "", "", Fill(Tr("failed (cannot start a job: %s)"), std::strerror(errno)), false);
            }
            ++next;
        }
        if (running.empty()) continue;
        bar.Draw(done, running.size());

        std::vector<pollfd> fds;
        for (const Running& r : running) {
            if (r.outFd >= 0) fds.push_back({r.outFd, POLLIN, 0});
            if (r.errFd >= 0) fds.push_back({r.errFd, POLLIN, 0});
        }
        if (!fds.empty()) {
            const int ready = ::poll(fds.data(), fds.size(), 200);
            if (ready < 0 && errno != EINTR) break;
        }
        for (Running& r : running) {
            Drain(r.outFd, r.out);
            Drain(r.errFd, r.err);
        }
        // A job has ended once both its pipes are closed; then its status is collected.
        for (size_t i = 0; i < running.size();) {
            Running& r = running[i];
            if (r.outFd >= 0 || r.errFd >= 0) {
                // The child may have left a grandchild holding the pipes: its own end counts.
                int status = 0;
                if (::waitpid(r.pid, &status, WNOHANG) != r.pid) {
                    ++i;
                    continue;
                }
                Drain(r.outFd, r.out);
                Drain(r.errFd, r.err);
                if (r.outFd >= 0) ::close(r.outFd);
                if (r.errFd >= 0) ::close(r.errFd);
                r.outFd = r.errFd = -1;
                const double seconds = std::chrono::duration<double>(Clock::now() - r.started).count();
                report(r.index, r.out, r.err, Outcome(status, seconds), WIFEXITED(status) && WEXITSTATUS(status) == 0,
                       WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            int status = 0;
            pid_t waited;
            do {
                waited = ::waitpid(r.pid, &status, 0);
            } while (waited < 0 && errno == EINTR);
            const double seconds = std::chrono::duration<double>(Clock::now() - r.started).count();
            const bool ok = waited == r.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            report(r.index, r.out, r.err, waited == r.pid ? Outcome(status, seconds) : Tr("failed (lost)"), ok,
                   waited == r.pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    bar.Clear();

    const size_t ok = total - failed.size() - skipped;
    std::string summary =
        prefix +
        (skipped ? Fill(total == 1 ? Tr("%s movie, %s ok, %s skipped, %s failed") : Tr("%s movies, %s ok, %s skipped, %s failed"),
                        total, ok, skipped, failed.size())
                 : Fill(total == 1 ? Tr("%s movie, %s ok, %s failed") : Tr("%s movies, %s ok, %s failed"), total, ok,
                        failed.size())) +
        "\n";
    if (!failed.empty()) {
        std::sort(failed.begin(), failed.end());
        std::string names;
        for (size_t i = 0; i < failed.size(); ++i) names += (i == 0 ? "" : ", ") + movies[failed[i]].name;
        summary += prefix + Fill(Tr("failed: %s"), names) + "\n";
    }
    WriteAll(STDERR_FILENO, summary);
    return failed.empty() ? 0 : 1;
}

void AddFolderOptions(CLI::App& sub, std::string& inDir, const std::string& inHelp, std::string& outDir,
                      const std::string& outHelp)
{
    sub.add_option("--in-dir", inDir, inHelp);
    sub.add_option("--out-dir", outDir, outHelp);
}

void AddJobsOption(CLI::App& sub, int& jobs, const std::string& help)
{
    sub.add_option("-j,--jobs", jobs, help)->check(CLI::Range(kMinBatchJobs, kMaxBatchJobs));
}
