#pragma once
// The start of a test program that stands on the libraries: the application with the key and
// focus handling that Vesk's main installs, a program folder of its own as the current folder,
// and the libraries loaded there as a program's start loads them, around RUN_ALL_TESTS.

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace fixture {

struct TestRun {
    // Each library's load and unload, in load order; they unload in the reverse order.
    std::vector<std::pair<void (*)(), void (*)()>> libraries = {};
    // Offscreen, a screen as large as a person's, for tests that look at whole frames.
    bool personSizedScreen = false;
    // Runs in the program folder before the libraries load (files a start finds there).
    std::function<void(const QString &programFolder)> beforeLoad = {};
    // Runs after the libraries load, before the tests.
    std::function<void()> afterLoad = {};
};

// main() of such a program; RUN_ALL_TESTS's result.
int runTests(int argc, char **argv, const TestRun &run);

} // namespace fixture
