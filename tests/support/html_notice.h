#pragma once

#include <QString>

namespace mirrow::test {

// A service notice as an HTML fragment: `head` (a heading, a table), then `paragraphs` paragraphs of one line
// with a link each, so a test sets its length by the paragraphs and sees where each link is drawn.
inline QString htmlNotice(const QString &head, int paragraphs) {
    QString html = head;
    for (int i = 0; i < paragraphs; ++i)
        html += QStringLiteral(
            "<p>Nodes in every region are checked each night, and the <a "
            "href=\"https://example.com/help\">help pages</a> list what changes.</p>");
    return html;
}

}  // namespace mirrow::test
