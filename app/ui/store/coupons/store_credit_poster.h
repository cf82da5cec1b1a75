#pragma once

#include <QString>
#include <optional>

#include "ui/posters/poster_composition.h"

class QWidget;

namespace mirrow::app {

class CaptureKey;
class PosterView;

// The link that redeems a store credit: the configured "store_credit_link" with the code as "sc" and the
// giver's uid as "u" (only when there is one). Empty for an empty code or without the template.
QString buildStoreCreditLink(const QString &code, const QString &uid);

// What the gift poster page knows of the card it shows.
struct StoreCreditPosterInputs {
    QString code;
    // A link handed over by the app's own navigation; a link from outside never comes here.
    std::optional<QString> link;
    QString message;
    QString senderName;
    // The card's state ("enable" while unused); none for a card the page knows only by its code.
    std::optional<QString> cardState;
};

// The store-credit poster: what the poster prints for a card. `uid` is the signed-in user's (empty without
// one); it goes into a link built for the code.
PosterContent storeCreditPoster(const StoreCreditPosterInputs &inputs, const QString &uid);

// The account screens' gift-card poster: the poster of `storeCreditPoster`, captured through `boundaryKey`.
class StoreCreditPoster {
public:
    static PosterView *make(CaptureKey *boundaryKey, const StoreCreditPosterInputs &inputs, const QString &uid,
                            QWidget *parent = nullptr);
};

}  // namespace mirrow::app
