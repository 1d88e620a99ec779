// Helpers shared by the model tests.
#pragma once

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_steps.h"
#include "runzelk/ravezozo.h"

namespace runzelk::testing {

// Sends std::cerr into a string for as long as it lives.
class captured_cerr {
public:
    captured_cerr() : saved_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~captured_cerr() { std::cerr.rdbuf(saved_); }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* saved_;
};

// Builds a model without its progress messages cluttering the test log.
inline std::unique_ptr<ravezozo> quiet_model(const std::string& text) {
    captured_cerr quiet;
    return std::make_unique<ravezozo>(text);
}

// Destroys a model quietly.
struct quiet_delete {
    void operator()(ravezozo* model) const {
        captured_cerr quiet;
        delete model;
    }
};
using quiet_ptr = std::unique_ptr<ravezozo, quiet_delete>;

inline quiet_ptr quiet(const std::string& text) {
    return quiet_ptr(quiet_model(text).release());
}

// The whole report of the reference scorer as text.
inline std::string report(ravezozo& model, const std::vector<double>& bg) {
    std::ostringstream out;
    model.get_owscore("a", "", bg, out);
    return out.str();
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

inline const std::vector<double> uniform{0.25, 0.25, 0.25, 0.25};

// A failing case as the tests name it: the tree text and the background.
inline std::string describe_case(const std::string& tree,
                                 const std::vector<double>& bg) {
    std::ostringstream text;
    text << "tree " << tree << ", background";
    for (double value : bg) text << ' ' << value;
    return text.str();
}

}  // namespace runzelk::testing
