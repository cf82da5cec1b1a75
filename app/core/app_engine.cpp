/*
 * Holds the process's engine pointer, which it does not own, and the replaceable exit action.
 * Until set() provides an engine, view() is null and showRoot does nothing.
 */
#include "app_engine.h"

#include <cstdlib>

#include "engine.h"
#include "engine_view.h"

namespace mirrow::app {
namespace {
engine::Engine *g_engine = nullptr;

// Created on first use, so setProcessExit works however early it runs.
std::function<void()> &exitSlot()
{
    static std::function<void()> exitProcess = [] { std::exit(0); };
    return exitProcess;
}
}  // namespace

void AppEngine::set(engine::Engine *engine) { g_engine = engine; }
engine::Engine *AppEngine::get() { return g_engine; }
engine::EngineView *AppEngine::view() { return g_engine ? g_engine->view : nullptr; }

void AppEngine::showRoot(QWidget *root)
{
    if (auto *v = view())
        v->setRootWidget(root);
}

void AppEngine::setProcessExit(std::function<void()> exitProcess) { exitSlot() = std::move(exitProcess); }
void AppEngine::exitProcess() { exitSlot()(); }

}  // namespace mirrow::app
