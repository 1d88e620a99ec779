// A scorer whose own results are scaled numbers: its doubles are those
// results rounded to the nearest double (0 or infinity outside the range).
#pragma once

#include <cstdint>

#include "numerics/scaled_arith.h"
#include "runzelk/column_engine.h"

namespace runzelk {

class scaled_scorer : public column_scorer {
public:
    void score(const std::uint8_t* column, double& back, double& fore) final {
        scaled b, f;
        score_scaled(column, b, f);
        back = to_double(b);
        fore = to_double(f);
    }
};

}  // namespace runzelk
