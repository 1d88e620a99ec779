/*
 * Opens an output, writes to it and puts it in place. The constructor picks standard output, a
 * non-regular file opened directly, or a temporary file beside the target; an empty temp_ tells
 * the later calls that there is nothing to rename or unlink. After the writes, commit() closes and
 * renames; a target destroyed before that removes its temporary file. Failures throw write_error
 * through refuse().
 */
#include "tracks/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "runzelk/errors.h"
#include "tracks/temporary_files.h"

namespace runzelk {

namespace {

[[noreturn]] void refuse(const std::string& what, const std::string& name,
                         int error) {
    throw write_error("cannot " + what + " " + name + ": " +
                      std::strerror(error));
}

// The folder of `path` as given.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "out.tsv" gives ".", "/out.tsv" gives "/", "a/b/out.tsv" gives "a/b".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with symbolic links resolved, when it names something.
std::string resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    // A name that does not exist yet cannot be resolved and is kept as given.
    if (real == nullptr) return path;
    std::string result = real;
    std::free(real);
    return result;
}

}  // namespace

output_target::output_target(const std::string& path) {
    if (path.empty()) {
        name_ = "standard output";
        fd_ = STDOUT_FILENO;
        return;
    }
    name_ = "'" + path + "'";
    path_ = resolved(path);
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) refuse("open", name_, errno);
        owned_ = true;
        return;
    }
    // Remembered before the file exists, so that a signal the moment
    // mkstemp has made it still removes it (unlinking a name not yet made
    // does nothing).
    temp_ = path_ + ".partial-XXXXXX";
    remember_temporary(temp_.c_str());
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) {
        // Kept at once, since the calls before refuse() may change errno.
        const int error = errno;
        forget_temporary(temp_.c_str());
        temp_.clear();
        refuse("create a temporary file in the folder '" + folder_of(path) +
                   "' (the output is written beside its name, then renamed) "
                   "for",
               name_, error);
    }
    owned_ = true;
    // umask can only be read by setting it, hence the second call. mkstemp makes the file 0600; a
    // mask of 022 turns that into the usual 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

output_target::~output_target() {
    if (owned_ && fd_ >= 0) ::close(fd_);
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
    if (!temp_.empty()) forget_temporary(temp_.c_str());
}

void output_target::write(std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd_, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            refuse("write to", name_, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

void output_target::commit() {
    if (owned_) {
        const int fd = fd_;
        // Cleared first, so that the destructor does not close the descriptor again when refuse()
        // throws.
        fd_ = -1;
        if (::close(fd) != 0) refuse("write to", name_, errno);
    }
    if (!temp_.empty() && ::rename(temp_.c_str(), path_.c_str()) != 0)
        refuse("rename the finished output to", name_, errno);
    committed_ = true;
}

void block_output::flush() {
    target_.write(buffer_);
    buffer_.clear();
}

}  // namespace runzelk
