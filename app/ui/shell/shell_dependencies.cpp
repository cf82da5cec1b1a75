/*
 * Reads the shell from the view tree's stores; the returned pointer refers into the LentShell and
 * must not outlive it.
 */
#include "shell_dependencies.h"

#include "core/router/store_providers.h"

namespace mirrow::app {

const ShellDependencies *shellOf(const QWidget *widget)
{
    const LentShell *shell = readStore<LentShell>(widget);
    return shell ? &shell->dependencies() : nullptr;
}

}  // namespace mirrow::app
