/*
 * Orders build texts by walking both at once, taking digit runs as whole numbers and other
 * characters one by one. The first difference decides; if there is none, the text with something
 * left over is the greater. The build check evens out the number of parts before it relies on this
 * order.
 */
#include "helper_build.h"

#include <QStringList>

namespace mirrow::host {
namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Compares two digit runs by value without converting them, so any length works.
int compareDigitRuns(QStringView left, QStringView right)
{
    // One digit is always kept, so "000" becomes "0" and equals "0".
    while (left.size() > 1 && left.front() == u'0')
        left = left.sliced(1);
    while (right.size() > 1 && right.front() == u'0')
        right = right.sliced(1);
    // Without leading zeros the longer run is the larger number, as 10 against 9; at equal length,
    // character order is number order.
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return left.compare(right);
}

}  // namespace

int compareNumeric(const QString &left, const QString &right)
{
    qsizetype i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            qsizetype endLeft = i, endRight = j;
            while (endLeft < left.size() && isDigit(left[endLeft]))
                ++endLeft;
            while (endRight < right.size() && isDigit(right[endRight]))
                ++endRight;
            if (const int order = compareDigitRuns(QStringView(left).sliced(i, endLeft - i),
                                                   QStringView(right).sliced(j, endRight - j)))
                return order < 0 ? -1 : 1;
            // Equal runs may differ in length, as "01" and "1", so each side moves to its own end.
            i = endLeft;
            j = endRight;
            continue;
        }
        if (left[i] != right[j])
            return left[i] < right[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // A leftover counts as greater, so "1.2.0" ranks above "1.2" here.
    if (i < left.size())
        return 1;
    if (j < right.size())
        return -1;
    return 0;
}

bool isInstalledBuildOlder(const QString &installed, const QString &expected)
{
    QStringList installedParts = installed.split(u'.');
    QStringList expectedParts = expected.split(u'.');
    if (installedParts.size() == expectedParts.size())
        return compareNumeric(installed, expected) < 0;
    // Installed "1.2" against expected "1.2.1" becomes "1.2.0", which is older; against "1.2.0" it
    // is equal, so not older.
    while (installedParts.size() < expectedParts.size())
        installedParts.append(QStringLiteral("0"));
    while (expectedParts.size() < installedParts.size())
        expectedParts.append(QStringLiteral("0"));
    return compareNumeric(installedParts.join(u'.'), expectedParts.join(u'.')) < 0;
}

}  // namespace mirrow::host
