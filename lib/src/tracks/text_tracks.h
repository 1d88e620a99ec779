// The writers of each format (private to the tracks folder).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "tracks/output_target.h"
#include "tracks/track_writer.h"

namespace runzelk {

std::unique_ptr<track_writer> opentsv(const std::string& path,
                                      std::size_t leaves, bool header);
std::unique_ptr<track_writer> openbedgraph(const std::string& path);
std::unique_ptr<track_writer> openwig(const std::string& path);
std::unique_ptr<track_writer> openbigwig(const std::string& path);

}  // namespace runzelk
