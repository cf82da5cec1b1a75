/*
 * Decides what a store-credit poster shows before anything is drawn: its link, its state label and
 * its captions. A link handed in wins over one built from the configured template, and a general
 * poster link is used for a card with neither code nor link. The resulting posterType goes back
 * into the two caption functions, which turn it into an ordered list of translation keys.
 */
#include "store_credit_poster.h"

#include <QUrl>

#include "core/config/remote_config.h"
#include "core/i18n/locale_model.h"

namespace mirrow::app {
namespace {

// The encoded bytes are plain ASCII, so fromLatin1 loses nothing; other characters have become
// their UTF-8 bytes in percent form.
QString queryValue(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// The keys of a poster setting, most specific first: a gift card's own, the store credit's, every poster's.
QStringList posterKeys(const QString &posterType, const QString &suffix)
{
    // For example, "share" with "qr_label" gives share_qr_label, then poster_qr_label.
    QStringList keys;
    if (posterType == QLatin1String("store_credit"))
        keys << QStringLiteral("gift_") + suffix << QStringLiteral("store_credit_") + suffix;
    else
        keys << posterType + QLatin1Char('_') + suffix;
    keys << QStringLiteral("poster_") + suffix;
    return keys;
}

}  // namespace

QString buildStoreCreditLink(const QString &code, const QString &uid)
{
    // Trimmed first, so a setting of nothing but blanks counts as no template.
    const QString linkTemplate = RemoteConfig::instance().text(QStringLiteral("store_credit_link")).trimmed();
    if (code.isEmpty() || linkTemplate.isEmpty())
        return {};
    // The code and uid are percent-encoded, so neither can add a parameter of its own to the link.
    QString link = linkTemplate + (linkTemplate.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'));
    // With code A&B and uid 7, a template without a question mark gains ?sc=A%26B&u=7; one that
    // already has a query gains &sc=A%26B&u=7.
    link += QStringLiteral("sc=") + queryValue(code);
    if (!uid.isEmpty())
        link += QStringLiteral("&u=") + queryValue(uid);
    return link;
}

PosterViewInputs storeCreditPoster(const StoreCreditPosterInputs &inputs, const QString &uid)
{
    const bool linkGiven = inputs.link && !inputs.link->isEmpty();
    const QString cardLink = linkGiven ? *inputs.link : buildStoreCreditLink(inputs.code, uid);
    // A card with a code but no template leaves this empty, and the poster then has no QR code.
    QString posterLink = cardLink;
    if (inputs.code.isEmpty() && cardLink.isEmpty() && !linkGiven)
        posterLink = RemoteConfig::instance().text(QStringLiteral("store_credit_poster_link"));

    PosterViewInputs poster;
    poster.boundaryKey = inputs.boundaryKey;
    poster.posterType = QStringLiteral("store_credit");
    poster.message = inputs.message;
    poster.senderName = inputs.senderName;
    if (!inputs.code.isEmpty())
        poster.code = inputs.code;
    if (!posterLink.isEmpty())
        poster.link = posterLink;
    // Tested on cardLink, not posterLink: the general poster link does not belong to the card, so
    // it takes the alternative caption.
    poster.useAltQrLabel = cardLink.isEmpty();
    if (inputs.cardState) {
        const QString &state = *inputs.cardState;
        // A state "used" tries gift_used_label, store_credit_used_label and then used itself; the
        // empty fallback means no label.
        const QString label = translateFirst({QStringLiteral("gift_%1_label").arg(state),
                                              QStringLiteral("store_credit_%1_label").arg(state), state},
                                             QString());
        // An unused card needs no word about its state.
        if (!label.isEmpty() && state != QLatin1String("enable"))
            poster.stateLabel = label;
    }
    return poster;
}

QString posterCodeCaption(const QString &posterType)
{
    QStringList keys = posterKeys(posterType, QStringLiteral("code_label"));
    if (posterType == QLatin1String("store_credit"))
        keys << QStringLiteral("gift_code_label");
    keys << posterType + QStringLiteral("_code_label");
    return translateFirst(keys);
}

QString posterQrCaption(const QString &posterType, bool useAltQrLabel)
{
    QStringList keys;
    if (useAltQrLabel)
        keys << posterKeys(posterType, QStringLiteral("qr_alt_label"));
    // The ordinary keys follow even when the alternative ones were added, so they remain as the
    // fallback.
    keys << posterKeys(posterType, QStringLiteral("qr_label"));
    return translateFirst(keys);
}

}  // namespace mirrow::app
