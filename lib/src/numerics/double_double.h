// Double-double arithmetic: a number as the unevaluated sum hi + lo of two
// doubles with |lo| at most half an ulp of hi, 106 bits of mantissa from
// the hardware's doubles (an order of magnitude faster than the software
// __float128) over a double's range of exponents. Each operation is good
// to a few units of 2^-104 of its operands; no operation here is exact
// rounding. The error-free transformations below need every double
// operation rounded on its own: -ffp-contract=off, no fast-math.
#pragma once

#include <cmath>

namespace runzelk {

struct double_double {
    double hi = 0.0, lo = 0.0;

    double_double() = default;
    double_double(double x) : hi(x) {}  // implicit: every double is one
    double_double(double h, double l) : hi(h), lo(l) {}
    explicit operator double() const { return hi + lo; }
};

namespace double_double_detail {

// s + e = a + b exactly, for any a, b.
inline double_double two_sum(double a, double b) {
    const double s = a + b;
    const double v = s - a;
    return {s, (a - (s - v)) + (b - v)};
}

// s + e = a + b exactly, for |a| >= |b| (or a = 0).
inline double_double fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Dekker's split: a = high + low, each with at most 26 significant bits.
inline void split(double a, double& high, double& low) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    high = t - (t - a);
    low = a - high;
}

// p + e = a * b exactly (barring overflow).
inline double_double two_product(double a, double b) {
    const double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

}  // namespace double_double_detail

inline double_double operator+(double_double a, double_double b) {
    using namespace double_double_detail;
    const double_double s = two_sum(a.hi, b.hi);
    const double_double t = two_sum(a.lo, b.lo);
    const double_double u = fast_two_sum(s.hi, s.lo + t.hi);
    return fast_two_sum(u.hi, u.lo + t.lo);
}

inline double_double operator-(double_double a) { return {-a.hi, -a.lo}; }

inline double_double operator-(double_double a, double_double b) {
    return a + -b;
}

inline double_double operator*(double_double a, double_double b) {
    using namespace double_double_detail;
    const double_double p = two_product(a.hi, b.hi);
    return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline double_double operator/(double_double a, double_double b) {
    using namespace double_double_detail;
    const double first = a.hi / b.hi;
    const double_double rest = a - b * first;
    return fast_two_sum(first, rest.hi / b.hi);
}

// sqrt(v), 0 for v <= 0: the double root and one Newton step.
inline double_double square_root(double_double v) {
    using namespace double_double_detail;
    if (!(v.hi > 0)) return {};
    const double y = std::sqrt(v.hi);
    const double_double rest = v - two_product(y, y);
    return fast_two_sum(y, rest.hi / (2 * y));
}

inline double_double& operator+=(double_double& a, double_double b) {
    return a = a + b;
}
inline double_double& operator*=(double_double& a, double_double b) {
    return a = a * b;
}

inline bool operator<(double_double a, double_double b) {
    return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}
inline bool operator>(double_double a, double_double b) { return b < a; }
inline bool operator<=(double_double a, double_double b) {
    return a.hi < b.hi || (a.hi == b.hi && a.lo <= b.lo);
}
inline bool operator>=(double_double a, double_double b) { return b <= a; }
inline bool operator==(double_double a, double_double b) {
    return a.hi == b.hi && a.lo == b.lo;
}
inline bool operator!=(double_double a, double_double b) { return !(a == b); }

}  // namespace runzelk
