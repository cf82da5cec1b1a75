/*
 * Builds the gift poster for a store credit: first the link its QR code carries, then the printed
 * content, then the view that shows it. A link handed in wins over one built from the code, and a
 * general configured link serves only when there is neither code nor link. The link templates are
 * read from the remote configuration on each call, so nothing is cached here.
 */
#include "store_credit_poster.h"

#include <QUrl>

#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"
#include "ui/posters/poster_view.h"

namespace mirrow::app {

QString buildStoreCreditLink(const QString &code, const QString &uid)
{
    // Trimming makes a template of blanks count as not configured.
    const QString linkTemplate = RemoteConfig::instance().text(QStringLiteral("store_credit_link")).trimmed();
    if (code.isEmpty() || linkTemplate.isEmpty())
        return {};
    // The code and uid are percent-encoded, so neither can add a parameter of its own to the link.
    const auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    // With a template ending in "?a=1", code "A&B" and uid "7", the link ends in
    // "?a=1&sc=A%26B&u=7".
    QString link = linkTemplate + (linkTemplate.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'));
    link += QStringLiteral("sc=") + encoded(code);
    if (!uid.isEmpty())
        link += QStringLiteral("&u=") + encoded(uid);
    return link;
}

PosterContent storeCreditPoster(const StoreCreditPosterInputs &inputs, const QString &uid)
{
    const bool linkGiven = inputs.link && !inputs.link->isEmpty();
    // The uid matters only on the building branch; a given link is used unchanged.
    const QString cardLink = linkGiven ? *inputs.link : buildStoreCreditLink(inputs.code, uid);
    // A card with a code but no link template keeps an empty link here and so gets no QR data,
    // rather than the general link.
    QString posterLink = cardLink;
    if (inputs.code.isEmpty() && cardLink.isEmpty() && !linkGiven)
        posterLink = RemoteConfig::instance().text(QStringLiteral("store_credit_poster_link"));

    PosterContent poster;
    poster.kind = QStringLiteral("store_credit");
    poster.message = inputs.message;
    poster.senderName = inputs.senderName;
    if (!inputs.code.isEmpty())
        poster.code = inputs.code;
    if (!posterLink.isEmpty())
        poster.qrData = posterLink;
    // Tests the card's own link, not the printed one, so a poster that falls back to the general
    // link still gets the alternative label.
    poster.useAltQrLabel = cardLink.isEmpty();
    if (inputs.cardState) {
        const QString &state = *inputs.cardState;
        const QString label = translateFirst({QStringLiteral("gift_%1_label").arg(state),
                                              QStringLiteral("store_credit_%1_label").arg(state), state},
                                             QString());
        // An unused card needs no word about its state.
        if (!label.isEmpty() && state != QLatin1String("enable"))
            poster.footer = label;
    }
    return poster;
}

PosterView *StoreCreditPoster::make(CaptureKey *boundaryKey, const StoreCreditPosterInputs &inputs, const QString &uid,
                                     QWidget *parent)
{
    auto *poster = new PosterView(boundaryKey, storeCreditPoster(inputs, uid), parent);
    poster->setObjectName(QStringLiteral("storeCreditPoster"));
    return poster;
}

}  // namespace mirrow::app
