// runZelk: scores every alignment column over the leaves of a tree.
//
//   runZelk TREEFILE bgA bgC bgG bgT
//
// The report goes to standard output; progress messages, the scorer's
// return value and errors go to standard error.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "runzelk/column_count.h"
#include "runzelk/column_engine.h"
#include "runzelk/errors.h"
#include "driver/line_counting_buffer.h"
#include "driver/progress_meter.h"
#include "runzelk/ravezozo.h"
#include "runzelk/report_writer.h"
#include "driver/run_settings.h"
#include "runzelk/treefile.h"

#ifndef RUNZELK_VERSION
#define RUNZELK_VERSION "unknown"
#endif

namespace {

constexpr int exit_usage = 1;
constexpr int exit_input = 2;
constexpr int exit_output = 3;
constexpr int exit_memory = 4;

int fail(int status, const std::string& message) {
    std::cerr << "runZelk: " << message << std::endl;
    return status;
}

struct failure {
    int status = EXIT_SUCCESS;
    std::string message;
};

// The reference scorer writes the whole report to a stream: with a shard
// only its lines go on, and a meter (when given) counts the lines of the
// whole report, which the reference scores whatever the shard.
double writereferencereport(runzelk::ravezozo& model,
                            const std::vector<double>& bg,
                            runzelk::report_shard shard,
                            runzelk::progress_meter* meter) {
    const std::uint64_t headers = model.leaves.size();
    const std::uint64_t total = runzelk::columncount(model.leafcount);
    const runzelk::column_range range = runzelk::shardcolumns(total, shard);
    std::function<bool(std::uint64_t)> keep;
    if (shard.parts > 1)
        keep = [=](std::uint64_t line) {
            if (line < headers) return shard.part == 1;
            return line - headers >= range.first && line - headers < range.end;
        };
    std::function<void(std::uint64_t)> counted;
    if (meter != nullptr)
        counted = [meter, headers, total](std::uint64_t lines) {
            if (lines > headers) meter->update(lines - headers, total);
        };
    if (!keep && !counted) return model.get_owscore("a", "", bg);
    runzelk::line_counting_buffer target(std::cout.rdbuf(), counted, keep);
    std::ostream out(&target);
    return model.get_owscore("a", "", bg, out);
}

// Checks that the tree can be scored, builds the engine and writes the
// report with the scorer's return value after it.
failure writefullreport(runzelk::ravezozo& model,
                        const runzelk::run_settings& settings,
                        const runzelk::background& bg,
                        const std::string& path) {
    try {
        runzelk::check_countable(model);
    } catch (const runzelk::count_error& e) {
        return {exit_input, "tree file '" + path + "': " + e.what()};
    }
    std::unique_ptr<runzelk::column_engine> engine;
    if (settings.engine.make != nullptr) {
        try {
            engine = settings.engine.make(model, bg, settings.threads);
        } catch (const runzelk::background_error& e) {
            return {exit_input, e.what()};
        }
    }
    try {
        double result = 0.0;
        const runzelk::progress_meter::settings shown =
            runzelk::progress_settings(STDERR_FILENO, STDOUT_FILENO,
                                       std::getenv("RUNZELK_PROGRESS"));
        // Erased by finish(), or on the way out of a failed write,
        // before any later standard-error line.
        runzelk::progress_meter meter(std::cerr, shown);
        if (engine != nullptr) {
            // Only a meter that draws needs to hear how far the report is.
            runzelk::progress_callback progress;
            if (shown.terminal)
                progress = [&meter](std::uint64_t done, std::uint64_t total) {
                    meter.update(done, total);
                };
            runzelk::writereport(model, *engine, STDOUT_FILENO,
                                 settings.threads, progress, settings.shard);
        } else {
            result = writereferencereport(model, bg, settings.shard,
                                          shown.terminal ? &meter : nullptr);
        }
        meter.finish();
        std::cerr << result << std::endl;
    } catch (const runzelk::write_error& e) {
        return {exit_output,
                std::string("cannot write the report to standard output: ") +
                    e.what()};
    }
    return {};
}

// `runZelk --help` and `runZelk --version`, the only words besides the
// five arguments.
bool answered(int argc, char** argv, int& status) {
    if (argc != 2) return false;
    const std::string word = argv[1];
    if (word == "--help")
        std::cout << "Usage: runZelk TREEFILE bgA bgC bgG bgT\n\n"
                     "Writes the table of every column the tree's leaves can "
                     "hold (A, C, G, T or a\ngap each): the background and "
                     "foreground likelihoods and their ratio.\n"
                     "RUNZELK_ENGINE, RUNZELK_THREADS and RUNZELK_PROGRESS "
                     "set how (man runZelk).\n";
    else if (word == "--version")
        std::cout << "runZelk " RUNZELK_VERSION "\n";
    else
        return false;
    status = std::cout.flush() ? EXIT_SUCCESS : exit_output;
    return true;
}

}  // namespace

int run(int argc, char** argv) {
    if (int status = 0; answered(argc, argv, status)) return status;
    if (argc != 6) {
        std::cerr << "Usage: <treefile> <bgA> <bgC> <bgG> <bgT>" << std::endl;
        return exit_usage;
    }
    runzelk::run_settings settings;
    try {
        settings = runzelk::readsettings(std::getenv("RUNZELK_ENGINE"),
                                         std::getenv("RUNZELK_THREADS"),
                                         std::getenv("RUNZELK_SHARD"));
    } catch (const runzelk::setting_error& e) {
        return fail(exit_input, e.what());
    }
    const std::string path = argv[1];
    const runzelk::background bg =
        runzelk::background_from_words({argv[2], argv[3], argv[4], argv[5]});

    std::string treetext;
    try {
        treetext = runzelk::readtreefile(path);
    } catch (const runzelk::treefile_error& e) {
        return fail(exit_input,
                    "cannot read tree file '" + path + "': " + e.what());
    }

    // Failures met while the model exists are reported once it is gone,
    // so that the error line is the last line on standard error.
    failure failed;
    {
        std::unique_ptr<runzelk::ravezozo> model;
        try {
            model = std::make_unique<runzelk::ravezozo>(treetext);
        } catch (const runzelk::tree_error& e) {
            return fail(exit_input, "tree file '" + path + "', character " +
                                        std::to_string(e.position() + 1) +
                                        " of the tree text: " + e.what());
        }
        failed = writefullreport(*model, settings, bg, path);
    }
    if (failed.status != EXIT_SUCCESS)
        return fail(failed.status, failed.message);
    return EXIT_SUCCESS;
}

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail(exit_memory, "out of memory (the tree is too large for "
                                 "this engine or this machine)");
    }
}
