#pragma once

#include <QString>

namespace tolvik {

// Deployment addresses the services read at call time. Start-up sets them from
// the loaded .env; tests point them at the in-process stand-in.
class AppConstants
{
public:
    AppConstants() = delete;

    // The backend's base address, without a trailing "/": API paths such as
    // "/api/v1/users/me" are appended to it directly. The development address
    // when nothing (or an empty value) was set.
    static QString backendUrl();
    static void setBackendUrl(const QString& url);

    static QString defaultBackendUrl() { return QStringLiteral("http://127.0.0.1:8787"); }

    // The hosted sign-in and storage service's address as configured, or empty
    // when none is (public media URLs are then left as stored paths).
    static QString supabaseUrl();
    static void setSupabaseUrl(const QString& url);
};

} // namespace tolvik
