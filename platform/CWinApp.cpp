#include "platform/CWinApp.h"

#include "platform/SecureMemory.h"

#include "platform/detail/ModalLoops.h"
#include "platform/detail/WindowQt.h"
#include "platform/detail/WindowTesting.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <thread>

namespace {

CWinApp*& TheApp()
{
    static CWinApp* app = nullptr;
    return app;
}

// Empty until SetMessageBoxObserver fills it. An observer that returns true has the box closed at
// once.
std::function<bool(const platform::detail::MessageBoxRecord&)>& Observer()
{
    static std::function<bool(const platform::detail::MessageBoxRecord&)> observer;
    return observer;
}

// The executable's file name without its extension.
CString ExecutableName()
{
    // Qt knows the path only once its application object exists; before that the /proc link is
    // resolved instead. Only the last extension goes: "tool.v2.bin" gives "tool.v2".
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return CString(QFileInfo(path).completeBaseName().toStdU16String());
}


} // namespace

CWinApp::CWinApp(LPCWSTR appName)
{
    TheApp() = this;
    if (appName) {
        m_appName = appName;
        // Points into m_appName's own buffer, so the caller's string may go, but changing
        // m_appName later means setting this pointer again.
        m_pszAppName = m_appName.GetString();
    }
}

CWinApp::~CWinApp()
{
    // An object constructed later has taken over the registration and must keep it.
    if (TheApp() == this)
        TheApp() = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

void CWinApp::SetRegistryKey(LPCWSTR company)
{
    m_registryKey = company ? company : u"";
    m_pszRegistryKey = m_registryKey.GetString();
    // A name given to the constructor or already set by AfxGetAppName stays in force.
    if (!m_pszAppName) {
        m_appName = ExecutableName();
        m_pszAppName = m_appName.GetString();
    }
    m_profile.SetRegistryKey(m_pszRegistryKey, m_pszAppName);
}

UINT CWinApp::GetProfileIntW(LPCWSTR section, LPCWSTR entry, int defaultValue)
{
    return m_profile.GetProfileIntW(section, entry, defaultValue);
}

CString CWinApp::GetProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue)
{
    return m_profile.GetProfileStringW(section, entry, defaultValue);
}

BOOL CWinApp::WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value)
{
    return m_profile.WriteProfileInt(section, entry, value);
}

BOOL CWinApp::WriteProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR value)
{
    return m_profile.WriteProfileStringW(section, entry, value);
}

HICON CWinApp::LoadIconW(UINT id) const
{
    return ::LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(static_cast<int>(id)));
}

CWinApp* AfxGetApp()
{
    return TheApp();
}

LPCWSTR AfxGetAppName()
{
    if (CWinApp* app = AfxGetApp()) {
        if (!app->m_pszAppName) {
            // Set once, before anything reads it: the name never changes afterwards.
            static CString name;
            name = ExecutableName();
            app->m_pszAppName = name.GetString();
        }
        return app->m_pszAppName;
    }
    static const CString name = ExecutableName();
    return name.GetString();
}

int AfxWinMain(int argc, char** argv)
{
    // Before anything can hold a secret.
    ProtectProcessMemory();
    // A handful of threads allocate, and little: two heap arenas keep the
    // footprint of a player left running for weeks small.
    mallopt(M_ARENA_MAX, 2);
    // Fontconfig's set-up (its configuration and font caches) is most of what
    // the first text costs; it runs while the display is being connected, and
    // Qt's own call finds it done, or does it itself if it comes first.
    std::thread fontSetUp([] { FcInit(); });
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::detail::RegisterWindowClasses();
    CWinApp* app = AfxGetApp();
    if (!app) {
        fontSetUp.join();
        return -1;
    }
    AfxGetAppName();
    const bool run = app->InitInstance();
    fontSetUp.join();
    if (run)
        QApplication::exec();
    return app->ExitInstance();
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT)
{
    if (!QApplication::instance())
        return 0;
    // The window under it is ending: a box now would only hold it up.
    if (platform::detail::ModalLoop::BelowIsEnding())
        return IDOK;
    // The owner is the active modal widget, else the active window, else the main window if it is
    // still live. With none of them the box has no parent.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    if (!owner) {
        const CWinApp* app = AfxGetApp();
        if (const WindowHandle* main = app && app->m_pMainWnd ? platform::detail::LiveWindow(app->m_pMainWnd->m_hWnd) : nullptr)
            owner = main->widget;
    }
    const std::u16string message = text ? text : u"";
    const std::u16string caption = AfxGetAppName();

    QMessageBox box(owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(QString::fromStdU16String(caption));
    // Markup in the message is shown literally instead of being interpreted.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdU16String(message));
    // The mask leaves only the icon bits: 0x10 shows the error icon, 0x00 none.
    box.setIcon((type & 0xF0) == MB_ICONERROR ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    if (Observer()) {
        const platform::detail::MessageBoxRecord record{message, caption, type, platform::detail::WindowOfWidget(owner)};
        // The zero timer fires inside the box's own loop below, when done() can end it. With the
        // box as context, the call is dropped if the box goes first. The observer is tested again
        // because it may have been replaced meanwhile.
        QTimer::singleShot(0, &box, [&box, record] {
            if (Observer() && Observer()(record))
                box.done(QMessageBox::Ok);
        });
    }
    // Its only answer, given for the user when the window under it ends.
    const platform::detail::ModalLoop modal([&box] { box.done(QMessageBox::Ok); });
    // Blocks in a nested event loop. Its result is ignored, so closing the box in another way also
    // counts as OK.
    box.exec();
    return IDOK;
}

namespace platform::detail {

void SetMessageBoxObserver(std::function<bool(const MessageBoxRecord&)> observer)
{
    Observer() = std::move(observer);
}

} // namespace platform::detail

void CMFCVisualManager::SetDefaultManager(CRuntimeClass*) {}

CRuntimeClass CMFCVisualManagerWindows::classCMFCVisualManagerWindows = {"CMFCVisualManagerWindows"};

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    // The size field must match the structure exactly; a null pointer gives FALSE.
    return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
