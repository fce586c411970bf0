// The shared library vskrt is made of the platform modules; this file only gives it a source.
namespace vsk {
const char *runtimeName() { return "vskrt"; }
}
