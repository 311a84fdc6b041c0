// A test switch of the library set for one scope.
#ifndef TRELVIK_TESTS_SUPPORT_SCOPEDSWITCH_H
#define TRELVIK_TESTS_SUPPORT_SCOPEDSWITCH_H

namespace trelvik_test {

// Sets a switch for a scope and restores it when the scope ends: Set
// answers the value it replaced.
template <typename T, T (*Set)(T)>
class ScopedSwitch {
public:
    explicit ScopedSwitch(T value) : m_Old(Set(value)) {}
    ~ScopedSwitch() { Set(m_Old); }
    ScopedSwitch(const ScopedSwitch&) = delete;
    ScopedSwitch& operator=(const ScopedSwitch&) = delete;

private:
    T m_Old;
};

}  // namespace trelvik_test

#endif
