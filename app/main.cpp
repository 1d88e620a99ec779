// runZelk: scores every alignment column over the leaves of a tree.
//
//   runZelk TREEFILE bgA bgC bgG bgT
//
// The report goes to standard output; progress messages, the scorer's
// return value and errors go to standard error.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "runzelk/column_count.h"
#include "runzelk/column_engine.h"
#include "runzelk/errors.h"
#include "runzelk/line_counting_buffer.h"
#include "runzelk/progress_meter.h"
#include "runzelk/ravezozo.h"
#include "runzelk/report_writer.h"
#include "runzelk/run_settings.h"
#include "runzelk/treefile.h"

namespace {

constexpr int exit_usage = 1;
constexpr int exit_input = 2;
constexpr int exit_output = 3;

// Returns the status it was given, so that main can report and leave in one statement.
int fail(int status, const std::string& message) {
    std::cerr << "runZelk: " << message << std::endl;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Five arguments and the program's name make six.
    if (argc != 6) {
        std::cerr << "Usage: <treefile> <bgA> <bgC> <bgG> <bgT>" << std::endl;
        return exit_usage;
    }
    runzelk::run_settings settings;
    try {
        // Read before the tree file, so a refused setting ends the run without touching any input.
        settings = runzelk::readsettings(std::getenv("RUNZELK_ENGINE"),
                                         std::getenv("RUNZELK_THREADS"));
    } catch (const runzelk::setting_error& e) {
        return fail(exit_input, e.what());
    }
    const std::string path = argv[1];
    std::vector<double> bg;
    // The order of the arguments, A, C, G, T, is the order in which the values are stored.
    for (int k = 2; k <= 5; ++k) bg.push_back(std::strtod(argv[k], nullptr));

    std::string treetext;
    try {
        treetext = runzelk::readtreefile(path);
    } catch (const runzelk::treefile_error& e) {
        return fail(exit_input,
                    "cannot read tree file '" + path + "': " + e.what());
    }

    // Carries the message of a failed write out of the block below, so that the error line is
    // written only after the engine and the model have been destroyed.
    std::string writefailure;
    {
        // Held by pointer so that construction alone sits in the try block while the model
        // outlives it.
        std::unique_ptr<runzelk::ravezozo> model;
        try {
            model = std::make_unique<runzelk::ravezozo>(treetext);
        } catch (const runzelk::tree_error& e) {
            return fail(exit_input, "tree file '" + path + "', character " +
                                        std::to_string(e.position() + 1) +
                                        " of the tree text: " + e.what());
        }
        try {
            // Comes before any engine is made and before columncount is called on the same tree.
            runzelk::checkcountable(*model);
        } catch (const runzelk::count_error& e) {
            return fail(exit_input, "tree file '" + path + "': " + e.what());
        }
        // Declared after the model it is made from, so it is destroyed first. It stays null when
        // the chosen engine has no `make`, and the model then scores by itself.
        std::unique_ptr<runzelk::column_engine> engine;
        if (settings.engine.make != nullptr) {
            try {
                engine = settings.engine.make(*model, bg);
            } catch (const runzelk::background_error& e) {
                return fail(exit_input, e.what());
            }
        }
        try {
            // Only the two get_owscore calls assign this; on the engine path it stays 0 and is
            // printed as such.
            double result = 0.0;
            const runzelk::progress_meter::settings shown =
                runzelk::progress_settings(STDERR_FILENO, STDOUT_FILENO,
                                           std::getenv("RUNZELK_PROGRESS"));
            // Erased by finish(), or on the way out of a failed write,
            // before any later standard-error line.
            runzelk::progress_meter meter(std::cerr, shown);
            if (engine != nullptr) {
                runzelk::writereport(
                    *model, *engine, std::cout, settings.threads,
                    [&meter](std::uint64_t done, std::uint64_t total) {
                        meter.update(done, total);
                    });
            } else if (shown.terminal) {
                // The reference scorer has no progress callback: count
                // its lines on their way out, the headers first.
                const std::uint64_t headers = model->leafcount;
                const std::uint64_t total =
                    runzelk::columncount(model->leafcount);
                // Wraps the buffer of std::cout without replacing it, so the bytes still end up in
                // standard output's own buffer.
                runzelk::line_counting_buffer counted(
                    std::cout.rdbuf(),
                    [&meter, headers, total](std::uint64_t lines) {
                        // The strict comparison keeps the unsigned subtraction from wrapping while
                        // headers are being written.
                        if (lines > headers) meter.update(lines - headers, total);
                    });
                std::ostream out(&counted);
                result = model->get_owscore("a", "", bg, out);
            } else {
                // Nothing would be drawn here, so the report is not routed through the counting
                // buffer.
                result = model->get_owscore("a", "", bg);
            }
            // Has to come before the result is printed, which would otherwise land on the progress
            // line.
            meter.finish();
            std::cerr << result << std::endl;
        } catch (const runzelk::write_error& e) {
            writefailure = e.what();
        }
    }
    if (!writefailure.empty())
        return fail(exit_output,
                    "cannot write the report to standard output: " +
                        writefailure);
    return EXIT_SUCCESS;
}
