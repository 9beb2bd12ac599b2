// Times programs from their start to their first painted frame, which each reports with one
// line on standard output; what they do afterwards (quitting, tearing down) is not counted.
// Usage: bench_first_paint_timer [--no-warm-up] RUNS PROGRAM... ; prints each program's median
// in ms. Without --no-warm-up each program runs once unmeasured first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Milliseconds until the program wrote its first byte, or a negative number on failure.
double timeToFirstOutput(const char* program) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
    char* const arguments[] = {const_cast<char*>(program), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    char byte = 0;
    const bool reported = spawned == 0 && read(pipeEnds[0], &byte, 1) == 1;
    const auto painted = std::chrono::steady_clock::now();
    close(pipeEnds[0]);
    int status = 0;
    if (spawned == 0)
        waitpid(child, &status, 0);
    if (!reported)
        return -1;
    return std::chrono::duration<double, std::milli>(painted - start).count();
}

} // namespace

int main(int argc, char** argv) {
    // A first start (one that unpacks, fills caches) is measured without a warm-up.
    const bool warmUp = !(argc > 1 && std::string(argv[1]) == "--no-warm-up");
    if (!warmUp) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fputs("usage: bench_first_paint_timer [--no-warm-up] RUNS PROGRAM...\n", stderr);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int programs = argc - 2;
    std::vector<std::vector<double>> times(programs);
    // Alternating runs, after one warm-up each, so both meet the same machine.
    for (int run = warmUp ? -1 : 0; run < runs; ++run) {
        for (int index = 0; index < programs; ++index) {
            const double milliseconds = timeToFirstOutput(argv[2 + index]);
            if (milliseconds < 0) {
                std::fprintf(stderr, "%s did not report its first paint\n", argv[2 + index]);
                return 1;
            }
            if (run >= 0)
                times[index].push_back(milliseconds);
        }
    }
    for (auto& samples : times) {
        std::sort(samples.begin(), samples.end());
        std::printf("%.3f ", samples[samples.size() / 2]);
    }
    std::printf("\n");
    return 0;
}
