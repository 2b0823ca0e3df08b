#pragma once
// Reaching the Secret Service again. libsecret keeps one connection to the service, with its session, for the
// whole process: a daemon that was not there yet, or was started again since, is never asked until that
// connection is dropped. Main thread only, as the synchronous libsecret calls that use it.

#include <glib.h>

namespace Platform {

// Whether a call failed because of the service itself (its daemon gone or not started, our session unknown to it)
// rather than because of the request.
bool secretServiceGone(const GError* error);

// Drops the kept connection: the next call looks for the service again.
void forgetSecretService();

} // namespace Platform
