// dlopen and dlsym, their failures as exceptions.
#include "loading/shared_library.h"

#include <dlfcn.h>

#include "runzelk/errors.h"

namespace runzelk {

namespace {

// dlerror returns null when no error is pending, and a std::string must not be built from null.
std::string loader_message() {
    const char* why = dlerror();
    return why != nullptr ? why : "unknown reason";
}

}  // namespace

// RTLD_NOW resolves undefined functions here, so an incomplete library fails in the constructor,
// not at a later call.
shared_library::shared_library(const char* soname, const char* feature)
    : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)),
      soname_(soname),
      feature_(feature) {
    if (handle_ == nullptr)
        throw file_error(feature_ + " needs " + soname_ +
                         ", which cannot be loaded: " + loader_message());
}

void* shared_library::symbol(const char* name) const {
    // Discards any older error, so a message read below belongs to this lookup.
    dlerror();
    void* address = dlsym(handle_, name);
    if (address == nullptr)
        throw file_error(feature_ + " needs " + name + " from " + soname_ +
                         ": " + loader_message());
    return address;
}

}  // namespace runzelk
