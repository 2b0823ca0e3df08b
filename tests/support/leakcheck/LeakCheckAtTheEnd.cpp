// Linked into every test program. Under LeakSanitizer the leak check runs once the tests have ended, while the
// process's threads still run, instead of at exit: at exit Qt's D-Bus connection manager (a detached thread) may
// still be ending, and its thread data, held by nothing but that ending thread, would be reported as lost.

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define KAVO_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVO_LEAK_CHECK 1
#endif
#endif

#ifdef KAVO_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckAtTheEnd : public testing::Environment {
public:
    // Ends the process with LeakSanitizer's exit code when something leaked; the check at exit no longer runs.
    void TearDown() override { __lsan_do_leak_check(); }
};

[[maybe_unused]] testing::Environment* const leakCheckAtTheEnd =
    testing::AddGlobalTestEnvironment(new LeakCheckAtTheEnd);

} // namespace
#endif
