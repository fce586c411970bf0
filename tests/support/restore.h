#pragma once
// A global that a test changes, set back when the guard goes: also after a failed assertion,
// which leaves the test at once, so that it never leaks into the tests after it. (For a reset
// that is a call, qScopeGuard.)

#include <utility>

namespace fixture {

template <typename T>
class Restore {
public:
    // `variable` as it is now comes back.
    explicit Restore(T &variable) : m_variable(variable), m_saved(variable) {}
    // And `value` meanwhile.
    template <typename U>
    Restore(T &variable, U &&value) : Restore(variable)
    {
        variable = std::forward<U>(value);
    }
    ~Restore() { m_variable = m_saved; }
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

private:
    T &m_variable;
    T m_saved;
};

} // namespace fixture
