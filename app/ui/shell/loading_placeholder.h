#pragma once

#include <QWidget>

namespace mirrow::app {

// What "/init" shows until the splash page exists: the product name where the splash will be.
class LoadingPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit LoadingPlaceholder(QWidget *parent = nullptr);
};

}  // namespace mirrow::app
