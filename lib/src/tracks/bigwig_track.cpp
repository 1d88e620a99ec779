// bigWig through libBigWig. Its header lists every chromosome with its
// size before the first value, and the columns stream, so the runs are
// spooled to an anonymous temporary file and the bigWig is written from
// it at the end; memory does not grow with the alignment.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "runzelk/errors.h"
#include "tracks/text_tracks.h"
#include "tracks/value_runs.h"

#include "tracks/bigwig_calls.h"

namespace runzelk {

namespace {

// One fixed-size record of the temporary file, written and read back as raw memory by the same
// process, so its layout needs no portable form.
struct spooled_run {
    std::uint32_t chrom = 0;  // index in the chromosome list
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    float value = 0.0f;
};

// Closing goes through the loaded table too. On a file opened for writing, bwClose also completes
// it, so this destructor is part of producing the output.
struct bigwig_closer {
    void operator()(bigWigFile_t* file) const { bigwig().close(file); }
};
using bigwig_file = std::unique_ptr<bigWigFile_t, bigwig_closer>;

struct spool_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void start_library() {
    // The static makes the initialization happen once per process, however many tracks are
    // written; if it throws, the next track tries again.
    static const bool started = [] {
        if (bigwig().init(1 << 17) != 0)
            throw write_error("cannot start libBigWig");
        return true;
    }();
    (void)started;
}

// An unnamed temporary file in TMPDIR, or else beside the output (a
// genome's runs take gigabytes: /tmp is often small on cluster nodes).
std::FILE* open_spool(const std::string& beside) {
    const char* tmp_dir = std::getenv("TMPDIR");
    // The directory part is kept with its slash: "out/a.bw" gives "out/". Without a slash, rfind
    // returns npos, npos + 1 is 0 and the result is empty, which the next step turns into the
    // current directory.
    std::string dir = tmp_dir != nullptr && *tmp_dir != '\0'
                          ? std::string(tmp_dir)
                          : beside.substr(0, beside.rfind('/') + 1);
    if (dir.empty()) dir = ".";
    std::string name = dir + "/zelkscore-spool-XXXXXX";
    // The name is removed as soon as the file is open. The data lives on until the stream is
    // closed, so nothing is left behind even if the process is killed.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return nullptr;
    ::unlink(name.c_str());
    std::FILE* file = ::fdopen(fd, "w+b");
    // fdopen takes over the descriptor only when it succeeds.
    if (file == nullptr) ::close(fd);
    return file;
}

// Takes either single columns, which runs_ joins into runs, or runs that are already whole; both
// ways end in spool(). The bigWig itself is not opened before finish(), when the chromosome sizes
// are known.
class bigwig_track : public track_writer, public run_writer {
public:
    explicit bigwig_track(const std::string& path)
        : target_(path),
          spool_(open_spool(target_.temp_path())),
          runs_([this](const value_run& run) { spool(run); }) {
        // libBigWig opens its output by path, and check_written opens it a second time to read it,
        // so a stream such as standard output will not do.
        if (!target_.renamed())
            throw write_error("cannot write a bigWig to " + target_.name() +
                              ": it needs a regular file");
        if (!spool_)
            throw write_error(std::string("cannot create a temporary file: ") +
                              std::strerror(errno));
    }

    bool add(const track_chrom& chrom, const scored_column& column) override {
        check_position(chrom, column.position);
        // A run ended by this column is spooled on the chromosome before.
        const bool added = runs_.add(chrom, column);
        if (chroms_.empty() || chroms_.back().name != chrom.name)
            chroms_.push_back(chrom);
        return added;
    }

    void add(const track_chrom& chrom, const value_run& run) override {
        check_position(chrom, run.end - 1);
        // Here the chromosome is entered before spooling, since the run belongs to it and spool()
        // files runs under the last entry. Comparing with that entry alone means a chromosome's
        // runs must arrive together.
        if (chroms_.empty() || chroms_.back().name != chrom.name)
            chroms_.push_back(chrom);
        spool(run);
    }

    void finish() override {
        // Sends the run still being gathered to the spool, so it has to come before the flush. The
        // commit comes last: a failure in writing or in reading back throws before it.
        runs_.finish();
        if (std::fflush(spool_.get()) != 0) spool_failed();
        write_bigwig();
        target_.commit();
    }

private:
    static void check_position(const track_chrom& chrom,
                               std::uint64_t position) {
        // The bound is one below the largest 32-bit number because a run's end is its last
        // position plus one: position 4294967294 gives the end 4294967295, which still fits.
        if (position >= std::numeric_limits<std::uint32_t>::max())
            throw write_error("cannot write position " +
                              std::to_string(position + 1) + " of " +
                              chrom.name + " to a bigWig (at most 2^32 - 1)");
    }

    [[noreturn]] void spool_failed() {
        throw write_error(
            std::string("cannot write the bigWig's temporary file: ") +
            std::strerror(errno));
    }

    void spool(const value_run& run) {
        spooled_run record;
        record.chrom = static_cast<std::uint32_t>(chroms_.size() - 1);
        record.start = static_cast<std::uint32_t>(run.start);
        record.end = static_cast<std::uint32_t>(run.end);
        record.value = std::strtof(run.value.c_str(), nullptr);
        if (std::fwrite(&record, sizeof record, 1, spool_.get()) != 1)
            spool_failed();
        // The listed size grows to cover the data. A chromosome that comes with size 0 and has
        // runs ending at 500 and 900 is listed with 900; a larger given size stays as it is.
        std::uint64_t& size = chroms_.back().size;
        if (size < run.end) size = run.end;
        last_ = record;
        any_ = true;
    }

    [[noreturn]] void bigwig_failed(const std::string& what) {
        throw write_error("cannot write the bigWig " + target_.name() + ": " +
                          what);
    }

    // Converts chroms_ into the parallel arrays libBigWig takes. The names point into chroms_,
    // which must not change during the call, and the list keeps its order, so index k here is the
    // chrom of the spooled records.
    void write_header(bigWigFile_t* file) {
        std::vector<const char*> names;
        std::vector<std::uint32_t> sizes;
        for (const track_chrom& c : chroms_) {
            if (c.size > std::numeric_limits<std::uint32_t>::max())
                bigwig_failed(c.name + " is longer than a bigWig holds");
            names.push_back(c.name.c_str());
            sizes.push_back(static_cast<std::uint32_t>(c.size));
        }
        if (bigwig().create_header(file, 10) != 0) bigwig_failed("no header");
        // The chromosome list has to be attached to the file before the header is written, because
        // it is written along with it.
        file->cl =
            bigwig().create_chrom_list(names.data(), sizes.data(),
                                       static_cast<std::int64_t>(names.size()));
        if (file->cl == nullptr || bigwig().write_header(file) != 0)
            bigwig_failed("no header");
    }

    // Each chromosome's runs: the first starts a block of intervals, the
    // rest are appended in batches.
    void write_runs(bigWigFile_t* file) {
        std::rewind(spool_.get());
        std::vector<spooled_run> batch(4096);
        // A value that no chromosome index takes, so the first record always starts a block.
        std::uint32_t current = std::numeric_limits<std::uint32_t>::max();
        std::size_t got = 0;
        while ((got = std::fread(batch.data(), sizeof batch[0], batch.size(),
                                 spool_.get())) > 0) {
            for (std::size_t k = 0; k < got; ++k) {
                const spooled_run& r = batch[k];
                int status = 0;
                if (r.chrom != current) {
                    const char* name = chroms_[r.chrom].name.c_str();
                    // Only this call names the chromosome; appended intervals continue the one
                    // named last. Records of chromosomes 0, 0, 1 therefore give add, append, add.
                    status = bigwig().add_intervals(file, &name, &r.start,
                                                    &r.end, &r.value, 1);
                    current = r.chrom;
                } else {
                    status = bigwig().append_intervals(file, &r.start, &r.end,
                                                       &r.value, 1);
                }
                if (status != 0) bigwig_failed("libBigWig refused an interval");
            }
        }
        // fread returns 0 at the end of the file and on an error alike, so the two are told apart
        // here; otherwise a failed read would yield a shortened bigWig.
        if (std::ferror(spool_.get())) spool_failed();
    }

    // libBigWig does not report failed writes (bwClose returns nothing):
    // the file is read back, up to its last value.
    void check_written() {
        bigwig_file file(
            bigwig().open(target_.temp_path().c_str(), nullptr, "r"));
        if (!file) bigwig_failed("the file written cannot be read back");
        if (!any_) return;
        bwOverlappingIntervals_t* found = bigwig().overlapping_intervals(
            file.get(), chroms_[last_.chrom].name.c_str(), last_.start,
            last_.end);
        // The last run went in as one interval, so one is expected back. Comparing floats exactly
        // is right here, as both sides are the same 32-bit value, stored without conversion.
        const bool there =
            found != nullptr && found->l == 1 && found->value[0] == last_.value;
        // Released before the failure is thrown, as nothing else owns the result.
        if (found != nullptr) bigwig().destroy_intervals(found);
        if (!there) bigwig_failed("the file written is incomplete");
    }

    void write_bigwig() {
        // libBigWig divides by the number of values: it cannot write a
        // bigWig without any (it would end the process).
        if (!any_)
            throw input_error("cannot write the bigWig " + target_.name() +
                              ": no position has a track value (an empty "
                              "region or bedGraph, or none with "
                              "--min-present leaves), and a bigWig needs "
                              "at least one");
        start_library();
        {
            // The inner scope closes the file before check_written opens it again; read earlier,
            // it would still be unfinished.
            bigwig_file file(
                bigwig().open(target_.temp_path().c_str(), nullptr, "w"));
            if (!file) bigwig_failed(std::strerror(errno));
            write_header(file.get());
            write_runs(file.get());
        }
        check_written();
    }

    // Declared before spool_ because members are initialized in this order and open_spool needs
    // the target's temporary path.
    output_target target_;
    std::unique_ptr<std::FILE, spool_closer> spool_;
    std::vector<track_chrom> chroms_;
    // Its callback holds this object's address, so a track must stay where it was built, as it
    // does behind the unique_ptr.
    value_runs runs_;
    // Meaningful once any_ is true; check_written looks up this run.
    spooled_run last_;
    bool any_ = false;
};

}  // namespace

bool bigwig_built_in() { return true; }

std::unique_ptr<track_writer> open_bigwig(const std::string& path) {
    if (path.empty())
        throw input_error("a bigWig needs an output file (--output)");
    return std::make_unique<bigwig_track>(path);
}

std::unique_ptr<run_writer> open_bigwig_runs(const std::string& path) {
    if (path.empty())
        throw input_error("a bigWig needs an output file (--output)");
    return std::make_unique<bigwig_track>(path);
}

}  // namespace runzelk
