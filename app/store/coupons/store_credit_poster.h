#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mirrow::app {

// The link that redeems a store credit: the configured "store_credit_link" with the code as "sc" and the
// giver's uid as "u" (only when there is one). Empty for an empty code or without the template.
QString buildStoreCreditLink(const QString &code, const QString &uid);

// What the poster renderer draws, in its order of inputs.
struct PosterViewInputs {
    // The key under which the page captures the poster as an image.
    QString boundaryKey;
    QStringList extraLines;
    // Selects the caption keys: "store_credit" or "share".
    QString posterType;
    QString message;
    QString senderName;
    std::optional<QString> code;
    // Drawn as a QR code; none draws no code.
    std::optional<QString> link;
    // Drawn under the code.
    std::optional<QString> stateLabel;
    // The QR code is captioned with the alternative label keys first.
    bool useAltQrLabel = false;
};

// What the gift poster page knows of the card it shows.
struct StoreCreditPosterInputs {
    QString boundaryKey;
    QString code;
    // A link handed over by the app's own navigation; a link from outside never comes here.
    std::optional<QString> link;
    QString message;
    QString senderName;
    // The card's state ("enable" while unused); none for a card the page knows only by its code.
    std::optional<QString> cardState;
};

// The store-credit poster: chooses the poster renderer's inputs for a card. `uid` is the signed-in user's
// (empty without one); it goes into a link built for the code.
PosterViewInputs storeCreditPoster(const StoreCreditPosterInputs &inputs, const QString &uid);

// The captions of the poster's code and QR code, by the poster's type.
QString posterCodeCaption(const QString &posterType);
QString posterQrCaption(const QString &posterType, bool useAltQrLabel);

}  // namespace mirrow::app
