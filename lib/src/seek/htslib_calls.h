// htslib's BGZF functions, htslib loaded at the first call to htslib()
// (file_error where it cannot be), its log silenced: its messages are ours
// to give.
#pragma once

#include <htslib/bgzf.h>

namespace runzelk {

struct htslib_calls {
    decltype(&bgzf_open) open;
    decltype(&bgzf_close) close;
    decltype(&bgzf_compression) compression;
    decltype(&bgzf_seek) seek;
    decltype(&bgzf_read) read;
    decltype(&bgzf_getline) getline;
    decltype(&bgzf_mt) mt;
};

const htslib_calls& htslib();

}  // namespace runzelk
