#pragma once

#include <QObject>

namespace mirrow::app {

// Base of the stores the pages listen to: any change of state ends with changed().
class Listenable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void notifyListeners() { emit changed(); }

signals:
    void changed();
};

}  // namespace mirrow::app
