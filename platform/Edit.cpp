// The edit window class ("edit") on a QLineEdit: one line of text, masked
// with ES_PASSWORD. The text goes in and out through WM_SETTEXT and
// WM_GETTEXT, and is exactly what was typed.
//
// Not supported; an EM_ message is reported in debug builds:
// - every EM_ message (limits, selection, undo, margins, read-only, ...);
// - multi-line boxes (ES_MULTILINE) and EN_ notifications.
#include "platform/Controls.h"

#include "platform/detail/ControlWidgets.h"
#include "platform/detail/WindowQt.h"

#include <QLineEdit>

namespace platform::detail {
namespace {

// The edit class's message range: none of them is handled here.
constexpr UINT kEditMessagesFirst = 0x00B0;
constexpr UINT kEditMessagesLast = 0x00DA;

class EditWidget : public MessageWidget<QLineEdit> {
public:
    using MessageWidget::MessageWidget;
    void ShowText() override { setText(ToQString(m_window->text)); }
    bool ReadText(QString* text) const override
    {
        *text = this->text();
        return true;
    }

protected:
    bool OwnerPaints() const override { return false; }
};

QWidget* CreateEdit(HWND window, QWidget* parent)
{
    auto* edit = new EditWidget(window, parent);
    edit->setFocusPolicy(FocusPolicyOf(window));
    if (window->style & ES_PASSWORD)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Every EM_ message is unsupported: the text goes through WM_SETTEXT and WM_GETTEXT.
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return UnhandledMessage(window, message, wParam, lParam, kEditMessagesFirst, kEditMessagesLast);
}

} // namespace

void RegisterEditClass()
{
    RegisterWindowClass({u"edit", &CreateEdit, &EditProc});
}

} // namespace platform::detail
