#pragma once

#include <QWidget>

namespace mirrow::app {

// The root of the interface once the app has started.
class RootApp : public QWidget {
    Q_OBJECT
public:
    explicit RootApp(QWidget *parent = nullptr);
};

}  // namespace mirrow::app
