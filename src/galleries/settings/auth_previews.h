#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

// The sign-in pages with fixture data and no backend, for screenshots.
// `variant`: "sign_in" or "sign_up" for the sign-in page; "syncing" or
// "failed" for the sync page.
std::unique_ptr<QWidget> makeAuthScreenPreview(const QString& variant);
std::unique_ptr<QWidget> makePostLoginSyncPreview(const QString& variant);

} // namespace tolvik
