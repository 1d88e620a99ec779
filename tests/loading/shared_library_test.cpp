// Libraries opened on demand: a function found and called, and the two
// refusals, each naming the feature that needed the library.
#include "loading/shared_library.h"

#include <gtest/gtest.h>

#include <string>

#include "runzelk/errors.h"

namespace runzelk {
namespace {

std::string refusal(const char* soname, const char* function) {
    try {
        const shared_library library(soname, "a feature");
        library.function<int (*)(int)>(function);
    } catch (const file_error& e) {
        return e.what();
    }
    return "";
}

TEST(SharedLibrary, FindsAndCallsAFunction) {
    const shared_library c("libc.so.6", "a feature");
    EXPECT_EQ(c.function<int (*)(int)>("abs")(-3), 3);
}

TEST(SharedLibrary, RefusalsNameTheFeatureAndWhatIsMissing) {
    const std::string absent = refusal("libzelk-absent.so.9", "abs");
    EXPECT_EQ(absent.rfind("a feature needs libzelk-absent.so.9, which "
                           "cannot be loaded: ",
                           0),
              0u)
        << absent;
    const std::string no_symbol = refusal("libc.so.6", "zelk_no_such_call");
    EXPECT_EQ(no_symbol.rfind(
                  "a feature needs zelk_no_such_call from libc.so.6: ", 0),
              0u)
        << no_symbol;
}

}  // namespace
}  // namespace runzelk
