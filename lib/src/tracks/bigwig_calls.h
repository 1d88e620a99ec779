// libBigWig's functions, the library loaded at the first call to
// bigwig() (write_error where it cannot be).
#pragma once

// Local files only: without NOCURL the header wants curl's, for types
// that are pointers in the structures either way.
#define NOCURL
extern "C" {
#include <bigWig.h>
}

namespace runzelk {

struct bigwig_calls {
    decltype(&bwInit) init;
    decltype(&bwOpen) open;
    decltype(&bwClose) close;
    decltype(&bwCreateHdr) create_header;
    decltype(&bwCreateChromList) create_chrom_list;
    decltype(&bwWriteHdr) write_header;
    decltype(&bwAddIntervals) add_intervals;
    decltype(&bwAppendIntervals) append_intervals;
    decltype(&bwGetOverlappingIntervals) overlapping_intervals;
    decltype(&bwDestroyOverlappingIntervals) destroy_intervals;
};

const bigwig_calls& bigwig();

}  // namespace runzelk
