// Running one job per movie of a folder, several at once.
//
// Each job runs in a child process of its own: a movie that makes the program fail, or even
// crash, is reported as failed and the others go on, and the jobs share none of the
// program's state (message sinks, the image library, the analysis' globals). What a job
// prints is collected and shown with its movie's progress line once it ends, so the output
// of jobs running side by side never interleaves.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

struct BatchMovie {
    BatchMovie(std::string path_ = {}, std::string name_ = {}, std::string stem_ = {})
        : path(std::move(path_)), name(std::move(name_)), stem(std::move(stem_))
    {
    }

    std::string path;  // the folder joined with the name
    std::string name;  // the file name, e.g. "intro.swf"
    std::string stem;  // the name without its last ".swf" (any case), e.g. "intro"
    // Why the movie is not run at all (its stem is "." or "..", which would lead out of
    // the folders made for it); empty for a movie that is run. Counted as failed.
    std::string refused;
};

// The movies of a folder: the regular files directly in it whose names end in ".swf" in
// any case, sorted by name (byte order). False with `problem` set when the folder cannot
// be read or is not a folder. Symbolic links count by what they lead to. A movie whose stem
// is "." or ".." (from "..swf" or "...swf") is listed with `refused` set.
bool ListFolderMovies(const std::string& folder, std::vector<BatchMovie>& movies, std::string& problem);

// Whether `name` names a file with no folder in it (nor "." or ".."), as a file made or read
// in each movie's own folder must.
bool IsPlainFileName(const std::string& name);

// Makes the folder the movies are written to, with the folders above it, when it is not
// there. False with `problem` ("cannot make the folder OUT: why") when it cannot be made.
bool MakeOutputFolder(const std::string& folder, std::string& problem);

// The job for one movie: runs in the child, returns the exit status (0 for success). Its
// stdout is passed on to the program's stdout, its stderr to the program's stderr, each in
// one piece when the job ends.
using FolderJob = std::function<int(const BatchMovie& movie)>;

// Refuses (sets `refused` of) each movie whose STEM + `suffix` in `folder` would lead out of
// that folder, through a symbolic link there or above; `what` names the path in the reason
// ("the export folder"). Movies refused already are left as they are.
void RefuseLeadingOutside(std::vector<BatchMovie>& movies, const std::string& folder, const std::string& suffix,
                          const std::string& what);

struct FolderBatchOptions {
    int jobs = 0;         // jobs at once; 0 or less: one per processor this process may run on
    std::string command;  // for the lines: "quorvant-cli export"
    // Shows the progress bar on stderr: -1 when stderr is a terminal, 0 never, 1 always.
    int progressBar = -1;
    // Asked before a movie is started: a reason (e.g. "exported already") to skip it, or
    // empty to run it. A skipped movie counts as neither ok nor failed.
    std::function<std::string(const BatchMovie& movie)> skip;
    // The jobs print JSON Lines on stdout: a movie that printed nothing (refused, or its job
    // crashed) gets the line {"movie": PATH, "ok": false, "exitStatus": N or null, "messages": [...]}.
    bool jsonLines = false;
};

// The lowest and highest number of jobs that -j takes.
inline constexpr int kMinBatchJobs = 1;
inline constexpr int kMaxBatchJobs = 1024;

// The options of folder mode, declared alike by every command that has it: --in-dir DIR and
// --out-dir DIR with the command's own help texts, and -j,--jobs N, which CLI11 checks to lie
// from kMinBatchJobs to kMaxBatchJobs.
void AddFolderOptions(CLI::App& sub, std::string& inDir, const std::string& inHelp, std::string& outDir,
                      const std::string& outHelp);
void AddJobsOption(CLI::App& sub, int& jobs, const std::string& help);

// The number of jobs run at once for `requested` (0 or less: one per processor this process may run on, at least 1).
int BatchJobCount(int requested);

// Runs `job` for every movie, at most options.jobs at once, started in the order given.
// A line per movie on stderr as it ends:
//   "[3/12] intro.swf: ok (0.42 s)"  or  "[4/12] broken.swf: failed (exit 1)"
// after the lines the job wrote to stderr, each of which names the movie ("intro.swf: " is
// put in a line that does not name it already, after the command's "quorvant-cli export: "
// when the line starts with it); then the summary
// "quorvant-cli export: 12 movies, 11 ok, 1 failed" (", 2 skipped" when some were) and, when
// some failed, "failed: broken.swf, other.swf". Returns 0 when every job succeeded, 1
// otherwise (also when a child cannot be started). An empty list prints the summary and
// returns 0.
int RunFolderBatch(const std::vector<BatchMovie>& movies, const FolderJob& job, const FolderBatchOptions& options);
