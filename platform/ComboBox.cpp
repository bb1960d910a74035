// The combo box window class ("combobox") on a QComboBox: a drop-down list
// (CBS_DROPDOWNLIST) of strings in the order they were added. A choice made
// by the user notifies the parent with CBN_SELCHANGE; one made with
// CB_SETCURSEL notifies nobody. Readers name it by its caption
// (SetAccessibleLabel) and read its choice; the window's text names the list
// that drops down.
//
// Not supported; a CB_ message that is not handled here is reported in debug
// builds:
// - a height of the open list: the window's height is the closed box's, and
//   the list opens as tall as Qt makes it;
// - simple and drop-down combo boxes (an edit field of their own), sorting
//   (CBS_SORT), owner-drawn items, item data, inserting, finding and deleting
//   single strings, reading an item's text back;
// - notifications other than CBN_SELCHANGE.
#include "platform/Controls.h"

#include "platform/detail/ControlWidgets.h"
#include "platform/detail/WindowQt.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace platform::detail {
namespace {

constexpr UINT kComboBoxMessagesFirst = 0x0140;
constexpr UINT kComboBoxMessagesLast = 0x0165;

class ComboBoxWidget : public MessageWidget<QComboBox> {
public:
    using MessageWidget::MessageWidget;
    void ShowText() override { view()->setAccessibleName(QString::fromStdU16String(m_window->text)); }

protected:
    bool OwnerPaints() const override { return false; }
};

QWidget* CreateComboBox(HWND window, QWidget* parent)
{
    auto* combo = new ComboBoxWidget(window, parent);
    combo->setEditable(false);
    combo->setFocusPolicy(FocusPolicyOf(window));
    QObject::connect(combo, &QComboBox::activated, combo, [window] { NotifyParent(window, CBN_SELCHANGE); });
    return combo;
}

QComboBox* ComboOf(HWND window)
{
    return static_cast<QComboBox*>(window->widget.data());
}

LRESULT OnAddString(HWND window, WPARAM, LPARAM lParam)
{
    const auto* text = reinterpret_cast<LPCWSTR>(lParam);
    QComboBox* combo = ComboOf(window);
    combo->addItem(text ? QString::fromUtf16(text) : QString());
    // The toolkit's list starts with nothing chosen.
    if (combo->count() == 1)
        combo->setCurrentIndex(-1);
    return combo->count() - 1;
}

LRESULT OnGetCount(HWND window, WPARAM, LPARAM)
{
    return ComboOf(window)->count();
}

LRESULT OnGetCurSel(HWND window, WPARAM, LPARAM)
{
    const int index = ComboOf(window)->currentIndex();
    return index < 0 ? CB_ERR : index;
}

// An index out of range leaves nothing chosen and answers CB_ERR.
LRESULT OnSetCurSel(HWND window, WPARAM wParam, LPARAM)
{
    QComboBox* combo = ComboOf(window);
    const int index = static_cast<int>(wParam);
    if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        return CB_ERR;
    }
    combo->setCurrentIndex(index);
    return index;
}

LRESULT OnResetContent(HWND window, WPARAM, LPARAM)
{
    ComboOf(window)->clear();
    return 0;
}

LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!LiveWindow(window) || !window->widget)
        return 0;
    switch (message) {
    case CB_ADDSTRING: return OnAddString(window, wParam, lParam);
    case CB_GETCOUNT: return OnGetCount(window, wParam, lParam);
    case CB_GETCURSEL: return OnGetCurSel(window, wParam, lParam);
    case CB_SETCURSEL: return OnSetCurSel(window, wParam, lParam);
    case CB_RESETCONTENT: return OnResetContent(window, wParam, lParam);
    default: return UnhandledMessage(window, message, wParam, lParam, kComboBoxMessagesFirst, kComboBoxMessagesLast);
    }
}

} // namespace

void RegisterComboBoxClass()
{
    RegisterWindowClass({u"combobox", &CreateComboBox, &ComboBoxProc});
}

} // namespace platform::detail

int CComboBox::AddString(LPCWSTR text)
{
    return static_cast<int>(::SendMessageW(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int CComboBox::GetCount() const
{
    return static_cast<int>(::SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0));
}

int CComboBox::GetCurSel() const
{
    return static_cast<int>(::SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0));
}

int CComboBox::SetCurSel(int index)
{
    return static_cast<int>(::SendMessageW(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

void CComboBox::ResetContent()
{
    ::SendMessageW(m_hWnd, CB_RESETCONTENT, 0, 0);
}
