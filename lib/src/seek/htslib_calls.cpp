// htslib, opened once for every thread.
#include "seek/htslib_calls.h"

#include <htslib/hts_log.h>

#include "loading/shared_library.h"

namespace runzelk {

namespace {

// Runs as the initializer of the static in htslib(). The library object is static too, so it
// outlives this call and the pointers taken from it stay usable.
htslib_calls load() {
    static const shared_library library(
        RUNZELK_HTSLIB_SONAME,
        "seeking in bgzip-compressed alignments (--index, --shard, --region)");
    library.function<decltype(&hts_set_log_level)>("hts_set_log_level")(
        HTS_LOG_OFF);
    htslib_calls c;
    c.open = library.function<decltype(&bgzf_open)>("bgzf_open");
    c.close = library.function<decltype(&bgzf_close)>("bgzf_close");
    c.compression =
        library.function<decltype(&bgzf_compression)>("bgzf_compression");
    c.seek = library.function<decltype(&bgzf_seek)>("bgzf_seek");
    c.read = library.function<decltype(&bgzf_read)>("bgzf_read");
    c.getline = library.function<decltype(&bgzf_getline)>("bgzf_getline");
    c.mt = library.function<decltype(&bgzf_mt)>("bgzf_mt");
    return c;
}

}  // namespace

const htslib_calls& htslib() {
    // Initialization of a local static is thread-safe: one thread loads while others wait. If
    // load() throws, the next call tries again.
    static const htslib_calls calls = load();
    return calls;
}

}  // namespace runzelk
