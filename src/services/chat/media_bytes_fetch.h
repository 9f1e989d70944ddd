#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvik {

class SignedMediaUrlService;

// The bytes at a remote media address, signed under `mediaId` first when a
// signer and an id are given (a refused signature reads the address as it is).
// Throws when the download fails or answers anything but 200 ("Exception: HTTP 404").
[[nodiscard]] QCoro::Task<QByteArray> fetchMediaBytes(SignedMediaUrlService* signer, QString address,
                                                      std::optional<QString> mediaId);

} // namespace tolvik
