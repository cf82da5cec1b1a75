#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace mirrow::app {

// What the bookmarks reach outside themselves; the composition root hands over `standard()`.
struct BookmarkStore {
    // The stored list ("bookmarks"); none while it was never written.
    std::function<std::optional<QStringList>()> read;
    // Writes the whole list (saveBookmarks).
    std::function<void(const QStringList &)> save;
    // The remote configuration's "bookmark_default"; none when absent.
    std::function<std::optional<QString>()> defaults;
    // The site's logo as base64 text, "" when it has none; raises on failure.
    std::function<QCoro::Task<QString>(QString link)> fetchLogo;
    // How long a logo fetch may take before its spinner is cleared.
    std::chrono::milliseconds logoLimit{3000};
    std::function<void(const QString &name, const QVariantMap &params)> logEvent;
    // Opens a bookmark's link (openTypedAddress).
    std::function<void(const QString &link)> openAddress;

    // The preferences store of the locator, the remote configuration, the service's web-logo lookup (an
    // expired session it reports goes to the session handling), the analytics service and openTypedAddress.
    static BookmarkStore standard();
};

// The user's bookmarks, one list that every bookmarks section shows: loaded once (the stored list, else the
// configured defaults), each missing logo fetched once, every change stored at once.
class BookmarksModel : public QObject {
    Q_OBJECT
public:
    // Sections show this many; the add tile is offered only below it.
    static constexpr int kShown = 5;

    explicit BookmarksModel(BookmarkStore store, QObject *parent = nullptr);

    const QList<QJsonObject> &bookmarks() const { return m_bookmarks; }
    bool isLoading(int index) const { return m_loading.contains(index); }
    bool canAdd() const { return m_bookmarks.size() < kShown; }

    // Loads the list the first time it is asked for and starts the logo fetches of entries without a logo.
    void ensureLoaded();
    void add(const QString &title, const QString &link);
    void remove(int index);
    // Opens the bookmark's link and logs "bookmark_tap" with its stored title and link.
    void open(int index);

signals:
    void changed();

private:
    void fetchLogo(int index, QString link);
    void persist();

    BookmarkStore m_store;
    QList<QJsonObject> m_bookmarks;
    QSet<int> m_loading;
    bool m_loaded = false;
};

}  // namespace mirrow::app
