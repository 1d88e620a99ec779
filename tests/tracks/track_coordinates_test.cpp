// Where the tracks put each column: bedGraph, wig and bigWig positions of a
// small MAF against positions worked out by hand (tests/fixtures/scoring/
// two-chromosomes.maf says which), the values from the engine directly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engines/enumerate/enumerate_engine.h"
#include "scoring/alignment_scoring.h"
#include "runzelk/errors.h"
#include "support/model_fixture.h"
#include "tracks/scaled_text.h"

#if RUNZELK_BIGWIG
#define NOCURL
extern "C" {
#include <bigWig.h>
}
#endif

namespace runzelk {
namespace {

const std::string fixtures = FIXTURES_DIR "/scoring/";
// Used both for the expected values and for the scoring runs; the two must agree or every
// comparison of values breaks. It sums to 1, which the 0 expected for a one-leaf column relies on.
const std::vector<double> bg{0.3, 0.2, 0.2, 0.3};

// The track value of one column (states of ref, b, c), from the engine.
std::string value(const std::string& letters) {
    // Built on the first call and kept for later ones, while the engine is made anew each time.
    // The tree has to match the tree file named in settings_for, with leaves in the order ref, b,
    // c, since the letters are read in that order.
    static const testing::quiet_ptr model =
        testing::quiet("((ref:0.1,b:0.2):0.05,c:0.3);");
    const enumerate_engine engine(*model, bg);
    const auto scorer = engine.make_scorer();
    std::vector<std::uint8_t> column;
    // A letter's position in the string is its state, so "AA-" becomes 0, 0, 4. Pass no other
    // letters: find would return npos, which the cast turns into 255.
    for (char c : letters)
        column.push_back(
            static_cast<std::uint8_t>(std::string("ACGT-").find(c)));
    double back = 0.0, fore = 0.0;
    scorer->score(column.data(), back, fore);
    // Goes through the same rounding as the tracks' text, so tests can compare strings exactly.
    return track_value(std::log10(fore / back));
}

// Owns a path in /tmp for one test. mkstemp serves only to pick a unique name: its empty file is
// removed at once, and the path is that name plus the suffix, so nothing exists there until a test
// or a scoring run writes it. The destructor removes whatever is there by then.
struct scratch_file {
    std::string path;
    explicit scratch_file(const std::string& suffix) {
        char name[] = "/tmp/zelkscore-track-XXXXXX";
        const int fd = ::mkstemp(name);
        ::close(fd);
        ::unlink(name);
        path = std::string(name) + suffix;
    }
    ~scratch_file() { ::unlink(path.c_str()); }
    // Reads the file afresh on each call; a missing file gives an empty string.
    std::string text() const {
        std::ifstream in(path);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
};

scoring_settings settings_for(track_format format, const std::string& output,
                              std::uint32_t min_present, unsigned threads) {
    scoring_settings s;
    s.treefile = fixtures + "three-species.nwk";
    s.alignments = {fixtures + "two-chromosomes.maf"};
    s.bg = background{{bg[0], bg[1], bg[2], bg[3]}};
    s.format = format;
    s.output = output;
    s.min_present = min_present;
    s.threads = threads;
    return s;
}

// Runs the whole scoring into a scratch file and returns its text, which is read before the file
// is removed on return.
std::string track(track_format format, std::uint32_t min_present,
                  unsigned threads = 1) {
    const scratch_file out(".txt");
    score_alignments(settings_for(format, out.path, min_present, threads));
    return out.text();
}

TEST(TrackCoordinates, BedGraphIsZeroBasedHalfOpenWithRunsMerged) {
    const std::string aaa = value("AAA"), ccc = value("CCC"), aa = value("AA-"),
                      ggg = value("GGG");
    EXPECT_EQ(value("--G"), "0");  // one leaf, a background summing to 1
    const std::string expected =
        "chr1\t10\t14\t" + aaa + "\n" + "chr1\t14\t15\t" + ccc + "\n" +
        "chr1\t20\t23\t" + aa + "\n" + "chr2\t0\t2\t" + ggg + "\n" +
        "chr2\t2\t3\t0\n" + "chr2\t3\t4\t" + ggg + "\n";
    // The text must be identical whatever the thread count, line order included.
    for (unsigned threads : {1u, 3u})
        EXPECT_EQ(track(track_format::bedgraph, 1, threads), expected);
    // Requiring two present leaves drops the --G column. Its neighbours still do not merge, since
    // 0 to 2 and 3 to 4 do not touch.
    EXPECT_EQ(track(track_format::bedgraph, 2),
              "chr1\t10\t14\t" + aaa + "\nchr1\t14\t15\t" + ccc +
                  "\nchr1\t20\t23\t" + aa + "\nchr2\t0\t2\t" + ggg +
                  "\nchr2\t3\t4\t" + ggg + "\n");
}

TEST(TrackCoordinates, WigDeclaresEachStretchOneBased) {
    // Each string carries its own newline because wig writes one line per column, with no merging
    // of equal values.
    const std::string aaa = value("AAA") + "\n", ccc = value("CCC") + "\n",
                      aa = value("AA-") + "\n", ggg = value("GGG") + "\n";
    // Starts are the 0-based positions plus one: 10, 20 and 0 become 11, 21 and 1. A value of 0 is
    // still a scored column and does not end the stretch.
    EXPECT_EQ(track(track_format::wig, 1),
              "fixedStep chrom=chr1 start=11 step=1\n" + aaa + aaa + aaa + aaa +
                  ccc + "fixedStep chrom=chr1 start=21 step=1\n" + aa + aa +
                  aa + "fixedStep chrom=chr2 start=1 step=1\n" + ggg + ggg +
                  "0\n" + ggg);
    // The column with one leaf present is not scored: a new declaration.
    EXPECT_EQ(track(track_format::wig, 2),
              "fixedStep chrom=chr1 start=11 step=1\n" + aaa + aaa + aaa + aaa +
                  ccc + "fixedStep chrom=chr1 start=21 step=1\n" + aa + aa +
                  aa + "fixedStep chrom=chr2 start=1 step=1\n" + ggg + ggg +
                  "fixedStep chrom=chr2 start=4 step=1\n" + ggg);
}

TEST(TrackCoordinates, TsvPositionsAreOneBased) {
    const std::vector<std::string> lines =
        testing::lines(track(track_format::tsv, 1));
    // Two header lines plus 5 + 3 + 4 columns. Being an assertion, it stops the test before the
    // indexing below could run past the end.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "##leaves\tref\tb\tc");
    EXPECT_EQ(lines[1], "#chrom\tposition\tcolumn\tpresent\tback\tfore\tratio");
    const char* expected[] = {
        "chr1\t11\tAAA\t3", "chr1\t12\tAAA\t3", "chr1\t13\tAAA\t3",
        "chr1\t14\tAAA\t3", "chr1\t15\tCCC\t3", "chr1\t21\tAA-\t2",
        "chr1\t22\tAA-\t2", "chr1\t23\tAA-\t2", "chr2\t1\tGGG\t3",
        "chr2\t2\tGGG\t3",  "chr2\t3\t--G\t1",  "chr2\t4\tGGG\t3"};
    // The tab after the prefix makes the present count match as a whole field, so 3 cannot pass
    // for 30. The back, fore and ratio fields are not checked here.
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_EQ(lines[k + 2].substr(0, std::string(expected[k]).size() + 1),
                  std::string(expected[k]) + "\t");
}

#if RUNZELK_BIGWIG
struct bigwig_closer {
    void operator()(bigWigFile_t* f) const { bwClose(f); }
};

TEST(TrackCoordinates, BigWigReadsBackAsTheBedGraph) {
    const scratch_file out(".bw");
    score_alignments(settings_for(track_format::bigwig, out.path, 1, 2));
    // libBigWig needs its global set-up before a file is opened; the argument is a read buffer of
    // 131072 bytes.
    ASSERT_EQ(bwInit(1 << 17), 0);
    std::unique_ptr<bigWigFile_t, bigwig_closer> file(
        bwOpen(out.path.c_str(), nullptr, "r"));
    ASSERT_TRUE(file);
    // The chromosome sizes of the MAF's reference rows.
    ASSERT_EQ(file->cl->nKeys, 2);
    EXPECT_STREQ(file->cl->chrom[0], "chr1");
    EXPECT_EQ(file->cl->len[0], 1000u);
    EXPECT_STREQ(file->cl->chrom[1], "chr2");
    EXPECT_EQ(file->cl->len[1], 300u);

    std::string text;
    for (const char* chrom : {"chr1", "chr2"}) {
        // The range covers all of chr1 and reaches past the 300 bases of chr2, so one call serves
        // both. Intervals come back 0-based and half-open, as in bedGraph, and are printed without
        // shifting. The caller must free the result.
        bwOverlappingIntervals_t* got =
            bwGetOverlappingIntervals(file.get(), chrom, 0, 1000);
        ASSERT_NE(got, nullptr);
        for (std::uint32_t k = 0; k < got->l; ++k) {
            std::ostringstream line;
            line << chrom << '\t' << got->start[k] << '\t' << got->end[k]
                 << '\t' << track_value(got->value[k]) << '\n';
            text += line.str();
        }
        bwDestroyOverlappingIntervals(got);
    }
    // The float of each value prints as its 6 digits again.
    EXPECT_EQ(text, track(track_format::bedgraph, 1));
}
#else
// Same test name as in the other branch, so a build without the library reports it as skipped
// instead of losing it.
TEST(TrackCoordinates, BigWigReadsBackAsTheBedGraph) {
    GTEST_SKIP() << "built without libBigWig";
}
#endif

// The missing file comes second, after a valid alignment, so the run fails with readable input
// ahead of it. The older content must survive in both a text format and bigWig.
TEST(TrackCoordinates, AFailedRunLeavesNoFileOfThatName) {
    const scratch_file out(".txt");
    std::ofstream(out.path) << "older\n";
    scoring_settings s = settings_for(track_format::tsv, out.path, 1, 1);
    s.alignments.push_back(fixtures + "does-not-exist.maf");
    EXPECT_THROW(score_alignments(s), input_error);
    EXPECT_EQ(out.text(), "older\n");
    s.format = track_format::bigwig;
    EXPECT_THROW(score_alignments(s), input_error);
    EXPECT_EQ(out.text(), "older\n");
    // Nor any temporary file beside it.
    const std::string dir = out.path.substr(0, out.path.rfind('/'));
    const std::string base = out.path.substr(out.path.rfind('/') + 1);
    // ls prints bare names, hence the split into directory and base. grep exits with 0 only when a
    // line matches, and the pipeline returns its status, so a nonzero result means no leftover was
    // found.
    const std::string command =
        "ls '" + dir + "' | grep -c '^" + base + ".partial' > /dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace runzelk
