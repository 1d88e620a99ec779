// libBigWig, opened once for every thread.
#include "tracks/bigwig_calls.h"

#include "loading/shared_library.h"
#include "runzelk/errors.h"

namespace runzelk {

namespace {

// Each pointer takes its type from the declaration in bigWig.h, so calls through the table are
// checked like direct ones. The library object is static because the pointers are used long after
// this returns.
bigwig_calls load() {
    static const shared_library library(RUNZELK_BIGWIG_SONAME, "bigWig output");
    bigwig_calls c;
    c.init = library.function<decltype(&bwInit)>("bwInit");
    c.open = library.function<decltype(&bwOpen)>("bwOpen");
    c.close = library.function<decltype(&bwClose)>("bwClose");
    c.create_header = library.function<decltype(&bwCreateHdr)>("bwCreateHdr");
    c.create_chrom_list =
        library.function<decltype(&bwCreateChromList)>("bwCreateChromList");
    c.write_header = library.function<decltype(&bwWriteHdr)>("bwWriteHdr");
    c.add_intervals =
        library.function<decltype(&bwAddIntervals)>("bwAddIntervals");
    c.append_intervals =
        library.function<decltype(&bwAppendIntervals)>("bwAppendIntervals");
    c.overlapping_intervals =
        library.function<decltype(&bwGetOverlappingIntervals)>(
            "bwGetOverlappingIntervals");
    c.destroy_intervals =
        library.function<decltype(&bwDestroyOverlappingIntervals)>(
            "bwDestroyOverlappingIntervals");
    return c;
}

}  // namespace

const bigwig_calls& bigwig() {
    try {
        // Loaded by the first caller, with other threads waiting for it. An exception leaves the
        // static uninitialized, so a later call tries again.
        static const bigwig_calls calls = load();
        return calls;
    } catch (const file_error& e) {
        // Callers here are producing output, so a library that cannot be loaded reaches them as a
        // write_error with the same message.
        throw write_error(e.what());
    }
}

}  // namespace runzelk
