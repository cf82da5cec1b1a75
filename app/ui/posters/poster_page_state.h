#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "poster_image.h"

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace mirrow::app {

class PreferencesStore;

// What both poster pages keep while they are shown: the key the poster is captured through, the stored
// preferences and the two texts the user edits (a signature line and a message), which the page creates
// and the text editor shows.
struct PosterPageState {
    CaptureKey boundaryKey;
    std::shared_ptr<PreferencesStore> preferences;
    QLineEdit *senderController = nullptr;
    QPlainTextEdit *messageController = nullptr;

    QString senderText() const;
    QString messageText() const;
    // Sets both texts without it counting as the user's edit.
    void setTexts(const QString &sender, const QString &message);

    std::optional<QString> preference(const QString &key) const;
    void setPreference(const QString &key, const QString &value) const;
    void removePreference(const QString &key) const;
};

// Creates the controllers (children of `page`) and finds the preferences store.
void initPosterPageState(PosterPageState &state, QWidget *page);

// The signature a poster starts with: translate("poster_sender_name"), empty without one.
QString defaultPosterSenderName();

// The preferences both pages keep the last typed texts in.
inline constexpr const char *kSenderNamePreference = "poster_sender_name";

// A route parameter as text; none when the route did not give it.
std::optional<QString> posterRouteText(const QVariantMap &parameters, const char *key);

// Whether a link a poster page was handed may go into its QR code: always from the app's own navigation;
// from anywhere else only when it points at the host of the configured link template `templateKey`.
bool posterLinkAllowed(const QString &link, const QString &templateKey, bool fromApp);

// The poster pages' scaffold: `content` scrolling under the title inside the page frame, filling `page`.
void buildPosterPageFrame(QWidget *page, QWidget *content, const QString &title);

}  // namespace mirrow::app
