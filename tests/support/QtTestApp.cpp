/*
 * Makes a QApplication when there is none yet, and deletes just the one made here.
 */
#include "tests/support/QtTestApp.h"

#include "platform/detail/WindowQt.h"

#include <QApplication>

namespace {
// Qt needs argc and argv to stay valid as long as the application object lives.
int g_argc = 1;
char g_name[] = "quorvane-test";
char* g_argv[] = {g_name, nullptr};
QApplication* g_app = nullptr;
} // namespace

void QtTestApp::SetUp()
{
    if (!QApplication::instance())
        g_app = new QApplication(g_argc, g_argv);
    platform::detail::RegisterWindowClasses();
}

void QtTestApp::TearDown()
{
    delete g_app;
    g_app = nullptr;
}
