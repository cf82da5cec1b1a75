#pragma once

#include <QWidget>

namespace mirrow::app {

// Shown for a location the router does not know and for a page that cannot be built; its button leads home.
class NotFoundPage : public QWidget {
    Q_OBJECT
public:
    explicit NotFoundPage(QWidget *parent = nullptr);
};

}  // namespace mirrow::app
