// The static window class ("static") on a QLabel: text (with '&' mnemonics
// shown plain) and icons, an icon static's icon named by its text ("#id").
// A static can also name another control for assistive technology
// (SetAccessibleLabel); its mnemonic then works: underlined, and Alt with
// the letter puts the focus on that control.
//
// Not supported; an STM_ message is reported in debug builds:
// - every STM_ message: an icon static's icon comes from its text;
// - types other than text and icons (bitmaps, frames, rectangles, owner-drawn
//   statics), alignment other than left, SS_NOTIFY and STN_ notifications.
#include "platform/Controls.h"

#include "platform/detail/ControlWidgets.h"
#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/WindowQt.h"

#include <QLabel>
#include <QPixmap>

namespace platform::detail {
namespace {

// The static class's message range: none of them is handled here.
constexpr UINT kStaticMessagesFirst = 0x0170;
constexpr UINT kStaticMessagesLast = 0x0173;

// A static's text: '&' marks the next character as a mnemonic (shown plain
// here) unless SS_NOPREFIX; "&&" is an ampersand.
QString DisplayText(const std::u16string& text, DWORD style)
{
    if (style & SS_NOPREFIX)
        return ToQString(text);
    std::u16string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown.push_back(text[i]);
    }
    return ToQString(shown);
}

class StaticWidget : public MessageWidget<QLabel> {
public:
    using MessageWidget::MessageWidget;
    void ShowText() override
    {
        WindowHandle* handle = m_window;
        if ((handle->style & SS_TYPEMASK) != SS_ICON) {
            // A caption that names a control keeps its '&': Qt underlines the
            // letter and Alt with it puts the focus on the control.
            if (buddy() && !(handle->style & SS_NOPREFIX))
                setText(ToQString(handle->text));
            else
                setText(DisplayText(handle->text, handle->style));
            return;
        }
        // An icon static's text names its icon resource, "#id"; the control
        // takes the icon's size.
        if (handle->text.size() < 2 || handle->text[0] != u'#')
            return;
        const int id = ToQString(handle->text.substr(1)).toInt();
        HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
        if (!icon)
            return;
        if (handle->ownIcon)
            DestroyIcon(handle->ownIcon);
        handle->ownIcon = icon;
        const QImage image = IconImage(icon);
        setPixmap(QPixmap::fromImage(image));
        resize(image.size());
    }

protected:
    bool OwnerPaints() const override { return false; }
};

QWidget* CreateStatic(HWND window, QWidget* parent)
{
    auto* label = new StaticWidget(window, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap((window->style & SS_TYPEMASK) == SS_LEFT);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// Every STM_ message is unsupported: an icon static's icon comes from its text.
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return UnhandledMessage(window, message, wParam, lParam, kStaticMessagesFirst, kStaticMessagesLast);
}

} // namespace

void RegisterStaticClass()
{
    RegisterWindowClass({u"static", &CreateStatic, &StaticProc});
}

} // namespace platform::detail

using platform::detail::LiveWindow;

BOOL SetAccessibleLabel(CWnd& control, CWnd& label)
{
    const WindowHandle* controlHandle = LiveWindow(control.m_hWnd);
    const WindowHandle* labelHandle = LiveWindow(label.m_hWnd);
    auto* labelWidget = labelHandle ? qobject_cast<QLabel*>(labelHandle->widget.data()) : nullptr;
    if (!controlHandle || !controlHandle->widget || !labelWidget)
        return FALSE;
    // Qt names a control by the label whose buddy it is, and tells readers so.
    labelWidget->setBuddy(controlHandle->widget);
    if (labelHandle->windowWidget)
        labelHandle->windowWidget->ShowText();
    return TRUE;
}
