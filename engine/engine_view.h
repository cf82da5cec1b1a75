#pragma once

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace mirrow::engine {

// The surface the host puts into its window and the app draws into. The app hands it one root widget,
// which replaces whatever was shown before (the crash screen replaces the whole interface this way).
class EngineView : public QWidget {
    Q_OBJECT
public:
    explicit EngineView(QWidget *parent = nullptr);

    void setRootWidget(QWidget *root);
    QWidget *rootWidget() const { return m_root; }

signals:
    void rootWidgetChanged(QWidget *root);

private:
    QStackedLayout *m_layout;
    QPointer<QWidget> m_root;
};

}  // namespace mirrow::engine
