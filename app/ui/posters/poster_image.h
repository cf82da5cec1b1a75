#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace mirrow::app {

// Names the widget that a picture is captured from, for code that holds no pointer to it: the page keeps
// the key, the captured widget binds itself to it while it lives (null before and after).
class CaptureKey {
public:
    QWidget *currentContext() const { return m_context; }
    // The widget drawn into the picture; a later bind replaces an earlier one.
    void bind(QWidget *boundary) { m_context = boundary; }

private:
    QPointer<QWidget> m_context;
};

// The PNG bytes of what the key's widget shows, one image pixel per logical pixel whatever the screen's
// density; none when the key names no widget or anything fails.
std::optional<QByteArray> getRenderedImage(const CaptureKey &key);

// Writes the key's picture as `fileName` into `folder` (the temporary folder when empty), replacing a file
// of that name; the path written, or none. Only the name part of `fileName` is used, so a name cannot
// reach another folder; the file appears whole or not at all.
std::optional<QString> renderToPngFile(const CaptureKey &key, const QString &fileName, const QString &folder = {});

// The user's downloads folder (created when missing); empty when the platform gives none.
QString posterSaveFolder();
// Where a saved picture named `fileName` goes, as the user reads it: the folder's own name and the file
// ("Downloads/mirrow_poster.png").
QString savedPlace(const QString &fileName);

// Saves the key's picture into the downloads folder and tells the user in a snack bar over `context`: the
// success text (nothing when empty) or "image_save_fail_msg". The path written, or none.
std::optional<QString> savePosterImage(QWidget *context, const CaptureKey &key, const QString &fileName,
                                       const QString &successText);

// Shares the key's picture. The desktop has no share sheet: the user picks where a copy goes (the downloads
// folder and the file name are proposed), the copy is written there and its folder is shown. The picture
// is rendered to a temporary file first, which is removed afterwards. A failure shows `showShareFailure`.
void sharePosterImage(QWidget *context, const CaptureKey &key, const QString &fileName);

// "share_fail_msg" with `detail` in a snack bar over `context`.
void showShareFailure(QWidget *context, const QString &detail);

// What sharing needs of the desktop; tests replace it.
struct PosterShareDesktop {
    // Asks where the copy goes, proposing `suggestedPath`, and calls `chosen` with the path, or with the empty
    // text when the user cancelled; without blocking, so the answer may come later.
    std::function<void(QWidget *context, const QString &suggestedPath, std::function<void(const QString &)> chosen)>
        choosePath;
    // Shows the folder holding a written copy; false when nothing could show it.
    std::function<bool(const QString &folder)> showFolder;
};
// The standard save dialog and the desktop's file manager.
PosterShareDesktop standardPosterShareDesktop();
void setPosterShareDesktop(PosterShareDesktop desktop);

}  // namespace mirrow::app
