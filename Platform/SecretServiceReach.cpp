/*
 * Tells failures of the Secret Service connection from failures of a request, and drops or opens
 * the connection that libsecret shares across the process.
 */
#include "Platform/SecretServiceReach.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <memory>
#include <utility>

namespace Platform {

bool secretServiceGone(const GError* error)
{
    return error && (error->domain == G_DBUS_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR));
}

void forgetSecretService()
{
    secret_service_disconnect();
}

void openSecretServiceAhead(std::function<void()> answered)
{
    // Takes over the heap copy of `answered` that travels as the user data, so it is freed after
    // the one answer, also when the opening failed.
    const auto opened = [](GObject*, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::function<void()>> then(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        // The connection stays kept by libsecret when it opened; a failure keeps nothing.
        if (SecretService* service = secret_service_get_finish(result, &error))
            g_object_unref(service);
        g_clear_error(&error);
        if (*then)
            (*then)();
    };
    secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, opened, new std::function<void()>(std::move(answered)));
}

} // namespace Platform
