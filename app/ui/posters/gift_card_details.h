#pragma once

#include <QFrame>

#include "api/session/per_user_records.h"

namespace mirrow::app {

// The card under a gift-card poster that says when the card expires, or that it was used, by whom and when,
// and when it was made. Null from `makeIfNeeded` when the card has none of these to tell.
class GiftCardDetails : public QFrame {
    Q_OBJECT
public:
    static GiftCardDetails *makeIfNeeded(const StoreCredit &card, QWidget *parent = nullptr);

private:
    GiftCardDetails(const StoreCredit &card, QWidget *parent);
};

}  // namespace mirrow::app
