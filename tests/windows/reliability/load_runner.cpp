// Launches under load, counting what went wrong. Two runs, each with its own
// scratch temp folder so that every folder left in it is a leftover:
//   parallel  LAUNCHES launches, AT_ONCE running at any time;
//   repeated  RUNS launches one after the other.
// Every launch gets its own exit status (PROBE_EXIT_CODE, with the high bit
// set so that all 32 bits count) and its own arguments, and must report them
// back from its own target folder, which must be gone when it ends.
//
//   reliability_load_runner [--parallel LAUNCHES] [--at-once N] [--repeated RUNS]
//
// Prints one line of figures per run and ends with status 1 when any figure
// other than the counts of launches is not zero.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end/launch_harness.h"

namespace {

struct figures {
    unsigned launches = 0;
    std::atomic<unsigned> wrong_statuses{0};
    std::atomic<unsigned> wrong_outputs{0};
    std::atomic<unsigned> leftover_folders{0};
    std::atomic<unsigned> shared_folders{0};
    std::atomic<unsigned> hangs{0};
    double seconds = 0;

    bool clean() const {
        return wrong_statuses == 0 && wrong_outputs == 0 && leftover_folders == 0 && shared_folders == 0 &&
               hangs == 0;
    }
};

std::string directory_of(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

// What a wrong launch did, for the log: a count alone cannot be chased.
void describe_failure(unsigned index, unsigned long expected, const process_result& launched) {
    static std::mutex output_lock;
    std::lock_guard<std::mutex> lock(output_lock);
    std::fprintf(stderr, "launch %u: status 0x%08lX (expected 0x%08lX)%s\n  stdout: %s\n  stderr: %s\n", index,
                 launched.exit_code, expected, launched.timed_out ? ", timed out" : "",
                 launched.standard_output.substr(0, 2000).c_str(), launched.standard_error.substr(0, 2000).c_str());
}

class load_run {
public:
    load_run(const std::wstring& launcher, unsigned run_number) : launcher_(launcher), run_number_(run_number) {}

    // One launch; `index` picks its status and arguments.
    void launch(unsigned index, figures* result) {
        unsigned long status = 0x80000000UL | (static_cast<unsigned long>(run_number_) << 24) | index;
        std::string first = "launch-" + std::to_string(index);
        std::string second = "with space " + std::to_string(index) + " \"quoted\"";
        process_options options;
        options.environment[L"TMP"] = temp_.path();
        options.environment[L"TEMP"] = temp_.path();
        options.environment[L"VARDEL_ONEFILE_PARENT"] = std::nullopt;
        options.environment[L"VARDEL_ONEFILE_START"] = std::nullopt;
        options.environment[L"PROBE_ACTION"] = std::nullopt;
        options.environment[L"PROBE_EXIT_CODE"] = std::to_wstring(status);
        options.timeout_milliseconds = 120000;
        process_result launched =
            run_process(launcher_, L"load.exe " + widen(first) + L" \"with space " + std::to_wstring(index) +
                                       L" \\\"quoted\\\"\"",
                        options);
        if (launched.timed_out) ++result->hangs;
        if (launched.exit_code != status) ++result->wrong_statuses;

        probe_report report = parse_probe_report(launched.standard_output);
        std::vector<std::string> argv = report.all("argv");
        std::string folder = directory_of(report.value("module"));
        std::string expected_prefix = narrow(temp_.path()) + "\\onefile_" + report.value("env.VARDEL_ONEFILE_PARENT") +
                                      "_" + report.value("env.VARDEL_ONEFILE_START");
        bool right = report.well_formed && launched.standard_error.empty() && argv.size() == 3 &&
                     argv[1] == first && argv[2] == second && report.value("module") == folder + "\\app.dll" &&
                     folder == expected_prefix;
        if (!right) {
            ++result->wrong_outputs;
            describe_failure(index, status, launched);
            return;
        }
        if (directory_exists(widen(folder))) ++result->leftover_folders;
        std::lock_guard<std::mutex> lock(folders_lock_);
        if (!folders_.insert(folder).second) ++result->shared_folders;
    }

    // Folders in the temp folder that no launch saw: counted once all have ended.
    unsigned unseen_leftovers() const {
        unsigned count = 0;
        for (const std::wstring& name : list_directory(temp_.path())) {
            if (folders_.count(narrow(temp_.path() + L"\\" + name)) == 0) ++count;
        }
        return count;
    }

private:
    std::wstring launcher_;
    unsigned run_number_;
    temporary_directory temp_;
    std::mutex folders_lock_;
    std::set<std::string> folders_;
};

void run(const char* title, const std::wstring& launcher, unsigned run_number, unsigned launches,
         unsigned at_once, figures* result) {
    load_run load(launcher, run_number);
    result->launches = launches;
    std::atomic<unsigned> next{0};
    auto began = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < at_once; ++w) {
        workers.emplace_back([&] {
            for (unsigned index = next++; index < launches; index = next++) load.launch(index, result);
        });
    }
    for (std::thread& worker : workers) worker.join();
    result->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    result->leftover_folders += load.unseen_leftovers();
    std::printf(
        "%s: %u launches, %u at once: wrong statuses %u, wrong outputs %u, leftover folders %u, shared folders %u, "
        "hangs %u (%.1f s)\n",
        title, launches, at_once, result->wrong_statuses.load(), result->wrong_outputs.load(),
        result->leftover_folders.load(), result->shared_folders.load(), result->hangs.load(), result->seconds);
    std::fflush(stdout);
}

bool read_count(int argc, char** argv, int* at, unsigned* value) {
    if (*at + 1 >= argc) return false;
    char* end = nullptr;
    unsigned long parsed = std::strtoul(argv[++*at], &end, 10);
    if (*end != 0 || parsed > 0xFFFFFF) return false;
    *value = static_cast<unsigned>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned parallel = 200;
    unsigned at_once = 8;
    unsigned repeated = 50;
    for (int at = 1; at < argc; ++at) {
        std::string option = argv[at];
        bool ok = (option == "--parallel" && read_count(argc, argv, &at, &parallel)) ||
                  (option == "--at-once" && read_count(argc, argv, &at, &at_once) && at_once > 0) ||
                  (option == "--repeated" && read_count(argc, argv, &at, &repeated));
        if (!ok) {
            std::fprintf(stderr, "usage: reliability_load_runner [--parallel LAUNCHES] [--at-once N] [--repeated RUNS]\n");
            return 2;
        }
    }

    temporary_directory scratch;
    std::wstring launcher = scratch.path() + L"\\load.exe";
    make_launcher(launcher, attached_data_bytes({{L"app.dll", probe_dll_bytes()},
                                                 {L"data\\companion.txt", std::string(70000, 'c')}}));
    figures parallel_figures;
    figures repeated_figures;
    if (parallel > 0) run("parallel", launcher, 1, parallel, at_once, &parallel_figures);
    if (repeated > 0) run("repeated", launcher, 2, repeated, 1, &repeated_figures);
    return parallel_figures.clean() && repeated_figures.clean() ? 0 : 1;
}
