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
#include <new>
#include <string>

#include "driver/progress_meter.h"
#include "driver/exit_status.h"
#include "driver/program.h"
#include "driver/run_settings.h"
#include "driver/simd_setting.h"
#include "runzelk/tree_model.h"
#include "engines/engine_choice.h"
#include "runzelk/errors.h"
#include "runzelk/ravezozo.h"

namespace {

using runzelk::exit_input;
using runzelk::exit_memory;
using runzelk::exit_output;
using runzelk::exit_usage;

const runzelk::program_failure fail{"runZelk"};

// Writes the report through the chosen engine, a progress line on the
// terminal meanwhile, and the scorer's return value after it.
void write_table(runzelk::ravezozo& model, const runzelk::background& bg,
                 const runzelk::run_settings& settings) {
    const runzelk::progress_meter::settings shown = runzelk::progress_settings(
        STDERR_FILENO, STDOUT_FILENO, settings.progress);
    // Erased by finish(), or on the way out of a failed write, before any
    // later standard-error line.
    runzelk::progress_meter meter(std::cerr, shown);
    runzelk::report_request request;
    request.threads = settings.threads;
    request.shard = settings.shard;
    request.fd = STDOUT_FILENO;
    // Only a meter that draws needs to hear how far the report is.
    if (shown.terminal)
        request.progress = [&meter](std::uint64_t done, std::uint64_t total) {
            meter.update(done, total);
        };
    const double result = settings.engine.write(model, bg, request);
    meter.finish();
    std::cerr << result << std::endl;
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
                     "RUNZELK_ENGINE, RUNZELK_THREADS, RUNZELK_SHARD, "
                     "RUNZELK_PROGRESS and RUNZELK_SIMD\nset how (man "
                     "runZelk).\n";
    else if (word == "--version")
        std::cout << runzelk::version_line("runZelk") << '\n'
                  << runzelk::simd_version_lines();
    else
        return false;
    status = std::cout.flush() ? EXIT_SUCCESS : exit_output;
    return true;
}

// The tree text is the file's last word: a refused tree from a file of
// several words was most likely written with blanks or over lines.
std::string one_word_hint(std::uint64_t words) {
    if (words < 2) return "";
    return " (runZelk takes the file's last word, of " + std::to_string(words) +
           ", as the tree: the tree must be one word without blanks or "
           "line breaks)";
}

}  // namespace

int main(int argc, char** argv) {
    try {
        runzelk::apply_simd_setting(std::getenv("RUNZELK_SIMD"));
    } catch (const runzelk::setting_error& e) {
        return fail(exit_input, e.what());
    }
    if (int status = 0; answered(argc, argv, status)) return status;
    if (argc != 6) {
        std::cerr << "Usage: <treefile> <bgA> <bgC> <bgG> <bgT>" << std::endl;
        return exit_usage;
    }
    const std::string path = argv[1];
    std::uint64_t words = 0;  // of the tree file
    // The model lives in this block alone: a failure unwinds it (its last
    // message written) before the handler writes the error line.
    try {
        const runzelk::run_settings settings =
            runzelk::read_settings(std::getenv);
        const runzelk::background bg = runzelk::background_from_words(
            {argv[2], argv[3], argv[4], argv[5]});
        runzelk::ravezozo model(runzelk::read_tree_file(path, &words));
        write_table(model, bg, settings);
    } catch (const runzelk::setting_error& e) {
        return fail(exit_input, e.what());
    } catch (const runzelk::treefile_error& e) {
        return fail(exit_input,
                    "cannot read tree file '" + path + "': " + e.what());
    } catch (const runzelk::tree_error& e) {
        return fail(exit_input, "tree file '" + path + "', character " +
                                    std::to_string(e.position() + 1) +
                                    " of the tree text: " + e.what() +
                                    one_word_hint(words));
    } catch (const runzelk::count_error& e) {
        return fail(exit_input, "tree file '" + path + "': " + e.what());
    } catch (const runzelk::background_error& e) {
        return fail(exit_input, e.what());
    } catch (const runzelk::write_error& e) {
        return fail(exit_output,
                    std::string("cannot write the report to standard "
                                "output: ") +
                        e.what());
    } catch (const std::bad_alloc&) {
        return fail(exit_memory,
                    "out of memory (the tree is too large for "
                    "this engine or this machine)");
    } catch (const runzelk::resource_error& e) {
        return fail(exit_memory, std::string(e.what()) +
                                     "; fewer threads (RUNZELK_THREADS) may "
                                     "run");
    }
    return EXIT_SUCCESS;
}
