/*
 * Shows one root widget at a time, filling the view without margins, and announces each change.
 */
#include "engine_view.h"

#include <QStackedLayout>

#include "first_frame.h"

namespace mirrow::engine {

EngineView::EngineView(QWidget *parent) : QWidget(parent), m_layout(new QStackedLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void EngineView::setRootWidget(QWidget *root)
{
    if (m_root == root)
        return;
    if (m_root) {
        m_layout->removeWidget(m_root);
        // Deletion waits for the event loop, as the old root may still be handling an event.
        m_root->deleteLater();
    }
    m_root = root;
    if (root) {
        m_layout->addWidget(root);
        m_layout->setCurrentWidget(root);
        watchFirstFrame(root);
    }
    emit rootWidgetChanged(root);
}

}  // namespace mirrow::engine
