// The writers of each format (private to the tracks folder).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tracks/output_target.h"
#include "tracks/track_writer.h"

namespace runzelk {

// A format written as text in blocks: the output and its buffer.
class text_track : public track_writer {
public:
    explicit text_track(const std::string& path)
        : target_(path), out_(target_) {}
    void finish() override {
        out_.flush();
        target_.commit();
    }

protected:
    output_target target_;
    block_output out_;
};

std::unique_ptr<track_writer> open_tsv(const std::string& path,
                                       const std::vector<std::string>& leaves,
                                       bool header);
std::unique_ptr<track_writer> open_bedgraph(const std::string& path);
std::unique_ptr<track_writer> open_wig(const std::string& path);
std::unique_ptr<track_writer> open_bigwig(const std::string& path);

}  // namespace runzelk
