#pragma once

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>
#include <cstring>

#include "platform/folder_paths.h"
#include "platform/platform_registry.h"
#include "support/qr_decode.h"
#include "ui/posters/poster_image.h"

namespace mirrow::test {

// A scratch downloads folder named as a user's is, "Downloads", so that what the user is told can be read.
class DownloadsFolder {
public:
    DownloadsFolder() { QDir(m_root.path()).mkdir(QStringLiteral("Downloads")); }
    bool isValid() const { return m_root.isValid() && QFileInfo(path()).isDir(); }
    QString path() const { return QDir(m_root.path()).filePath(QStringLiteral("Downloads")); }
    QString filePath(const QString &name) const { return QDir(path()).filePath(name); }

private:
    QTemporaryDir m_root;
};

// The platform's folders with a downloads folder of the test's own (or none), the others in a scratch folder.
class PosterFolders final : public platform::FolderPaths {
public:
    explicit PosterFolders(QString downloads) : m_downloads(std::move(downloads)) {}
    QString applicationSupport() const override { return m_scratch.path(); }
    QString documents() const override { return m_scratch.path(); }
    QString temporary() const override { return m_scratch.path(); }
    QString downloads() const override { return m_downloads; }

private:
    QTemporaryDir m_scratch;
    QString m_downloads;
};

// The share's save dialog and file manager, answering from the test: the path the user "chooses" and
// what the file manager was asked to show.
struct ScriptedShareDesktop {
    QString answer;
    QString proposed;
    QString shownFolder;
    bool showWorks = true;

    app::PosterShareDesktop desktop()
    {
        app::PosterShareDesktop d;
        d.choosePath = [this](QWidget *, const QString &suggested, std::function<void(const QString &)> chosen) {
            proposed = suggested;
            chosen(answer);
        };
        d.showFolder = [this](const QString &folder) {
            shownFolder = folder;
            return showWorks;
        };
        return d;
    }
};

}  // namespace mirrow::test
