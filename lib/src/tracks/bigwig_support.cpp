// What a build says about its bigWig output.
#include "runzelk/errors.h"
#include "tracks/track_format.h"

namespace runzelk {

void require_bigwig(const std::string& what) {
    if (!bigwig_built_in())
        throw input_error(what +
                          " needs bigWig output, which this build lacks: "
                          "install libBigWig (Debian package libbigwig-dev) "
                          "and build again");
}

}  // namespace runzelk
