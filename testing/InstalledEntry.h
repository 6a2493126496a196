// An entry point installed for one test and taken out again.
#pragma once

#include <utility>

namespace rtest {

template <class Point, class F>
struct Installed {
    Installed(Point &p, F f) : point(p) { point.install(std::move(f)); }
    ~Installed() { point.install(nullptr); }
    Installed(const Installed &) = delete;
    Installed &operator=(const Installed &) = delete;
    Point &point;
};

} // namespace rtest
