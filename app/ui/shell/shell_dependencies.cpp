#include "shell_dependencies.h"

#include <QWidget>

namespace mirrow::app {

const ShellDependencies *shellOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (const auto *root = dynamic_cast<const ShellRoot *>(w))
            return &root->shell();
    return nullptr;
}

}  // namespace mirrow::app
