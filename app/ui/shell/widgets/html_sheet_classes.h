#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "html_content_view_style.h"

namespace mirrow::app {

// What the sheet's CSS and the fragment's rewrite both read of a sheet's entries.

// The class names of a selector made only of single classes (".a, .b"); none for any other selector.
std::optional<QStringList> simpleClasses(const QString &selector);

// Whether an entry's style has a padding or a border, which Qt draws only for table cells.
bool drawsABox(const HtmlStyle &style);

}  // namespace mirrow::app
