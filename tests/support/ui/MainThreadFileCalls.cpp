// The C library's own inline versions of open would clash with the definitions below.
#undef _FORTIFY_SOURCE

#include "support/ui/MainThreadFileCalls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <mutex>

namespace {

// Set while a counter lives; read at every call of every thread.
struct Watch {
    // Guards the fields below: calls come in from any thread while the test's thread starts, reads
    // and stops the watch.
    std::mutex mutex;
    bool active = false;
    pthread_t thread{};
    std::string folder;
    std::vector<std::string> paths;
};

Watch& watch()
{
    // Made at first use, since a library may open files before this file's statics are set up, and
    // never deleted, since calls still come while the program exits.
    static Watch* const shared = new Watch;
    return *shared;
}

// Runs ahead of the real call, so look-ups that then fail are noted too, and the errno the caller
// sees is the one the real call leaves.
void noteCall(const char* path)
{
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    // `active` comes first because `thread` means nothing before the first watch; the null test
    // must precede the std::string below, which cannot be built from null.
    if (!w.active || !path || !pthread_equal(pthread_self(), w.thread))
        return;
    const std::string looked(path);
    // A plain text prefix, nothing resolved: with folder "/tmp/a", "/tmp/a/x" is kept, while "x"
    // looked up from inside that folder is not.
    if (looked.compare(0, w.folder.size(), w.folder) == 0)
        w.paths.push_back(looked);
}

template <typename Function> Function* next(const char* name)
{
    // RTLD_NEXT starts the search after this program, so it finds the definition that ours hides;
    // a plain look-up would return the wrapper itself and recurse without end.
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// Callers pass a mode only when the call may create a file, so reading the argument in other cases
// would be undefined.
mode_t modeOf(int flags, va_list arguments)
{
    // O_TMPFILE includes the O_DIRECTORY bit, so all its bits are compared; a bare `&` would take
    // a plain directory open for one that carries a mode.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

namespace UiTest {

MainThreadFileCalls::MainThreadFileCalls(std::string folder)
{
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    w.active = true;
    w.thread = pthread_self();
    w.folder = std::move(folder);
    // The shared record outlives each watch, so the paths of the previous one are dropped here.
    w.paths.clear();
}

MainThreadFileCalls::~MainThreadFileCalls()
{
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    w.active = false;
}

std::vector<std::string> MainThreadFileCalls::paths() const
{
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    return w.paths;
}

} // namespace UiTest

// Defined in the program, these come before the C library's for every library loaded, and pass each call on.
extern "C" {

int stat(const char* path, struct stat* status) noexcept
{
    noteCall(path);
    // Looked up once, at the first call; later calls reuse the pointer.
    static const auto real = next<int(const char*, struct stat*)>("stat");
    return real(path, status);
}

int lstat(const char* path, struct stat* status) noexcept
{
    noteCall(path);
    static const auto real = next<int(const char*, struct stat*)>("lstat");
    return real(path, status);
}

int stat64(const char* path, struct stat64* status) noexcept
{
    noteCall(path);
    static const auto real = next<int(const char*, struct stat64*)>("stat64");
    return real(path, status);
}

int lstat64(const char* path, struct stat64* status) noexcept
{
    noteCall(path);
    static const auto real = next<int(const char*, struct stat64*)>("lstat64");
    return real(path, status);
}

// `path` is noted as passed, without joining it to the directory `folder` refers to, so a relative
// one does not match an absolute watched folder.
int fstatat(int folder, const char* path, struct stat* status, int flags) noexcept
{
    noteCall(path);
    static const auto real = next<int(int, const char*, struct stat*, int)>("fstatat");
    return real(folder, path, status, flags);
}

int fstatat64(int folder, const char* path, struct stat64* status, int flags) noexcept
{
    noteCall(path);
    static const auto real = next<int(int, const char*, struct stat64*, int)>("fstatat64");
    return real(folder, path, status, flags);
}

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* status) noexcept
{
    noteCall(path);
    static const auto real = next<int(int, const char*, int, unsigned int, struct statx*)>("statx");
    return real(folder, path, flags, mask, status);
}

int access(const char* path, int mode) noexcept
{
    noteCall(path);
    static const auto real = next<int(const char*, int)>("access");
    return real(path, mode);
}

int faccessat(int folder, const char* path, int mode, int flags) noexcept
{
    noteCall(path);
    static const auto real = next<int(int, const char*, int, int)>("faccessat");
    return real(folder, path, mode, flags);
}

// Without noexcept, unlike the look-ups above, as the C library declares it: open is a thread
// cancellation point.
int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    noteCall(path);
    static const auto real = next<int(const char*, int, ...)>("open");
    // The mode is passed on even when the caller gave none; it is 0 then, and ignored because the
    // flags create nothing.
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    noteCall(path);
    static const auto real = next<int(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    noteCall(path);
    static const auto real = next<int(int, const char*, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    noteCall(path);
    static const auto real = next<int(int, const char*, int, ...)>("openat64");
    return real(folder, path, flags, mode);
}

} // extern "C"
