/*
 * Runs the tests with the kdl01 library loaded and a person-sized screen.
 */
#include "datalib/library.h"
#include "support/testmain.h"

int main(int argc, char **argv)
{
    return fixture::runTests(argc, argv, {.libraries = {{kdl01Load, kdl01Unload}}, .personSizedScreen = true});
}
