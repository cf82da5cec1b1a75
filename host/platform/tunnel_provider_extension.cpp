/*
 * Locates, reads and writes the small JSON file that tells the host on which socket the
 * packet-tunnel extension listens. Reading resolves a relative socket against the file's own
 * folder, while writing stores the path as it stands. Both report failure through the return value
 * and put a text in `error` when the caller gave one.
 */
#include "tunnel_provider_extension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace mirrow::host {
namespace {

void setError(QString *target, const QString &text) {
    if (target) *target = text;
}

}  // namespace

QString TunnelExtensionDescriptor::bundledPath(const QString &executableFolder) {
    // The ".." is resolved on the text alone, so neither folder has to exist:
    // "/opt/M/Contents/MacOS" gives "/opt/M/Contents/PlugIns/PacketTunnel.appex".
    return QDir::cleanPath(QDir(executableFolder).filePath(QStringLiteral("../PlugIns/") + kFileName));
}

std::optional<TunnelExtensionDescriptor> TunnelExtensionDescriptor::read(const QString &file,
                                                                         QString *error) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(file, input.errorString()));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &parseError);
    // Looking this up before the parse check is harmless: a failed parse leaves an empty object,
    // and a missing or non-string value becomes an empty string.
    const QString socket = document.object().value(QStringLiteral("socket")).toString();
    if (parseError.error != QJsonParseError::NoError || socket.isEmpty()) {
        setError(error, QStringLiteral("%1 names no extension socket").arg(file));
        return std::nullopt;
    }
    const QString path = QDir::isAbsolutePath(socket) ? socket : QFileInfo(file).dir().filePath(socket);
    return TunnelExtensionDescriptor{QDir::cleanPath(path)};
}

bool TunnelExtensionDescriptor::write(const QString &file, QString *error) const {
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The content goes to a temporary file that commit() renames into place, so a failed write
    // leaves an earlier descriptor untouched.
    QSaveFile output(file);
    const QJsonObject content{{QStringLiteral("socket"), socketPath}};
    if (!output.open(QIODevice::WriteOnly) ||
        output.write(QJsonDocument(content).toJson(QJsonDocument::Indented)) < 0 || !output.commit()) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(file, output.errorString()));
        return false;
    }
    return true;
}

}  // namespace mirrow::host
