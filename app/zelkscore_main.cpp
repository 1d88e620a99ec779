// zelkscore: scores the columns of alignments on a tree, by reference
// position.
//
//   zelkscore [options] TREEFILE ALIGNMENT...
//
// The track goes to standard output or --output; errors, one line each, to
// standard error.
#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "driver/exit_status.h"
#include "driver/program.h"
#include "driver/run_settings.h"
#include "driver/simd_setting.h"
#include "engines/engine_choice.h"
#include "scoring/alignment_scoring.h"
#include "tracks/temporary_files.h"
#include "alignment/line_source.h"
#include "seek/block_index.h"
#include "runzelk/errors.h"

namespace {

using runzelk::exit_output;
using runzelk::exit_usage;

// Printed at the head of --help and appended to the messages of usage errors in main, so it has to
// stay a single line.
const char* const usage_line =
    "usage: zelkscore [options] [--background A,C,G,T] TREEFILE ALIGNMENT...";

// A raw string, printed as it stands: line breaks and indentation here are those on the terminal.
// An option added to options[] and take_option needs its entry here too.
const char* const help_text =
    R"(Scores the columns of alignments (MAF or aligned FASTA, plain or gzip; '-'
is standard input) on a rooted tree with branch lengths, by reference position.

Options:
  -b, --background A,C,G,T   background composition (four positive numbers
                             that sum to 1 within 1e-3), or auto: the
                             alignments' composition (read twice: not for
                             standard input). Default: the BACKGROUND of a
                             phyloFit .mod given as TREEFILE
      --concentration C      the Dirichlet prior's parameters are C times
                             the background (default 1, runZelk's prior)
  -f, --format FORMAT        tsv, bedgraph, wig or bigwig, in any case
                             (default: from the --output name's extension
                             .tsv, .bedGraph/.bg, .wig, .bw/.bigWig; else
                             tsv)
  -o, --output FILE          write to FILE (default, or '-': standard output;
                             bigwig needs a file); FILE appears only when
                             complete
  -r, --reference NAME       reference species (default: each MAF block's
                             first row, the first FASTA record)
  -m, --map FILE             alignment name to leaf name, two columns a line
      --min-present N        score columns with at least N present leaves
                             (default 1 for tsv; 2 for the tracks, as one
                             leaf carries no evidence)
      --region CHROM:START-END
                             only these reference positions (1-based,
                             inclusive)
      --from-bedgraph FILE   with --format bigwig: no scoring, the bigWig of
                             FILE, the bedGraph of these alignments (the
                             shards' bedGraphs joined); chromosome sizes
                             from the alignments
      --elements FILE.bed    instead of a track, one line per element of the
                             BED file (in its order): its scored positions
                             and their log10 ratios summed (its log10 Bayes
                             factor); only the elements' positions are
                             scored
      --index FILE.maf.gz... no scoring: writes FILE.maf.gz.zi, the index of
                             a bgzip-compressed MAF's blocks, with which
                             --region and --shard seek instead of reading
                             from the start (no tree, no --background)
      --shard K/N            only the K-th of N equal shares of the input's
                             blocks (MAF blocks, FASTA column ranges); the
                             outputs of shards 1..N joined are the whole
                             output (not for bigwig). Reads the alignments
                             twice: not for standard input
  -t, --threads N            scoring threads (0: one per core; default
                             RUNZELK_THREADS, else 1)
  -e, --engine ENGINE        prune (default) or enumerate (the table's bytes,
                             small trees only)
      --duplicates WHAT      two rows of one species in a block: agree
                             (default: the base the copies agree on, else
                             missing), refuse, first (keep the first) or
                             missing (the species missing in the block)
      --check                read everything, score nothing: report what a
                             run would score and the first problem
  -h, --help                 this text
      --version              the version

Exit status: 0 success, 1 usage, 2 bad input, 3 output not written,
4 out of memory.
)";

// A command line that does not say what to run.
class usage_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Options with no short form.
enum long_only : int {
    // Numbering starts at 256, above every character code, so these values cannot collide with the
    // letters that getopt_long returns for short options.
    opt_min_present = 256,
    opt_region,
    opt_check,
    opt_duplicates,
    opt_version,
    opt_shard,
    opt_from_bedgraph,
    opt_elements,
    opt_concentration,
    opt_index,
};

// A long option with a short form returns the same letter, so take_option handles both spellings
// in one case. The entry of nulls at the end tells getopt_long where the table stops and must stay
// last.
const option options[] = {
    {"background", required_argument, nullptr, 'b'},
    {"format", required_argument, nullptr, 'f'},
    {"output", required_argument, nullptr, 'o'},
    {"reference", required_argument, nullptr, 'r'},
    {"map", required_argument, nullptr, 'm'},
    {"min-present", required_argument, nullptr, opt_min_present},
    {"region", required_argument, nullptr, opt_region},
    {"shard", required_argument, nullptr, opt_shard},
    {"from-bedgraph", required_argument, nullptr, opt_from_bedgraph},
    {"elements", required_argument, nullptr, opt_elements},
    {"concentration", required_argument, nullptr, opt_concentration},
    {"index", no_argument, nullptr, opt_index},
    {"threads", required_argument, nullptr, 't'},
    {"engine", required_argument, nullptr, 'e'},
    {"duplicates", required_argument, nullptr, opt_duplicates},
    {"check", no_argument, nullptr, opt_check},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, opt_version},
    {nullptr, 0, nullptr, 0},
};

// What read_command found on the command line, for run to act on. The flags marked "given" exist
// because a value in settings cannot show whether the user chose it or it is the default, and
// several checks and defaults depend on that.
struct command {
    runzelk::scoring_settings settings;
    bool background = false;    // --background given
    bool format = false;        // --format given
    bool min_present = false;   // --min-present given
    std::string from_bedgraph;  // --from-bedgraph
    bool check = false;
    bool index = false;  // --index: the positional arguments are MAFs
    bool help = false;
    bool version = false;
};

// A whole number from 0 to `most`, or an input_error naming the option.
std::uint64_t count(const std::string& option, const std::string& text,
                    std::uint64_t most) {
    // At most 19 digits are accepted, and the largest such number, 9999999999999999999, fits 64
    // bits, so the sum below cannot overflow. Leading zeros count towards the 19.
    std::uint64_t value = 0;
    bool ok = !text.empty() && text.size() <= 19;
    for (char c : text) {
        if (c < '0' || c > '9') ok = false;
        // Stops adding at the first bad character; the text is then refused whatever value holds.
        if (ok) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!ok || value > most)
        throw runzelk::input_error(option + " '" + text +
                                   "': expected a whole number from 0 to " +
                                   std::to_string(most));
    return value;
}

// A positive finite number, or an input_error naming the option.
double positive(const std::string& option, const std::string& text) {
    // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
    // would refuse a good number without this reset.
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Each test catches something strtod lets through: the end pointer refuses trailing text such
    // as "1.5x", ERANGE refuses "1e999", isfinite refuses "inf" and "nan", and the last test
    // refuses zero and negative numbers.
    if (text.empty() || *end != '\0' || errno == ERANGE ||
        !std::isfinite(value) || !(value > 0.0))
        throw runzelk::input_error(option + " '" + text +
                                   "': expected a positive number");
    return value;
}

// Names are matched exactly, so "Agree" is refused. A new choice needs a line here, its name in
// the message and its entry in help_text.
runzelk::duplicate_choice duplicates(const std::string& text) {
    if (text == "agree") return runzelk::duplicate_choice::agree;
    if (text == "refuse") return runzelk::duplicate_choice::refuse;
    if (text == "first") return runzelk::duplicate_choice::first;
    if (text == "missing") return runzelk::duplicate_choice::missing;
    throw runzelk::input_error("--duplicates '" + text +
                               "': expected agree, refuse, first or missing");
}

std::string bad_option(int argc, char** argv) {
    const std::string given = optind - 1 < argc ? argv[optind - 1] : "";
    // A refused short option is named by its letter in optopt. A long option that was given a
    // value it does not take also sets optopt, but to its code, which may be 256 or more and is no
    // letter; the test for "--" sends it to the message that quotes the whole word.
    if (optopt != 0 && given.rfind("--", 0) != 0)
        return std::string("unknown option '-") + static_cast<char>(optopt) +
               "'";
    return "unknown option '" + given + "'";
}

// Takes one option's value. Throws usage_error for an option getopt
// refused, input_error for a value that is refused.
void take_option(int code, const std::string& value, command& c, int argc,
                 char** argv) {
    // Called once per option in the order given, so for an option that stores a value the last one
    // wins. Checks between options wait for read_command, as the later ones are not known yet.
    runzelk::scoring_settings& s = c.settings;
    switch (code) {
        case 'b':
            if (value == "auto") {
                // Only the source is recorded, and bg keeps what it held. Both branches set
                // bg_source, so "-b auto" after "-b" with numbers switches back to the alignments'
                // composition.
                s.bg_source = runzelk::background_source::alignments;
            } else {
                s.bg = runzelk::parse_background(value);
                s.bg_source = runzelk::background_source::given;
            }
            c.background = true;
            break;
        case 'f':
            s.format = runzelk::parse_format(value);
            c.format = true;
            break;
        case 'o':
            // An empty output stands for standard output, so "-" and leaving the option out end up
            // the same for the later checks.
            s.output = value == "-" ? "" : value;
            break;
        case 'r':
            s.reference = value;
            break;
        case 'm':
            s.map_file = value;
            break;
        case opt_min_present:
            // The cast loses nothing, since count has already refused whatever is above
            // UINT32_MAX.
            s.min_present = static_cast<std::uint32_t>(
                count("--min-present", value, UINT32_MAX));
            c.min_present = true;
            break;
        case opt_concentration:
            s.concentration = positive("--concentration", value);
            break;
        case opt_region:
            s.region = value;
            break;
        case opt_from_bedgraph:
            c.from_bedgraph = value;
            break;
        case opt_elements:
            s.elements = value;
            break;
        case opt_index:
            c.index = true;
            break;
        case opt_shard:
            // parse_shard throws setting_error because it also serves RUNZELK_SHARD. Here it
            // becomes the input_error that other refused option values raise.
            try {
                s.shard = runzelk::parse_shard("--shard", value);
            } catch (const runzelk::setting_error& e) {
                throw runzelk::input_error(e.what());
            }
            break;
        case 't': {
            const std::uint64_t n =
                count("--threads", value, runzelk::max_threads);
            // Zero is replaced by the number of cores at once, so code reading settings.threads
            // does not see 0 from this option.
            s.threads =
                n == 0 ? runzelk::available_cores() : static_cast<unsigned>(n);
            break;
        }
        case 'e':
            // The engine is looked up while options are read, with the option's name for the
            // message, and just its name is kept in the settings.
            s.engine = runzelk::column_engine_named(value, "--engine").name;
            break;
        case opt_duplicates:
            s.duplicates = duplicates(value);
            break;
        case opt_check:
            c.check = true;
            break;
        case 'h':
            c.help = true;
            break;
        case opt_version:
            c.version = true;
            break;
        // getopt_long returns ':' for a missing value because the option string starts with a
        // colon; without that colon it would return '?', and the case below would call the option
        // unknown.
        case ':':
            throw usage_error("option '" + std::string(argv[optind - 1]) +
                              "' needs a value");
        default:
            throw usage_error(bad_option(argc, argv));
    }
}

// The format from --output's extension, or --format, which must agree
// with it.
void take_output_format(command& c) {
    // Called after all options are read, so -f and -o may come in either order. With "-o x.wig"
    // alone the format becomes wig; with "-f tsv -o x.wig" the two contradict and the command is
    // refused.
    const std::optional<runzelk::track_format> named =
        runzelk::format_of_path(c.settings.output);
    // A name that tells no format leaves --format or the default in place. With --elements the
    // output is a table of elements, so its extension says nothing about a track.
    if (!named || !c.settings.elements.empty()) return;
    if (c.format && *named != c.settings.format)
        throw usage_error(
            "--format " + runzelk::format_name(c.settings.format) +
            " contradicts the output's name '" + c.settings.output + "', a " +
            runzelk::format_name(*named) + " file");
    c.settings.format = *named;
}

// Builds the command in a fixed order: environment, options, early returns for --help, --version
// and --index, positional arguments, format, checks between options, and last the defaults that
// depend on the format. Throws usage_error when the options do not fit together, input_error when
// a value is refused.
command read_command(int argc, char** argv) {
    command c;
    // The environment first, so that --threads overrides it.
    try {
        // This is parsed before any option is seen, so a refused RUNZELK_THREADS ends the run even
        // when --threads is given.
        c.settings.threads =
            runzelk::parse_threads(std::getenv("RUNZELK_THREADS"));
    } catch (const runzelk::setting_error& e) {
        throw runzelk::input_error(e.what());
    }
    // Silences getopt's own messages; errors are reported by main alone, as one line each.
    opterr = 0;
    int code = 0;
    // GNU getopt_long moves the positional arguments behind the options, so options may follow the
    // tree file, and after the loop optind points at the first positional argument. optarg is null
    // for options without a value and must not reach std::string, hence the empty text.
    while ((code = getopt_long(argc, argv, ":b:f:o:r:m:t:e:h", options,
                               nullptr)) != -1)
        take_option(code, optarg != nullptr ? optarg : "", c, argc, argv);
    // Returns before the positional arguments are counted, so "zelkscore --help" works without a
    // tree or an alignment.
    if (c.help || c.version) return c;
    // All positional arguments are MAFs here, so the first must not be taken for a tree file. None
    // of the checks further down apply to this mode.
    if (c.index) {
        if (argc - optind < 1)
            throw usage_error(
                "--index needs the bgzip-compressed MAFs to index");
        for (int k = optind; k < argc; ++k)
            c.settings.alignments.emplace_back(argv[k]);
        return c;
    }
    if (argc - optind < 2)
        throw usage_error("a tree file and at least one alignment are needed");
    c.settings.treefile = argv[optind];
    // Decided after the loop, as only then is it certain that no --background was given. A tree
    // file without a background surfaces later as background_missing, which main treats like a
    // usage error.
    if (!c.background)  // the tree file's model must give it
        c.settings.bg_source = runzelk::background_source::tree_file;
    for (int k = optind + 1; k < argc; ++k)
        c.settings.alignments.emplace_back(argv[k]);
    // Has to run before the tests below, which read settings.format: it makes "-o x.bw" count as
    // bigWig without --format.
    take_output_format(c);
    if (!c.from_bedgraph.empty()) runzelk::require_bigwig("--from-bedgraph");
    if (c.settings.format == runzelk::track_format::bigwig)
        runzelk::require_bigwig("--format bigwig");
    // Tests the final format rather than the format flag, so an --output name ending in .bw is
    // enough to satisfy it.
    if (!c.from_bedgraph.empty() &&
        (c.settings.format != runzelk::track_format::bigwig ||
         c.settings.shard.parts > 1 || c.check))
        throw usage_error(
            "--from-bedgraph writes a whole bigWig: it needs "
            "--format bigwig, and neither --shard nor --check");
    // Uses the flag c.format, because --elements forbids giving a format at all, even one equal to
    // the default.
    if (!c.settings.elements.empty() &&
        (c.format || c.settings.shard.parts > 1 || !c.from_bedgraph.empty() ||
         c.check))
        throw usage_error(
            "--elements writes the table of elements instead of a track: "
            "not with --format, --shard, --from-bedgraph or --check");
    // bigWig cannot go to standard output, but --check writes no track, so it may leave the file
    // out.
    if (c.settings.format == runzelk::track_format::bigwig &&
        c.settings.output.empty() && !c.check)
        throw usage_error("--format bigwig needs --output FILE");
    // An input_error rather than a usage_error, so the message ends with the advice on joining
    // shards and not with the usage line. Unlike the test above, this one also holds under
    // --check.
    if (c.settings.format == runzelk::track_format::bigwig &&
        c.settings.shard.parts > 1 && c.from_bedgraph.empty())
        throw runzelk::input_error(
            "--shard with --format bigwig: a bigWig cannot be joined from "
            "shards; write the shards as bedGraph and join them with "
            "--from-bedgraph");
    // A position with one leaf present carries no evidence: the tracks
    // leave it out unless --min-present says otherwise; a TSV keeps it.
    if (!c.min_present && c.settings.elements.empty() &&
        c.settings.format != runzelk::track_format::tsv)
        c.settings.min_present = 2;
    return c;
}

// Writes to standard error, so a track on standard output stays free of these remarks. Nothing is
// printed when all species matched and all ratios were finite.
void report(const runzelk::scoring_summary& summary) {
    if (!summary.unmatched.empty()) {
        std::cerr << "zelkscore: alignment species without a leaf in the "
                     "tree, left out:";
        // The names share one line, and each passes through one_line because a name read from an
        // alignment could otherwise break it.
        for (const std::string& name : summary.unmatched)
            std::cerr << ' ' << runzelk::one_line(name);
        std::cerr << std::endl;
    }
    if (summary.non_finite > 0)
        std::cerr << "zelkscore: " << summary.non_finite
                  << " scored columns have no finite log10 ratio and are "
                     "left out of the track"
                  << std::endl;
}

// Gives main its error lines and exit statuses, and tell its notices, so both carry the same
// "zelkscore: " prefix.
const runzelk::program_failure fail{"zelkscore"};

// Wraps fail.say as a plain function that run can store in settings.notice, so that notices raised
// during the work look like the program's other lines.
void tell(const std::string& line) { fail.say(line); }

// Picks one mode and returns its exit status; the order of the tests decides when several are set,
// so --help beats --version and both beat --index. Failures in the modes that read files leave as
// exceptions for main to word. The command is taken by value because the notice callback is added
// to it.
int run(command c) {
    c.settings.notice = tell;
    if (c.help) {
        std::cout << usage_line << "\n\n" << help_text;
        // The flush brings a failed write to light before the status is chosen; buffered text
        // could otherwise fail at exit, after success was reported.
        return std::cout.flush() ? EXIT_SUCCESS : exit_output;
    }
    if (c.version) {
        std::cout << runzelk::version_line("zelkscore (runZelk)") << '\n'
                  << runzelk::simd_version_lines() << "bigWig output: "
                  << (runzelk::bigwig_built_in()
                          ? "built in (libBigWig)"
                          : "not built in (no libBigWig at build time)")
                  << "\nseeking in bgzip MAF (--index): "
                  << (runzelk::seeking_built_in()
                          ? "built in (htslib)"
                          : "not built in (no htslib at build time)")
                  << '\n';
        return std::cout.flush() ? EXIT_SUCCESS : exit_output;
    }
    if (c.index) {
        // The files are indexed one after another with the same thread setting, and an exception
        // ends the loop, leaving the later files without an index.
        for (const std::string& path : c.settings.alignments)
            runzelk::write_block_index(path, c.settings.threads);
        return EXIT_SUCCESS;
    }
    if (c.check) {
        // The findings go to standard output, while the first problem comes back as text, empty
        // when there is none. An exception is made of it below, so a --check that finds a problem
        // does not end with success.
        const std::string problem =
            runzelk::check_alignments(c.settings, std::cout);
        // Tested before the problem, so when both happen the unwritten report decides the message
        // and the status.
        if (!std::cout)
            throw runzelk::write_error("cannot write to standard output");
        if (!problem.empty())
            throw runzelk::input_error("--check: a run would stop at " +
                                       problem);
        return EXIT_SUCCESS;
    }
    if (!c.from_bedgraph.empty()) {
        runzelk::bedgraph_to_bigwig(c.settings, c.from_bedgraph);
        return EXIT_SUCCESS;
    }
    // The summary is printed after score_alignments has returned; if it throws, no summary appears
    // and main writes the error line alone.
    report(runzelk::score_alignments(c.settings));
    return EXIT_SUCCESS;
}

}  // namespace

// Errors become messages and statuses here, the library's through
// describe_failure.
int main(int argc, char** argv) {
    // An interrupted run leaves no temporary file behind it.
    runzelk::remove_temporaries_on_signals();
    // Declared outside the try block so that the last handler can still read it. It stays empty
    // when the failure comes before the command has been read.
    std::string tree;
    try {
        runzelk::apply_simd_setting(std::getenv("RUNZELK_SIMD"));
        command c = read_command(argc, argv);
        // Built before the next line moves c away, since treefile must not be read after that.
        tree = "tree file '" + c.settings.treefile + "'";
        return run(std::move(c));
    } catch (const usage_error& e) {
        // The specific handlers stand before the general one, which would otherwise catch these
        // too. usage_error is known only in this program, so its status and the appended usage
        // line are settled here.
        return fail(exit_usage, std::string(e.what()) + "; " + usage_line +
                                    " (zelkscore --help lists the options)");
    } catch (const runzelk::background_missing& e) {
        // Found while the run reads its input, but cured by adding --background, so it ends with
        // the usage status and shows the usage line.
        return fail(exit_usage, std::string(e.what()) + "; " + usage_line +
                                    " (zelkscore --help lists the options)");
    } catch (...) {
        // The exception's type is sorted out by describe_failure, which needs current_exception,
        // and that refers to the error only inside a handler. exit_status then maps the kind:
        // input and file both end with 2, output with 3 and memory with 4.
        const runzelk::scoring_failure failure =
            runzelk::describe_failure(std::current_exception(), tree);
        return fail(runzelk::exit_status(failure.kind), failure.message);
    }
}
