// The seam between the report writer and the ways of scoring a column.
//
// An engine is built once for a model and a background vector. Each thread
// that scores columns asks it for a scorer of its own, which may keep
// scratch space and reuse work between the columns it is handed; columns
// reach one scorer in report order, in runs of consecutive columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace runzelk {

class ravezozo;
struct background;

// Likelihoods of big trees fall far below the smallest double (a column of
// 600 leaves is around 1e-600): such a number is kept as a double times a
// power of two.
struct scaled {
    double mantissa = 0.0;  // the value is mantissa × 2^exponent
    std::int64_t exponent = 0;
};

class column_scorer {
public:
    virtual ~column_scorer() = default;
    // `column` holds one state code per leaf (0 A, 1 C, 2 G, 3 T, 4 gap) in
    // the model's leaf order. Writes the column's background and foreground
    // likelihoods; the all-gap column scores 1.0 and 1.0.
    virtual void score(const std::uint8_t* column, double& back,
                       double& fore) = 0;
    // The same with a scale beside each value, for trees whose likelihoods
    // leave the range of a double. An engine that keeps no scale gives its
    // doubles with exponent 0.
    virtual void score_scaled(const std::uint8_t* column, scaled& back,
                              scaled& fore) {
        double b = 0.0, f = 0.0;
        score(column, b, f);
        back = {b, 0};
        fore = {f, 0};
    }
};

// Scores one block of an engine's columns in parts that share no column
// and no work, so that several threads, each with a scorer of its own, can
// score one block side by side.
class block_part_scorer {
public:
    virtual ~block_part_scorer() = default;
    // `first` holds the state codes of the block's first column. Scores
    // the columns of part `part` into back[c] and fore[c], c counted from
    // the block's first column, and touches no other entry; every entry
    // must be 0.0 before the block's first part.
    virtual void score_part(const std::uint8_t* first, std::size_t part,
                            double* back, double* fore) = 0;
};

class column_engine {
public:
    virtual ~column_engine() = default;
    virtual std::unique_ptr<column_scorer> make_scorer() const = 0;
    // A scorer scores an aligned block of this many consecutive columns
    // together: runs on different threads should not split one, or each
    // thread scores what the other scores too.
    virtual std::uint64_t block_columns() const { return 1; }
    // How many parts a block splits into for a block_part_scorer, the
    // largest first; 0 when the engine's blocks do not split.
    virtual std::size_t block_parts() const { return 0; }
    virtual std::unique_ptr<block_part_scorer> make_part_scorer() const {
        return nullptr;
    }
};

// Builds the column engine `name` (one of column_engine_names()) for the
// model and the background values, which must be positive. Throws
// input_error for an unknown name, background_error for a background value
// that is not positive or that the engine cannot work with, count_error for
// a tree too large for the enumerate engine.
std::unique_ptr<column_engine> make_column_engine(const std::string& name,
                                                  const ravezozo& model,
                                                  const background& bg);

// "enumerate" and "prune".
std::vector<std::string> column_engine_names();

}  // namespace runzelk
