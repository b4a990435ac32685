// The folder runner: which files of a folder are movies, and a batch of jobs in children
// whose failures, crashes and output are reported movie by movie.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli/FolderBatch.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// The temporary stream is destroyed at the end of the statement, so the file is complete and
// closed on return. The parent folder must exist, as ofstream creates none; an existing file is
// replaced.
void Touch(const fs::path& path, const std::string& text = "x")
{
    std::ofstream(path) << text;
}

// A file that can't be opened gives an empty string, just as an empty file does.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the batch with stdout and stderr sent into files; gives its status.
struct Captured {
    int status = -1;
    std::string out;
    std::string err;
};

Captured RunCaptured(const std::vector<BatchMovie>& movies, const FolderJob& job, int jobs, const TempDir& dir,
                     const std::function<void(FolderBatchOptions&)>& adjust = {})
{
    std::fflush(nullptr);
    const std::string outPath = dir.File("batch.out");
    const std::string errPath = dir.File("batch.err");
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    ::close(outFd);
    ::close(errFd);
    FolderBatchOptions options;
    options.jobs = jobs;
    options.command = "quorvant-cli export";
    options.progressBar = 0;
    if (adjust) adjust(options);
    Captured result;
    result.status = RunFolderBatch(movies, job, options);
    std::fflush(nullptr);
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    return result;
}

// Builds a list with no files behind it, which is enough for jobs that use only name and stem. The
// stem is the name less its last four characters: "crash.swf" has nine, so five remain, "crash".
// Names need an ending of exactly that length.
std::vector<BatchMovie> Movies(const std::vector<std::string>& names)
{
    std::vector<BatchMovie> movies;
    for (const std::string& name : names) movies.push_back({"/nowhere/" + name, name, name.substr(0, name.size() - 4)});
    return movies;
}

TEST(FolderMovies, RegularSwfFilesDirectlyInTheFolderSortedByName)
{
    TempDir dir;
    const fs::path movies = dir.Path() / "movies";
    fs::create_directories(movies / "sub.swf");         // a folder with the ending
    fs::create_directories(movies / "inner");
    Touch(movies / "inner" / "deep.swf");               // not directly in the folder
    Touch(movies / "b.swf");
    Touch(movies / "A.SWF");
    Touch(movies / "c.Swf");
    Touch(movies / "notes.txt");
    Touch(movies / "swf");                              // the ending alone is no movie name
    Touch(movies / ".swf");
    Touch(movies / "movie.swf.bak");
    // A link is judged by its target: this one leads to a regular file and is expected in the
    // list, while the dangling one below is not.
    fs::create_symlink(movies / "b.swf", movies / "linked.swf");
    fs::create_symlink(movies / "missing", movies / "dangling.swf");
    ::mkfifo((movies / "pipe.swf").c_str(), 0600);

    std::vector<BatchMovie> found;
    std::string problem;
    ASSERT_TRUE(ListFolderMovies(movies.string(), found, problem)) << problem;
    std::vector<std::string> names;
    for (const BatchMovie& m : found) names.push_back(m.name);
    // Byte order: upper case before lower case.
    EXPECT_EQ(names, (std::vector<std::string>{"A.SWF", "b.swf", "c.Swf", "linked.swf"}));
    // Stops the test here on a wrong count, as the indexing below would run past the end.
    ASSERT_EQ(found.size(), 4u);
    // The ending is cut off whatever its case, so "A.SWF" gives "A".
    EXPECT_EQ(found[0].stem, "A");
    EXPECT_EQ(found[2].stem, "c");
    EXPECT_EQ(found[1].path, (movies / "b.swf").string());
}

TEST(FolderMovies, AMissingFolderOrAFileIsRefused)
{
    TempDir dir;
    Touch(dir.Path() / "file.swf");
    // One path doesn't exist and the other is a regular file; the message must name the path in
    // both cases.
    for (const std::string& path : {dir.File("absent"), dir.File("file.swf")}) {
        std::vector<BatchMovie> found;
        std::string problem;
        EXPECT_FALSE(ListFolderMovies(path, found, problem)) << path;
        EXPECT_NE(problem.find(path), std::string::npos) << problem;
    }
}

TEST(FolderBatch, EveryMovieIsRunFailuresAndCrashesAreReportedAndTheOthersGoOn)
{
    TempDir dir;
    const std::vector<BatchMovie> movies = Movies({"a.swf", "bad.swf", "c.swf", "crash.swf", "e.swf"});
    // Jobs run in child processes, whose changes to variables never reach the test, so each job
    // leaves a file here as proof that it ran.
    const std::string marks = dir.File("marks");
    fs::create_directories(marks);
    const FolderJob job = [&](const BatchMovie& movie) {
        Touch(fs::path(marks) / movie.stem);
        std::printf("out of %s\n", movie.name.c_str());
        std::fprintf(stderr, "message of %s\n", movie.name.c_str());
        if (movie.stem == "bad") return 3;
        // SIGKILL can't be caught or ignored, so the child ends here without reaching the return
        // or flushing stdout.
        if (movie.stem == "crash") ::raise(SIGKILL);
        return 0;
    };
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        // Marks left by the pass with one job would otherwise satisfy the exists checks of the
        // pass with three.
        fs::remove_all(marks);
        fs::create_directories(marks);
        const Captured run = RunCaptured(movies, job, jobs, dir);
        // The batch gives 1 when jobs fail; the exit code 3 of the single job appears only in its
        // progress line.
        EXPECT_EQ(run.status, 1);
        for (const BatchMovie& m : movies) {
            EXPECT_TRUE(fs::exists(fs::path(marks) / m.stem)) << m.name;
            // A killed job's buffered output is lost with it; stderr is unbuffered.
            if (m.stem != "crash") {
                EXPECT_NE(run.out.find("out of " + m.name + "\n"), std::string::npos) << run.out;
            }
            // The job's own lines come before its progress line.
            const size_t message = run.err.find("message of " + m.name + "\n");
            // Leaves out the counter before the bracket, since with three jobs the finishing
            // order, and so each movie's number, can vary.
            const size_t line = run.err.find("] " + m.name + ": ");
            // npos is the largest size_t, so comparing the positions means something only once
            // both were found.
            ASSERT_NE(message, std::string::npos) << run.err;
            ASSERT_NE(line, std::string::npos) << run.err;
            EXPECT_LT(message, line);
        }
        EXPECT_NE(run.err.find("] a.swf: ok ("), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("] bad.swf: failed (exit 3)"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("] crash.swf: failed (signal 9"), std::string::npos) << run.err;
        for (int k = 1; k <= 5; ++k) {
            EXPECT_NE(run.err.find("[" + std::to_string(k) + "/5] "), std::string::npos) << run.err;
        }
        EXPECT_NE(run.err.find("quorvant-cli export: 5 movies, 3 ok, 2 failed\n"), std::string::npos) << run.err;
        // The failed movies are expected in list order with one job and with three, whichever
        // ended first.
        EXPECT_NE(run.err.find("quorvant-cli export: failed: bad.swf, crash.swf\n"), std::string::npos) << run.err;
    }
}

TEST(FolderBatch, AllSucceedingGivesZeroAndAnEmptyListToo)
{
    TempDir dir;
    const FolderJob job = [](const BatchMovie&) { return 0; };
    Captured run = RunCaptured(Movies({"one.swf"}), job, 0, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("[1/1] one.swf: ok ("), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quorvant-cli export: 1 movie, 1 ok, 0 failed\n"), std::string::npos) << run.err;
    // The colon matters: the summary's "0 failed" doesn't match, so only a line listing failed
    // movies would.
    EXPECT_EQ(run.err.find("failed:"), std::string::npos) << run.err;

    // An empty list is a success and still prints its summary line.
    run = RunCaptured({}, job, 2, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("quorvant-cli export: 0 movies, 0 ok, 0 failed\n"), std::string::npos) << run.err;
}

// With -j 3 three jobs run at once: each waits until all three have started (a batch run
// one after the other would see only its own mark and give up).
TEST(FolderBatch, JobsRunSideBySide)
{
    TempDir dir;
    const std::string marks = dir.File("marks");
    fs::create_directories(marks);
    const FolderJob job = [&](const BatchMovie& movie) {
        Touch(fs::path(marks) / movie.stem);
        // A thousand rounds of 10 ms give the other jobs at least ten seconds to start before this
        // one fails.
        for (int i = 0; i < 1000; ++i) {
            int count = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(marks)) ++count;
            if (count == 3) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 1;
    };
    const Captured run = RunCaptured(Movies({"a.swf", "b.swf", "c.swf"}), job, 3, dir);
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(FolderMovies, NamesThatAreDotsWithoutTheEndingAreRefused)
{
    TempDir dir;
    const fs::path movies = dir.Path() / "movies";
    fs::create_directories(movies);
    for (const char* name : {"..swf", "...swf", "....swf", ".a.swf", "a..swf"}) Touch(movies / name);
    std::vector<BatchMovie> found;
    std::string problem;
    ASSERT_TRUE(ListFolderMovies(movies.string(), found, problem)) << problem;
    std::vector<std::pair<std::string, bool>> refused;
    for (const BatchMovie& m : found) refused.emplace_back(m.stem, !m.refused.empty());
    // "." and ".." name no folder of their own; "..." and the others are names like any. In
    // byte order of the names, "....swf" comes first ('.' before 's').
    EXPECT_EQ(refused, (std::vector<std::pair<std::string, bool>>{
                           {"...", false}, {"..", true}, {".", true}, {".a", false}, {"a.", false}}));
}

TEST(FolderBatch, RefusedAndSkippedMoviesAreNotRunAndCountedApart)
{
    TempDir dir;
    std::vector<BatchMovie> movies = Movies({"a.swf", "b.swf", "c.swf", "d.swf"});
    movies[1].refused = "refused: no";
    const std::string ran = dir.File("ran");
    fs::create_directories(ran);
    const Captured run = RunCaptured(
        movies,
        [&](const BatchMovie& movie) {
            Touch(fs::path(ran) / movie.name);
            std::fprintf(stderr, "quorvant-cli export: a problem\nplain line\nline of %s\n", movie.name.c_str());
            return movie.name == "d.swf" ? 1 : 0;
        },
        2, dir, [](FolderBatchOptions& options) {
            options.skip = [](const BatchMovie& movie) { return movie.name == "c.swf" ? "done before" : ""; };
        });
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> started;
    for (const auto& entry : fs::directory_iterator(ran)) started.push_back(entry.path().filename().string());
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<std::string>{"a.swf", "d.swf"}));
    EXPECT_NE(run.err.find("] b.swf: failed (refused: no)\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("] c.swf: skipped (done before)\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quorvant-cli export: 4 movies, 1 ok, 1 skipped, 2 failed\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quorvant-cli export: failed: b.swf, d.swf\n"), std::string::npos) << run.err;
    // Every line of a job names its movie once.
    for (const char* name : {"a.swf", "d.swf"}) {
        const std::string n = name;
        EXPECT_NE(run.err.find("quorvant-cli export: " + n + ": a problem\n" + n + ": plain line\nline of " + n + "\n"),
                  std::string::npos)
            << run.err;
    }
}

TEST(FolderBatch, JsonLinesGiveALineForAMovieThatPrintedNone)
{
    TempDir dir;
    std::vector<BatchMovie> movies = Movies({"a.swf", "b\"q.swf", "c.swf", "d.swf"});
    movies[1].refused = "refused: a \"quoted\" reason";
    const Captured run = RunCaptured(
        movies,
        [](const BatchMovie& movie) {
            if (movie.name == "a.swf") std::printf("{\"movie\":\"a\"}\n");
            if (movie.name == "c.swf") ::raise(SIGKILL);
            std::fprintf(stderr, "said\n");
            return movie.name == "d.swf" ? 4 : 0;
        },
        1, dir, [](FolderBatchOptions& options) { options.jsonLines = true; });
    EXPECT_EQ(run.out,
              "{\"movie\":\"a\"}\n"
              "{\"movie\":\"/nowhere/b\\\"q.swf\",\"ok\":false,\"exitStatus\":null,\"messages\":[\"failed (refused: a "
              "\\\"quoted\\\" reason)\"]}\n"
              "{\"movie\":\"/nowhere/c.swf\",\"ok\":false,\"exitStatus\":null,\"messages\":[\"failed (signal 9, Killed)\"]}\n"
              "{\"movie\":\"/nowhere/d.swf\",\"ok\":false,\"exitStatus\":4,\"messages\":[\"said\"]}\n");
}

TEST(FolderBatch, JobCountDefaultsToTheProcessorsAllowed)
{
    EXPECT_EQ(BatchJobCount(4), 4);
    EXPECT_EQ(BatchJobCount(5000), kMaxBatchJobs);
    EXPECT_GE(BatchJobCount(0), 1);
    EXPECT_EQ(BatchJobCount(0), BatchJobCount(-1));
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(BatchJobCount(0), std::min(CPU_COUNT(&allowed), kMaxBatchJobs));
    // Bound to one processor (as taskset does), the default is one job, whatever the machine has.
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int bound = BatchJobCount(0);
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(bound, 1);
}

}  // namespace
