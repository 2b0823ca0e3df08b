#include "Platform/SecretServiceReach.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace Platform {

bool secretServiceGone(const GError* error)
{
    return error && (error->domain == G_DBUS_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR));
}

void forgetSecretService()
{
    secret_service_disconnect();
}

} // namespace Platform
