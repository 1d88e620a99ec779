/*
 * Builds the column engine whose foreground is taken under a prior of a chosen strength while its
 * background likelihood stays at the plain composition. make_prior_engine first asks for one
 * engine that takes both sets of values; failing that, it wraps two ordinary engines in a
 * split_engine. The scorers made from that pair run both halves on every column and keep one value
 * from each.
 */
#include "scoring/prior_strength.h"

#include "engines/engine_choice.h"

namespace runzelk {

namespace {

// `back` from the engine at the background, `fore` from the engine at the
// prior's parameters: for an engine that takes no prior of its own.
class split_scorer : public column_scorer {
public:
    split_scorer(std::unique_ptr<column_scorer> back,
                 std::unique_ptr<column_scorer> fore)
        : back_(std::move(back)), fore_(std::move(fore)) {}

    void score(const std::uint8_t* column, double& back,
               double& fore) override {
        // The interface hands out both likelihoods at once, so the one not wanted from each half
        // lands in `unused`.
        double unused = 0.0;
        back_->score(column, back, unused);
        fore_->score(column, unused, fore);
    }

    void score_scaled(const std::uint8_t* column, scaled& back,
                      scaled& fore) override {
        scaled unused;
        back_->score_scaled(column, back, unused);
        fore_->score_scaled(column, unused, fore);
    }

private:
    std::unique_ptr<column_scorer> back_;
    std::unique_ptr<column_scorer> fore_;
};

class split_engine : public column_engine {
public:
    split_engine(std::unique_ptr<column_engine> back,
                 std::unique_ptr<column_engine> fore)
        : back_(std::move(back)), fore_(std::move(fore)) {}

    std::unique_ptr<column_scorer> make_scorer() const override {
        return std::make_unique<split_scorer>(back_->make_scorer(),
                                              fore_->make_scorer());
    }
    std::uint64_t block_columns() const override {
        return fore_->block_columns();
    }

private:
    std::unique_ptr<column_engine> back_;
    std::unique_ptr<column_engine> fore_;
};

}  // namespace

std::unique_ptr<column_engine> make_prior_engine(const std::string& name,
                                                 const ravezozo& model,
                                                 const background& bg,
                                                 double concentration) {
    // At exactly 1 the scaled values would equal bg, so one ordinary engine gives both
    // likelihoods.
    if (concentration == 1.0) return make_column_engine(name, model, bg);
    // The Dirichlet parameters: 0.3,0.2,0.2,0.3 at concentration 10 becomes 3,2,2,3. They need not
    // sum to 1, while bg stays a composition for the background side.
    background alpha = bg;
    for (double& value : alpha.values) value *= concentration;
    // Null means the named engine has no form with a separate prior; the pair below then scores
    // each column twice.
    if (std::unique_ptr<column_engine> engine =
            make_prior_column_engine(name, model, bg, alpha))
        return engine;
    return std::make_unique<split_engine>(
        make_column_engine(name, model, bg),
        make_column_engine(name, model, alpha));
}

}  // namespace runzelk
