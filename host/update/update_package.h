#pragma once

#include <QString>

namespace mirrow::host {

// Where an installer package waits for the helper, and whose signature it must carry.
struct UpdatePackageSettings {
    // The publisher's public key (PEM, RSA of at least 2048 bits). Without one every package is refused.
    QString publisherKeyFile;
    // The private folder packages are copied into before they are checked; only this user may write it.
    QString stagingFolder;

    // The deployment's settings: "update/publisherKeyFile" (relative paths count from the settings file's
    // folder; default "update-publisher.pem" there) and "update/stagingFolder" (default: the "updates"
    // folder in the application-support folder). The settings file is the one MIRROW_SETTINGS names, else
    // Contents/Resources/deployment.ini of the bundle whose executable lies in `executableFolder`.
    static UpdatePackageSettings forBundle(const QString &executableFolder);
};

// The outcome of staging one package: the checked copy's path, or why the package was refused.
struct StagedPackage {
    QString path;
    QString failure;
    bool ok() const { return failure.isEmpty(); }
};

// Copies the package at `source` into the staging folder under a name no other call uses and checks the
// copy's bytes against the detached signature `source` + ".sig" (RSA-PSS over SHA-256, the raw signature
// bytes) and the publisher key. The copy is what gets installed, so the package cannot be swapped after the
// check. A refused copy is removed. Blocking file I/O: run it off the UI thread.
StagedPackage stageUpdatePackage(const UpdatePackageSettings &settings, const QString &source);

// Removes a staged copy; nothing happens for a path outside the staging folder.
void discardStagedPackage(const UpdatePackageSettings &settings, const QString &path);

}  // namespace mirrow::host
