/*
 * Asks Qt's own rich-text guess, so only text it would take for markup gets escaped.
 */
#include "plain_text.h"

#include <QTextDocument>

namespace mirrow::text {

QString plainForRichSurface(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</span>");
}

}  // namespace mirrow::text
