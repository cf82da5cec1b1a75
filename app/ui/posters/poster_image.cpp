#include "poster_image.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QUrl>
#include <memory>

#include "core/i18n/locale_model.h"
#include "platform/folder_paths.h"
#include "platform/platform_registry.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/message_bar.h"
#include "files/private_files.h"

namespace mirrow::app {
namespace {

constexpr int kSnackMs = 4000;
constexpr int kSaveSnackLines = 4;
constexpr int kShareFailureLines = 6;
// The snack bar's font size and its horizontal margins and padding, as the bar draws itself.
constexpr int kSnackTextSize = 14;
constexpr int kSnackInsets = 2 * 16 + 2 * 16;

PosterShareDesktop &shareDesktop()
{
    static PosterShareDesktop desktop = standardPosterShareDesktop();
    return desktop;
}

bool stillShown(const QPointer<QWidget> &context) { return context && context->isVisible(); }

// `text` cut to `maxLines` lines at the width the snack bar of `context` gets, the last one with an ellipsis.
QString linesCut(const QString &text, int maxLines, const QWidget *context)
{
    const QWidget *window = context->window();
    const int width = std::max(120, window->width() - kSnackInsets);
    const QFont font = textFont(kSnackTextSize);
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

void snack(QWidget *context, const QString &text, int maxLines)
{
    if (text.isEmpty() || !context)
        return;
    MessageBar::post(context, linesCut(text, maxLines, context), kSnackMs);
}

// Writes `bytes` to `path` through a temporary file renamed into place, so a failed write leaves neither a
// partial file nor a damaged earlier one, owner-only (a poster carries the user's invitation code); the error
// text, or none.
std::optional<QString> writeWhole(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!files::writeFileAtomically(path, bytes, &error))
        return error.isEmpty() ? QStringLiteral("cannot write %1").arg(path) : error;
    return std::nullopt;
}

QString temporaryFolder()
{
    const auto paths = platform::registry().find<platform::FolderPaths>();
    const QString folder = paths ? paths->temporary() : QString();
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

}  // namespace

std::optional<QByteArray> getRenderedImage(const CaptureKey &key)
{
    QWidget *boundary = key.currentContext();
    if (!boundary || boundary->width() <= 0 || boundary->height() <= 0)
        return std::nullopt;
    // The widget is drawn into an image of its logical size, so a poster saved on a dense screen is the
    // same picture as on any other.
    QImage image(boundary->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::transparent);
    boundary->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<QString> renderToPngFile(const CaptureKey &key, const QString &fileName, const QString &folder)
{
    const std::optional<QByteArray> bytes = getRenderedImage(key);
    if (!bytes)
        return std::nullopt;
    const QString name = QFileInfo(fileName).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    const QString path = QDir(folder.isEmpty() ? temporaryFolder() : folder).filePath(name);
    if (writeWhole(path, *bytes))
        return std::nullopt;
    return path;
}

QString posterSaveFolder()
{
    const auto paths = platform::registry().find<platform::FolderPaths>();
    return paths ? paths->downloads() : QString();
}

QString savedPlace(const QString &fileName)
{
    const QString folder = QFileInfo(posterSaveFolder()).fileName();
    const QString name = QFileInfo(fileName).fileName();
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

std::optional<QString> savePosterImage(QWidget *context, const CaptureKey &key, const QString &fileName,
                                       const QString &successText)
{
    QPointer<QWidget> page = context;
    const QString folder = posterSaveFolder();
    std::optional<QString> written;
    if (!folder.isEmpty())
        written = renderToPngFile(key, fileName, folder);
    if (stillShown(page))
        snack(page, written ? successText : translate(QStringLiteral("image_save_fail_msg")), kSaveSnackLines);
    return written;
}

void sharePosterImage(QWidget *context, const CaptureKey &key, const QString &fileName)
{
    QPointer<QWidget> page = context;
    // A folder of its own, so the rendered file cannot meet another one of its name; it goes with the folder,
    // once the user has chosen where the copy goes or the dialog is gone.
    auto scratch = std::make_shared<QTemporaryDir>(QDir(temporaryFolder()).filePath(QStringLiteral("poster-XXXXXX")));
    const std::optional<QString> rendered = scratch->isValid() ? renderToPngFile(key, fileName, scratch->path()) : std::nullopt;
    if (!rendered) {
        if (stillShown(page))
            showShareFailure(page, QStringLiteral("render returned null"));
        return;
    }
    const QString downloads = posterSaveFolder();
    const QString proposed = QDir(downloads.isEmpty() ? QDir::homePath() : downloads).filePath(QFileInfo(*rendered).fileName());
    const PosterShareDesktop desktop = shareDesktop();
    if (!desktop.choosePath)
        return;
    std::function<void(const QString &)> copyThere = [page, scratch, source = *rendered,
                                                      showFolder = desktop.showFolder](const QString &chosen) {
        if (chosen.isEmpty())
            return;  // The user cancelled the dialog: nothing to tell.
        QFile file(source);
        std::optional<QString> error;
        if (!file.open(QIODevice::ReadOnly))
            error = file.errorString();
        else
            error = writeWhole(chosen, file.readAll());
        if (error) {
            if (stillShown(page))
                showShareFailure(page, *error);
            return;
        }
        // The copy is there either way; when no file manager opens, the user at least learns where it went.
        if ((!showFolder || !showFolder(QFileInfo(chosen).absolutePath())) && stillShown(page))
            snack(page,
                  translate(QStringLiteral("poster_saved"), std::nullopt,
                            {{QStringLiteral("file"), QDir::toNativeSeparators(chosen)}}),
                  kSaveSnackLines);
    };
    desktop.choosePath(page, proposed, std::move(copyThere));
}

void showShareFailure(QWidget *context, const QString &detail)
{
    snack(context, translate(QStringLiteral("share_fail_msg"), std::nullopt, {{QStringLiteral("detail"), detail}}),
          kShareFailureLines);
}

PosterShareDesktop standardPosterShareDesktop()
{
    PosterShareDesktop desktop;
    desktop.choosePath = [](QWidget *context, const QString &suggestedPath, std::function<void(const QString &)> chosen) {
        // Opened window-modal, without a nested event loop: the choice arrives with the dialog's end. A dialog
        // that goes with its page never answers, and the rendered copy goes with it.
        auto *dialog = new QFileDialog(context, translate(QStringLiteral("share_poster_save_title")));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilter(QStringLiteral("PNG (*.png)"));
        dialog->setDefaultSuffix(QStringLiteral("png"));
        dialog->setDirectory(QFileInfo(suggestedPath).absolutePath());
        dialog->selectFile(QFileInfo(suggestedPath).fileName());
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
            chosen(result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString());
        });
        dialog->open();
    };
    desktop.showFolder = [](const QString &folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    return desktop;
}

void setPosterShareDesktop(PosterShareDesktop desktop) { shareDesktop() = std::move(desktop); }

}  // namespace mirrow::app
