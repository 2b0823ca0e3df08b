#pragma once
// Reaching the Secret Service again. libsecret keeps one connection to the service, with its session, for the
// whole process: a daemon that was not there yet, or was started again since, is never asked until that
// connection is dropped. Main thread only, as the synchronous libsecret calls that use it.

#include <glib.h>

#include <functional>

namespace Platform {

// Whether a call failed because of the service itself (its daemon gone or not started, our session unknown to it)
// rather than because of the request.
bool secretServiceGone(const GError* error);

// Drops the kept connection: the next call looks for the service again.
void forgetSecretService();

// Opens the kept connection and its session without waiting for the service, which may first have to be started:
// the first call in the process otherwise waits for both. The answers come on the main thread's GLib context (the
// event loop's), then `answered` runs, whether the service was reached or not. Nothing is unlocked, so nothing is
// prompted for; a service not reached is looked for again by the next call, as after any failure.
void openSecretServiceAhead(std::function<void()> answered = {});

} // namespace Platform
