// Where a track goes. A regular file is written under a temporary name
// beside it and renamed over it once complete, so that a failed run never
// leaves a half-written file under the name asked for; standard output and
// files that are not regular (a device, a pipe) are written directly.
#pragma once

#include <string>
#include <string_view>

namespace runzelk {

class output_target {
public:
    // Empty `path`: standard output. Throws write_error when the file
    // cannot be created.
    explicit output_target(const std::string& path);
    // Without commit(), removes the temporary file.
    ~output_target();
    output_target(const output_target&) = delete;
    output_target& operator=(const output_target&) = delete;

    // The output as the error messages name it.
    const std::string& name() const { return name_; }
    // Whether the output is a temporary regular file (a path to reopen).
    bool renamed() const { return !temp_.empty(); }
    const std::string& temp_path() const { return temp_; }

    // Writes all of `data`, again after short writes. Throws write_error.
    void write(std::string_view data);
    // Closes the file and gives it its name. Throws write_error.
    void commit();

private:
    std::string name_;
    std::string path_;  // the final name, symbolic links resolved
    std::string temp_;  // empty when written directly
    int fd_ = -1;
    bool owned_ = false;  // fd_ is ours to close
    bool committed_ = false;
};

// Collects text and writes it to a target in blocks.
class block_output {
public:
    explicit block_output(output_target& target) : target_(target) {}
    void append(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= block_size) flush();
    }
    std::string& buffer() { return buffer_; }
    void flush_if_big() {
        if (buffer_.size() >= block_size) flush();
    }
    void flush();

private:
    static constexpr std::size_t block_size = std::size_t{1} << 16;
    output_target& target_;
    std::string buffer_;
};

}  // namespace runzelk
