#include "runzelk/ravezozo.h"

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

// Takes a file's bytes piece by piece and keeps only its last complete
// word and the word being read, so that memory follows the longest word,
// not the file.
class last_word_scanner {
public:
    void take(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (isblank(bytes[i])) {
                if (!current_.empty()) {
                    last_.swap(current_);
                    current_.clear();
                }
                continue;
            }
            std::size_t end = i;
            while (end < count && !isblank(bytes[end])) ++end;
            if (current_.size() + (end - i) > longest_tree_word)
                throw treefile_error(
                    "a word of the file is longer than " +
                    std::to_string(longest_tree_word) +
                    " bytes, longer than any tree that can be scored");
            current_.append(bytes + i, end - i);
            i = end - 1;
        }
    }
    std::string finish() { return current_.empty() ? last_ : current_; }

private:
    std::string last_;
    std::string current_;
};

}  // namespace

std::string last_word(const std::string& content) {
    last_word_scanner scanner;
    scanner.take(content.data(), content.size());
    return scanner.finish();
}

std::string read_tree_file(const std::string& path) {
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw treefile_error(std::strerror(errno));
    last_word_scanner scanner;
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    std::size_t got;
    while ((got = std::fread(buffer.get(), 1, 1 << 16, file.get())) > 0)
        scanner.take(buffer.get(), got);
    if (std::ferror(file.get())) throw treefile_error(std::strerror(errno));
    return scanner.finish();
}

}  // namespace runzelk
