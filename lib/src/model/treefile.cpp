#include "runzelk/treefile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace runzelk {

namespace {

bool isblank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
           c == '\v';
}

}  // namespace

std::string lastword(const std::string& content) {
    std::size_t end = content.size();
    while (end > 0 && isblank(content[end - 1])) --end;
    std::size_t begin = end;
    while (begin > 0 && !isblank(content[begin - 1])) --begin;
    return content.substr(begin, end - begin);
}

std::string readtreefile(const std::string& path) {
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw treefile_error(std::strerror(errno));
    std::string content;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        content.append(buffer, got);
    if (std::ferror(file.get())) throw treefile_error(std::strerror(errno));
    return lastword(content);
}

}  // namespace runzelk
