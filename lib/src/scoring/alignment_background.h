// --background auto: the background as the composition of the alignments.
#pragma once

#include <string>
#include <vector>

#include "scoring/alignment_scoring.h"
#include "runzelk/tree_model.h"

namespace runzelk {

// The shares of A, C, G and T among the present bases of the leaves' rows
// at every reference position of the alignments: the whole input, before
// any region or shard, so that every region and shard of a run is scored
// on the same background. A first reading of the files, as a shard's
// count is: standard input is refused. Throws input_error, also when a
// base is never seen (its share would be 0).
background alignment_background(const scoring_settings& settings,
                                const std::vector<std::string>& leaves);

// "0.29,0.21,0.2,0.3" with every digit the value needs, so that
// --background with the text gives the same scores.
std::string background_text(const background& bg);

}  // namespace runzelk
