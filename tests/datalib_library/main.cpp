#include "datalib/library.h"
#include "support/testmain.h"

int main(int argc, char **argv)
{
    // The library loads in a program folder of its own, as a program's start does.
    return fixture::runTests(argc, argv, {.libraries = {{kdl01Load, kdl01Unload}}});
}
