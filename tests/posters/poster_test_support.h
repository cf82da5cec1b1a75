#pragma once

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

// The platform's folders with a Pictures folder of the test's own (or none), the others in a scratch folder.
class PosterFolders final : public platform::FolderPaths {
public:
    explicit PosterFolders(QString pictures) : m_pictures(std::move(pictures)) {}
    QString applicationSupport() const override { return m_scratch.path(); }
    QString documents() const override { return m_scratch.path(); }
    QString temporary() const override { return m_scratch.path(); }
    QString pictures() const override { return m_pictures; }

private:
    QTemporaryDir m_scratch;
    QString m_pictures;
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
