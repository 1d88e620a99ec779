// A shared library opened the first time a feature needs it. htslib and
// libBigWig bring libcurl, GnuTLS and Kerberos with them, whose binding
// took 6 of the 7.5 ms a zelkscore run needed to start; a run that seeks
// in no file and writes no bigWig now never loads them.
#pragma once

#include <cstring>
#include <string>

namespace runzelk {

class shared_library {
public:
    // Opens `soname` (the name the build found, as libhts.so.3), or throws
    // file_error saying which `feature` needs it and why it could not be
    // loaded.
    shared_library(const char* soname, const char* feature);
    shared_library(const shared_library&) = delete;
    shared_library& operator=(const shared_library&) = delete;

    // The function `name` as a pointer of type F, or file_error.
    template <class F>
    F function(const char* name) const {
        void* address = symbol(name);
        F f;
        static_assert(sizeof f == sizeof address, "a function pointer");
        std::memcpy(&f, &address, sizeof f);
        return f;
    }

private:
    void* symbol(const char* name) const;

    void* handle_;
    std::string soname_, feature_;
};

}  // namespace runzelk
