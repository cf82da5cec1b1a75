#pragma once

#include <sys/types.h>

#include <QString>
#include <optional>

namespace mirrow::host {

// The host's binding to the VPN core library's three C functions. Texts go in as NUL-terminated UTF-8
// (an absent text as the empty text, never a null pointer); results are copied at once, the library keeps
// its memory, and a result that is null or not valid UTF-8 is absent.
class CoreLibrary {
public:
    // Loads the library from `path`; false with errorText() filled when it or one of its functions is missing.
    bool load(const QString &path);
    bool isLoaded() const { return m_handle != nullptr; }
    const QString &errorText() const { return m_error; }
    const QString &path() const { return m_path; }

    std::optional<QString> tunnelVersion() const;
    void tunnelInit(const QString &app, const QString &deviceName, const QString &deviceBrand,
                    const QString &deviceModel, const QString &deviceOsVersion) const;
    std::optional<QString> tunnelProperty(const QString &key) const;

    // The library in the bundle's frameworks folder, one level above the executable's folder.
    static QString bundledPath(const QString &executableFolder);
    // The library of the root-owned installation.
    static QString installedPath();
    // The path the privileged helper (running as `helperUser`) is told to load: `candidate`, resolved,
    // when nobody but root or that user can change it, else the installation's. A library in a folder
    // another user may write would run as the helper's user, root for the real helper.
    static QString pathForHelper(const QString &candidate, uid_t helperUser);
    // Whether `path` is an existing regular file that it and every folder above it belong to root or
    // `owner`, and nobody else may write (a shared folder with the sticky bit, such as /tmp, may lie on the
    // way above the file's own folder, since nobody else can move what is ours inside it).
    static bool onlyChangeableBy(const QString &path, uid_t owner);

    // The process's binding, loaded by the host at start.
    static CoreLibrary &shared();

    // Decodes a library result: absent for null or invalid UTF-8.
    static std::optional<QString> copyResult(const char *result);

private:
    using StringFn = const char *(*)();
    using InitFn = void (*)(const char *, const char *, const char *, const char *, const char *);
    using PropertyFn = const char *(*)(const char *);

    void *m_handle = nullptr;
    StringFn m_version = nullptr;
    InitFn m_init = nullptr;
    PropertyFn m_property = nullptr;
    QString m_path;
    QString m_error;
};

}  // namespace mirrow::host
