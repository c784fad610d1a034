#pragma once
// The benchmark's scenarios: each runs in a start of the program of its own and reports named figures.
#include <string>
#include <vector>

#include "bench/window/driver.h"

namespace windowbench {

struct Figure
{
    // The name a scenario reports it under, and the longest wait the program aims at (0: none).
    std::string name;
    double targetMillis = 0;
};

struct Scenario
{
    std::string name;
    // What the run does, for --list.
    std::string what;
    // How many of the photos it needs.
    int photos = 0;
    std::vector<Figure> figures;
    ScenarioBody body;
};

// Every scenario, in the order the benchmark runs them.
std::vector<Scenario> scenarios();

} // namespace windowbench
