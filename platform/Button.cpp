// The button window class ("button") on Qt's buttons: push buttons (the
// default one from BS_DEFPUSHBUTTON), owner-drawn buttons whose parent draws
// them (WM_DRAWITEM, handed back to the CButton) and check boxes. A click
// notifies the parent with BN_CLICKED.
//
// Not supported; a BM_ message that is not handled here is reported in debug
// builds:
// - radio buttons, three-state boxes, group boxes, BS_BITMAP pictures
//   (owner-drawn buttons draw their own);
// - BM_SETSTYLE, BM_GETSTATE and BM_SETSTATE;
// - notifications other than BN_CLICKED.
#include "platform/Controls.h"

#include "platform/detail/ControlWidgets.h"
#include "platform/detail/WindowQt.h"

#include <QCheckBox>
#include <QPushButton>

namespace platform::detail {
namespace {

bool IsCheckBox(DWORD style)
{
    const DWORD type = style & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

bool IsOwnerDraw(DWORD style)
{
    return (style & BS_TYPEMASK) == BS_OWNERDRAW;
}

class PushButtonWidget : public MessageWidget<QPushButton> {
public:
    using MessageWidget::MessageWidget;
    void ShowText() override { setText(ToQString(m_window->text)); }

protected:
    bool OwnerPaints() const override { return m_window && IsOwnerDraw(m_window->style); }
};

class CheckBoxWidget : public MessageWidget<QCheckBox> {
public:
    using MessageWidget::MessageWidget;
    void ShowText() override { setText(ToQString(m_window->text)); }

protected:
    bool OwnerPaints() const override { return false; }
};

QWidget* CreateButton(HWND window, QWidget* parent)
{
    QAbstractButton* button = nullptr;
    if (IsCheckBox(window->style)) {
        button = new CheckBoxWidget(window, parent);
    } else {
        auto* push = new PushButtonWidget(window, parent);
        // Repainted as the pointer comes and goes, for owner-drawn hot tracking.
        push->setAttribute(Qt::WA_Hover);
        push->setAutoDefault(false);
        push->setDefault((window->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        button = push;
    }
    button->setFocusPolicy(FocusPolicyOf(window));
    QObject::connect(button, &QAbstractButton::clicked, button, [window] { NotifyParent(window, BN_CLICKED); });
    return button;
}

// An owner-draw button's WM_PAINT: the parent draws it (WM_DRAWITEM).
void DrawOwnerButton(HWND window)
{
    WindowHandle* handle = LiveWindow(window);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const auto* button = static_cast<const QAbstractButton*>(handle->widget.data());
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(handle->id);
    item.itemAction = ODA_DRAWENTIRE;
    // The toolkit leaves pointer tracking to the button's owner (mouse moves and
    // leave notifications); here the button reports it as ODS_HOTLIGHT instead.
    item.itemState = (button->isDown() ? ODS_SELECTED : 0) | (button->hasFocus() ? ODS_FOCUS : 0) |
                     (button->isEnabled() ? 0 : ODS_DISABLED) | (button->underMouse() ? ODS_HOTLIGHT : 0);
    item.hwndItem = window;
    item.hDC = dc;
    const QRect client = ClientRectInWidget(window);
    item.rcItem = RECT{0, 0, client.width(), client.height()};
    if (handle->parent)
        SendMessageW(handle->parent, WM_DRAWITEM, static_cast<WPARAM>(handle->id), reinterpret_cast<LPARAM>(&item));
    EndPaint(window, &paint);
}

QAbstractButton* ButtonOf(HWND window)
{
    return static_cast<QAbstractButton*>(window->widget.data());
}

LRESULT OnGetCheck(HWND window, WPARAM, LPARAM)
{
    return IsCheckBox(window->style) && ButtonOf(window)->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

// A two-state box shows any non-zero state as checked.
LRESULT OnSetCheck(HWND window, WPARAM wParam, LPARAM)
{
    if (IsCheckBox(window->style))
        ButtonOf(window)->setChecked(wParam != 0);
    return 0;
}

LRESULT OnClick(HWND window, WPARAM, LPARAM)
{
    ButtonOf(window)->click();
    return 0;
}

// Buttons paint their whole face.
LRESULT OnEraseButton(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT OnPaintButton(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (!IsOwnerDraw(window->style))
        return CommonWindowProc(window, WM_PAINT, wParam, lParam);
    DrawOwnerButton(window);
    return 0;
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!LiveWindow(window) || !window->widget)
        return 0;
    switch (message) {
    case BM_GETCHECK: return OnGetCheck(window, wParam, lParam);
    case BM_SETCHECK: return OnSetCheck(window, wParam, lParam);
    case BM_CLICK: return OnClick(window, wParam, lParam);
    case WM_ERASEBKGND: return OnEraseButton(window, wParam, lParam);
    case WM_PAINT: return OnPaintButton(window, wParam, lParam);
    default: return UnhandledMessage(window, message, wParam, lParam, BM_GETCHECK, BM_GETCHECK + 0x0F);
    }
}

} // namespace

void RegisterButtonClass()
{
    RegisterWindowClass({u"button", &CreateButton, &ButtonProc});
}

} // namespace platform::detail

int CButton::GetCheck() const
{
    return static_cast<int>(::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0));
}

void CButton::SetCheck(int check)
{
    ::SendMessageW(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
}
