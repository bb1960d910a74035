// The dialog window class ("#32770") and modal dialogs made from templates.
//
// Not supported; a DM_ message is reported in debug builds:
// - modeless dialogs, DM_GETDEFID and DM_SETDEFID (the default button is the
//   template's BS_DEFPUSHBUTTON), WM_NEXTDLGCTL, dialog-unit conversion by
//   message or MapDialogRect;
// - mnemonics other than Qt's own: a button's and check box's, and a
//   caption's for the control it names (SetAccessibleLabel); arrow keys
//   between the controls of a group; Tab goes through the WS_TABSTOP controls
//   only.
#include "platform/CDialog.h"

#include "platform/CFont.h"
#include "platform/CWinApp.h"
#include "platform/DialogResource.h"
#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/FrameExtents.h"
#include "platform/detail/ModalLoops.h"
#include "platform/detail/RectConversion.h"
#include "platform/detail/WindowQt.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace platform::detail {

namespace {

constexpr UINT kDialogMessagesFirst = WM_USER;
constexpr UINT kDialogMessagesLast = WM_USER + 2;

int MulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

class DialogWidget : public MessageWidget<QWidget> {
public:
    DialogWidget(HWND window, QWidget* parent) : MessageWidget(window, parent)
    {
        // The background is the dialog's to paint (WM_ERASEBKGND).
        setAttribute(Qt::WA_OpaquePaintEvent);
        const DWORD style = window->style;
        if (style & WS_CHILD)
            return;
        Qt::WindowFlags flags = (window->exStyle & WS_EX_APPWINDOW) ? Qt::Window : Qt::Dialog;
        flags |= Qt::CustomizeWindowHint;
        if ((style & WS_CAPTION) == WS_CAPTION)
            flags |= Qt::WindowTitleHint;
        if (style & WS_SYSMENU)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX)
            flags |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX)
            flags |= Qt::WindowMaximizeButtonHint;
        setWindowFlags(flags);
    }

    void ShowText() override { setWindowTitle(QString::fromStdU16String(m_window->text)); }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!m_window)
            return;
        HWND target = m_window;
        LPARAM where = -1;
        if (event->reason() != QContextMenuEvent::Keyboard) {
            if (HWND child = WindowOfWidget(childAt(event->pos())))
                target = child;
            where = MAKELPARAM(static_cast<unsigned>(event->globalPos().x()),
                               static_cast<unsigned>(event->globalPos().y()));
        }
        SendMessageW(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target), where);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // The caption's close button and the window manager's close command are
        // the window menu's Close: the window decides.
        event->ignore();
        if (m_window)
            SendMessageW(m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
};

QWidget* CreateDialogWidget(HWND window, QWidget* parent)
{
    return new DialogWidget(window, parent);
}

// The close command is Cancel.
LRESULT OnCloseDialog(HWND window, WPARAM, LPARAM)
{
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(FindChild(window, IDCANCEL)));
    return 0;
}

LRESULT OnEraseDialog(HWND window, WPARAM wParam, LPARAM)
{
    const QRect client = ClientRectInWidget(window);
    CDC::FromHandle(reinterpret_cast<HDC>(wParam))->FillSolidRect(0, 0, client.width(), client.height(),
                                                                   GetSysColor(COLOR_BTNFACE));
    return 1;
}

LRESULT DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE: return OnCloseDialog(window, wParam, lParam);
    case WM_ERASEBKGND: return OnEraseDialog(window, wParam, lParam);
    default: return UnhandledMessage(window, message, wParam, lParam, kDialogMessagesFirst, kDialogMessagesLast);
    }
}

bool IsPushButton(HWND window)
{
    if (window->windowClass != FindWindowClass(u"button"))
        return false;
    const DWORD type = window->style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

// The id Enter stands for when the focus is not on a push button.
int DefaultCommandId(HWND dialog)
{
    for (HWND child : ChildWindows(dialog)) {
        if (IsPushButton(child) && (child->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return child->id;
    }
    return IDOK;
}

void SendCommand(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(FindChild(dialog, id)));
}

bool TakesTab(HWND window)
{
    return (window->style & WS_TABSTOP) && (window->style & WS_VISIBLE) && !(window->style & WS_DISABLED) &&
           window->widget && window->widget->isEnabled();
}

// The control after (or before) the one with the focus among those with
// WS_TABSTOP, in the order of the dialog's child windows, round the end.
HWND NextTabStop(HWND dialog, HWND focus, bool backwards)
{
    // The dialog's own child that holds the focus.
    while (focus && focus->parent && focus->parent != dialog)
        focus = LiveWindow(focus->parent);
    std::vector<HWND> children = ChildWindows(dialog);
    if (backwards)
        std::reverse(children.begin(), children.end());
    const auto current = std::find(children.begin(), children.end(), focus);
    const std::size_t start = current == children.end() ? children.size() - 1
                                                         : static_cast<std::size_t>(current - children.begin());
    for (std::size_t step = 1; step <= children.size(); ++step) {
        HWND candidate = children[(start + step) % children.size()];
        if (TakesTab(candidate))
            return candidate;
    }
    return nullptr;
}

// The dialog's keyboard while it runs: Escape is Cancel; Enter clicks the push
// button that has the focus, or else is OK (or the default button); Alt+F4 is
// the window menu's Close; Tab and Shift+Tab go through the controls in the
// order of the child windows, as the toolkit's dialogs do.
class DialogKeys : public QObject {
public:
    explicit DialogKeys(HWND dialog) : m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !object->isWidgetType())
            return false;
        const WindowHandle* dialog = LiveWindow(m_dialog);
        auto* widget = static_cast<QWidget*>(object);
        if (!dialog || !dialog->widget || widget->window() != dialog->widget)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool alt = key->modifiers() & Qt::AltModifier;
        switch (key->key()) {
        case Qt::Key_Escape:
            SendCommand(m_dialog, IDCANCEL);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            if (alt)
                return false;
            HWND focus = WindowOfWidget(widget);
            if (focus && focus->parent == m_dialog && IsPushButton(focus))
                SendCommand(m_dialog, focus->id);
            else
                SendCommand(m_dialog, DefaultCommandId(m_dialog));
            return true;
        }
        case Qt::Key_F4:
            if (!alt)
                return false;
            SendMessageW(m_dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            if (alt || (key->modifiers() & Qt::ControlModifier) || ChildWindows(m_dialog).empty())
                return false;
            const bool backwards = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            if (HWND next = NextTabStop(m_dialog, WindowOfWidget(widget), backwards))
                next->widget->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return true;
        }
        default:
            return false;
        }
    }

private:
    HWND m_dialog;
};

HWND FirstTabStop(HWND dialog)
{
    for (HWND child : ChildWindows(dialog)) {
        if ((child->style & WS_TABSTOP) && (child->style & WS_VISIBLE) && !(child->style & WS_DISABLED))
            return child;
    }
    return nullptr;
}

QRect ScreenArea()
{
    RECT desktop;
    CWnd::GetDesktopWindow()->GetWindowRect(&desktop);
    return ToQRect(desktop);
}

// Builds the dialog's window from its template: the dialog font, the window
// sized in dialog units, then the controls in template order.
HWND CreateDialogWindow(CDialog* object, const DialogTemplate& dialogTemplate, HWND owner)
{
    const WindowClass* dialogClass = FindWindowClass(u"#32770");
    // "MS Shell Dlg" stands for the system's sans-serif dialog face, Microsoft
    // Sans Serif, whose letters average about its horizontal base unit; the
    // templates' text fits its dialog units by that. Liberation Sans stands in
    // for it, but has Arial's wider letters (6.4 px where the base unit is 6 at
    // 8 points), which overflow their controls ("Hasło" in 18 units): the
    // face is narrowed until its letters average the base unit.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    const int fontHeight = -MulDiv(dialogTemplate.pointSize, dpi, 72);
    HFONT font = CreateFontW(fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, u"Liberation Sans");
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    if (auto* gdiFont = dynamic_cast<GdiFont*>(font)) {
        QFont narrowed = FontOf(font);
        const qreal natural = QFontMetricsF(narrowed).horizontalAdvance(alphabet);
        const int naturalBaseX = (static_cast<int>(natural) / 26 + 1) / 2;
        if (natural > 52 * naturalBaseX) {
            narrowed.setStretch(static_cast<int>(100 * 52 * naturalBaseX / natural));
            gdiFont->font = narrowed;
        }
    }
    // Base units: the average width of the 52 letters, rounded, and the height
    // of the character cell, its ascent and descent each rounded up.
    const QFont dialogFont = FontOf(font);
    const QFontMetrics metrics(dialogFont);
    const QFontMetricsF cell(dialogFont);
    const int letters = metrics.horizontalAdvance(alphabet);
    const int baseX = (letters / 26 + 1) / 2;
    const int baseY = static_cast<int>(std::ceil(cell.ascent()) + std::ceil(cell.descent()));

    const auto toPixels = [&](int x, int y, int cx, int cy) {
        return QRect(MulDiv(x, baseX, 4), MulDiv(y, baseY, 8), MulDiv(cx, baseX, 4), MulDiv(cy, baseY, 8));
    };
    QRect client = toPixels(dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy);
    if (const WindowHandle* ownerWindow = LiveWindow(owner); ownerWindow && ownerWindow->widget)
        client.translate(ownerWindow->widget->mapToGlobal(QPoint(0, 0)));
    else
        client.translate(ScreenArea().topLeft());

    HWND dialog = CreateWindowHandle(dialogClass, dialogTemplate.caption, dialogTemplate.style & ~WS_VISIBLE,
                                     dialogTemplate.exStyle, client, nullptr, owner, 0, object);
    if (!dialog) {
        DeleteObject(font);
        return nullptr;
    }
    dialog->style = dialogTemplate.style;
    dialog->font = font;
    dialog->ownsFont = true;
    dialog->baseUnitX = baseX;
    dialog->baseUnitY = baseY;
    QWidget* widget = dialog->widget;
    if (!(dialogTemplate.style & WS_THICKFRAME))
        widget->setFixedSize(client.size());
    widget->winId(); // the native window exists, as the toolkit's would
    // The client area stands at the template's point and the frame around it,
    // kept on the screen as the toolkit keeps a new dialog: title bar included.
    const QMargins frame = FrameExtents(widget);
    QRect outer = client.marginsAdded(frame);
    const QRect screenArea = ScreenArea();
    outer.moveLeft(std::max(screenArea.left(), std::min(outer.left(), screenArea.right() + 1 - outer.width())));
    outer.moveTop(std::max(screenArea.top(), std::min(outer.top(), screenArea.bottom() + 1 - outer.height())));
    widget->setGeometry(outer.marginsRemoved(frame));
    SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    for (int i = 0; i < dialogTemplate.itemCount; ++i) {
        const DialogItemTemplate& item = dialogTemplate.items[i];
        const WindowClass* itemClass = FindWindowClass(item.windowClass);
        DWORD style = item.style;
        DWORD exStyle = item.exStyle;
        // Dialogs have the 3-D look: an edit box's border becomes a sunken client edge.
        if (itemClass == FindWindowClass(u"edit") && (style & WS_BORDER)) {
            style &= ~WS_BORDER;
            exStyle |= WS_EX_CLIENTEDGE;
        }
        HWND control = CreateWindowHandle(itemClass, item.text, style, exStyle,
                                          toPixels(item.x, item.y, item.cx, item.cy), dialog, nullptr, item.id,
                                          nullptr);
        if (!control) {
            DestroyWindowHandle(dialog);
            return nullptr;
        }
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }

    HWND focus = FirstTabStop(dialog);
    const LRESULT setFocus = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), 0);
    if (setFocus && (focus = FirstTabStop(dialog)) && focus->widget)
        focus->widget->setFocus();
    return LiveWindow(dialog);
}

} // namespace

void RegisterDialogClass()
{
    RegisterWindowClass({u"#32770", &CreateDialogWidget, &DialogProc});
}

} // namespace platform::detail

using namespace platform::detail;

namespace {

// What m_modalLoop points at while the dialog runs.
struct RunningDialog {
    explicit RunningDialog(CDialog* dialog) : modal([dialog] { dialog->EndDialog(IDCANCEL); }) {}
    QEventLoop loop;
    ModalLoop modal;
};

} // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog()
{
    if (m_hWnd)
        DestroyWindow();
}

INT_PTR CDialog::DoModal()
{
    const DialogTemplate* dialogTemplate = FindDialogTemplate(m_nIDTemplate);
    if (!dialogTemplate || m_hWnd || !QApplication::instance())
        return -1;
    // The window under it is ending: this one would only hold it up.
    if (ModalLoop::BelowIsEnding())
        return IDCANCEL;

    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!owner) {
        const CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd && app->m_pMainWnd != this)
            owner = app->m_pMainWnd->m_hWnd;
    }
    owner = TopLevelOf(owner);

    m_ended = false;
    m_nModalResult = -1;
    HWND dialog = CreateDialogWindow(this, *dialogTemplate, owner);
    if (!dialog)
        return -1;

    DialogKeys keys(dialog);
    QCoreApplication::instance()->installEventFilter(&keys);
    if (!m_ended && dialog->widget) {
        QWidget* widget = dialog->widget;
        widget->setWindowModality(Qt::ApplicationModal);
        widget->show();
        widget->activateWindow();
        RunningDialog running(this);
        m_modalLoop = &running;
        if (!m_ended)
            running.loop.exec(QEventLoop::DialogExec);
        m_modalLoop = nullptr;
    }
    QCoreApplication::instance()->removeEventFilter(&keys);

    DestroyWindow();
    if (const WindowHandle* ownerWindow = LiveWindow(owner); ownerWindow && ownerWindow->widget)
        ownerWindow->widget->activateWindow();
    return m_nModalResult;
}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    m_ended = true;
    if (auto* running = static_cast<RunningDialog*>(m_modalLoop)) {
        // Boxes and dialogs over this one end first, or its loop could not return.
        running->modal.Ending();
        running->loop.exit();
    }
}

BOOL CDialog::ContinueModal() const
{
    return m_modalLoop && !m_ended;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::OnCmdMsg(UINT id, int code)
{
    if (CWnd::OnCmdMsg(id, code))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code);
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    RECT before{};
    GetWindowRect(&before);
    const BOOL result = OnInitDialog();
    if (!m_hWnd)
        return result;
    // A dialog that did not place itself while opening is centred over its owner
    // (or the screen), kept on the screen.
    RECT after{};
    GetWindowRect(&after);
    if (before.left == after.left && before.top == after.top && before.right == after.right &&
        before.bottom == after.bottom) {
        QRect area = ScreenArea();
        RECT ownerRect{};
        if (CWnd* owner = GetParent()) {
            owner->GetWindowRect(&ownerRect);
            area = ToQRect(ownerRect);
        }
        const int width = after.right - after.left;
        const int height = after.bottom - after.top;
        const QRect screen = ScreenArea();
        const int x = std::clamp(area.center().x() - width / 2, screen.left(), std::max(screen.left(), screen.left() + screen.width() - width));
        const int y = std::clamp(area.center().y() - height / 2, screen.top(), std::max(screen.top(), screen.top() + screen.height() - height));
        MoveWindow(x, y, width, height, FALSE);
    }
    return result;
}
