#pragma once
// Runs the registered benchmarks and prints, for each pair (ours, reference), the line
// "ratio <name> <ours divided by reference>" from the fastest run of each.

#include <string>
#include <vector>

struct RatioPair {
    std::string name;      // printed name, e.g. "kdl06-write"
    std::string ours;      // benchmark name of our code
    std::string reference; // benchmark name of the hand-written reference
};

int runWithRatios(int argc, char **argv, const std::vector<RatioPair> &pairs);
