// How alignment files reach the readers: gzip told apart by content,
// standard input, read errors, input no reader should hold.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/read_blocks.h"

namespace runzelk {
namespace {

using testing::fixture;
using testing::read_blocks;
using testing::refusal;
using testing::show_blocks;

// The leaf names used with ucsc-example.maf; their order fixes the order of letters in the shown
// columns.
const std::vector<std::string> ucsc = {"hg16", "panTro1", "baboon", "mm4",
                                       "rn3"};

// Binary mode keeps every byte, since gzip files go through here as well as text.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string scratch(const std::string& name) {
    return ::testing::TempDir() + "/" + name;
}

void write_file(const std::string& path, const std::string& bytes) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test reads it back.
    std::ofstream(path, std::ios::binary) << bytes;
}

// `bytes` compressed into `path`, as gzip members of `member` bytes each.
void write_gzip(const std::string& path, const std::string& bytes,
                std::size_t member) {
    // Empties the file first because the loop opens it in append mode; without this, members left
    // by an earlier run would stay in front.
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    for (std::size_t from = 0; from < bytes.size(); from += member) {
        // Each round of open, write and close adds one complete gzip member; 250 bytes with member
        // 100 give three, of 100, 100 and 50 bytes.
        gzFile out = gzopen(path.c_str(), "ab");
        ASSERT_NE(out, nullptr);
        const std::string part = bytes.substr(from, member);
        ASSERT_EQ(gzwrite(out, part.data(), static_cast<unsigned>(part.size())),
                  static_cast<int>(part.size()));
        gzclose(out);
    }
}

// The expected result for the compressed copies: the same fixture read uncompressed, so no test
// repeats the blocks by hand.
std::vector<std::string> plain_blocks(const std::string& name,
                                      const std::vector<std::string>& leaves) {
    return show_blocks(read_blocks(fixture(name), leaves), leaves.size());
}

TEST(AlignmentInput, GzipIsToldByContentNotName) {
    const std::vector<std::string> fasta = {"hg38", "mm10", "rn6"};
    struct gz_case {
        const char* fixture;
        const char*
            written;  // a name that says nothing of gzip, or the usual one
        // Bytes of plain text per gzip member: 1 << 20 puts any fixture up to 1 MiB into one
        // member, while 100 cuts a longer one into a chain that the reader must follow to the end.
        std::size_t member;
        const std::vector<std::string>* leaves;
    };
    const std::vector<gz_case> cases = {
        {"ucsc-example.maf", "ucsc-example.maf.gz", 1 << 20, &ucsc},
        {"ucsc-example.maf", "compressed-but-named.maf", 1 << 20, &ucsc},
        {"ucsc-example.maf", "members.maf.gz", 100,
         &ucsc},  // bgzip-like members
        {"aligned.fa", "aligned.fa.gz", 1 << 20, &fasta},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        write_gzip(scratch(c.written), slurp(fixture(c.fixture)), c.member);
        EXPECT_EQ(show_blocks(read_blocks(scratch(c.written), *c.leaves),
                              c.leaves->size()),
                  plain_blocks(c.fixture, *c.leaves));
    }
    // And a plain file named as gzip.
    write_file(scratch("plain.maf.gz"), slurp(fixture("ucsc-example.maf")));
    // The opposite case: a .gz name on plain text must not send the file through decompression.
    EXPECT_EQ(
        show_blocks(read_blocks(scratch("plain.maf.gz"), ucsc), ucsc.size()),
        plain_blocks("ucsc-example.maf", ucsc));
}

TEST(AlignmentInput, TruncatedGzipIsAReadErrorOfTheFile) {
    const std::string whole = scratch("whole.maf.gz");
    write_gzip(whole, slurp(fixture("ucsc-example.maf")), 1 << 20);
    const std::string bytes = slurp(whole);
    const std::string cut = scratch("cut.maf.gz");
    // The gzip trailer is 8 bytes long, so cutting 12 also removes the last 4 bytes before it and
    // the stream breaks off early.
    write_file(cut, bytes.substr(0, bytes.size() - 12));  // no trailer
    EXPECT_EQ(refusal(cut, ucsc), cut + ": read error: unexpected end of file");
    // Keeps the 10-byte gzip header, so the file is still taken for gzip, and follows it with
    // bytes that do not decode. Only the start of the message is compared, as the rest is the
    // decompressor's wording.
    write_file(cut, bytes.substr(0, 10) +
                        std::string(200, '\x55'));  // broken deflate data
    EXPECT_EQ(refusal(cut, ucsc).rfind(cut + ": read error: ", 0), 0u)
        << refusal(cut, ucsc);
}

TEST(AlignmentInput, MissingFileIsNamed) {
    const std::string path = scratch("no-such-file.maf");
    EXPECT_EQ(refusal(path, ucsc),
              path + ": cannot open: No such file or directory");
}

// Reads `path` as standard input.
std::string from_stdin(const std::string& path,
                       std::vector<std::string>& shown) {
    // Keeps a duplicate of the real standard input, which is put back below so that later tests
    // find it unchanged.
    const int saved = dup(STDIN_FILENO);
    const int fd = open(path.c_str(), O_RDONLY);
    // Descriptor 0 now refers to the file, so the descriptor from open can be closed without
    // ending the input.
    dup2(fd, STDIN_FILENO);
    close(fd);
    std::string failure;
    try {
        shown = show_blocks(read_blocks("-", ucsc), ucsc.size());
    } catch (const alignment_error& error) {
        failure = error.where() + ": " + error.what();
    }
    dup2(saved, STDIN_FILENO);
    close(saved);
    return failure;
}

TEST(AlignmentInput, StandardInputPlainAndGzip) {
    write_gzip(scratch("stdin.maf.gz"), slurp(fixture("ucsc-example.maf")),
               1 << 20);
    // Both forms must give the blocks of the plain file, which shows that gzip is recognised on a
    // stream without a file name.
    for (const std::string& path :
         {fixture("ucsc-example.maf"), scratch("stdin.maf.gz")}) {
        std::vector<std::string> shown;
        EXPECT_EQ(from_stdin(path, shown), "");
        EXPECT_EQ(shown, plain_blocks("ucsc-example.maf", ucsc));
    }
    std::vector<std::string> shown;
    EXPECT_EQ(from_stdin(fixture("bad/size-field.maf"), shown),
              "standard input, line 3: row 'mm.chr1' holds 2 bases but its "
              "size field says 3");
}

TEST(AlignmentInput, WhatNoReaderShouldHoldIsRefused) {
    const std::string garbage = scratch("garbage.bin");
    // A fixed seed makes the garbage the same on each run, so a failure can be repeated.
    std::mt19937 random(20261221);
    std::string bytes(1 << 16, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    bytes[0] = 'Q';
    write_file(garbage, bytes);
    EXPECT_EQ(
        refusal(garbage, ucsc).rfind(garbage + ", line 1: not a MAF line", 0),
        0u);

    // One line longer than the text limit (never less than 1 MiB a line).
    const std::string long_line = scratch("long-line.maf");
    // The row holds 3 MiB of text against a limit of 1 MiB. Its size field says 3, but the length
    // is what must be reported.
    write_file(long_line,
               "a\ns hg16.chr1 0 3 + 100 " + std::string(3u << 20, 'A') + "\n");
    reader_options options;
    options.text_limit = 1 << 20;
    EXPECT_EQ(refusal(long_line, ucsc, options),
              long_line + ", line 2: line longer than 1048576 bytes");

    // A block whose rows together pass the text limit.
    const std::string big_block = scratch("big-block.maf");
    std::string text = "a\n";
    for (const char* name : {"hg16", "panTro1", "baboon"})
        text += std::string("s ") + name + ".c 0 400000 + 400000 " +
                std::string(400000, 'C') + "\n";
    write_file(big_block, text);
    EXPECT_EQ(
        refusal(big_block, ucsc, options),
        big_block + ", line 4: block holds more than 1048576 bytes of text");
}

}  // namespace
}  // namespace runzelk
