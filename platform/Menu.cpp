// Menus: the window menu of a top-level window (GetSystemMenu) and CMenu's
// items. The menu opens as a Qt pop-up menu (or asks the tests' chooser), after
// WM_INITMENU lets the window set its check marks; the chosen item comes back
// as WM_SYSCOMMAND.
//
// Not supported:
// - menu bars and menus of the application's own (CreateMenu, SetMenu,
//   TrackPopupMenu), submenus;
// - items by position (MF_BYPOSITION), disabled and grayed items, bitmaps,
//   owner-drawn items; inserting, removing or changing items other than their
//   check mark;
// - WM_INITMENUPOPUP and WM_MENUSELECT.
#include "platform/CWnd.h"

#include "platform/detail/ModalLoops.h"
#include "platform/detail/WindowQt.h"
#include "platform/detail/WindowTesting.h"

#include <QAction>
#include <QMenu>

#include <functional>

struct MenuHandle {
    std::vector<platform::detail::MenuItemRecord> items;
    std::unique_ptr<CMenu> wrapper;
};

namespace platform::detail {

namespace {

std::function<UINT_PTR(HWND, const std::vector<MenuItemRecord>&)>& MenuChooser()
{
    static std::function<UINT_PTR(HWND, const std::vector<MenuItemRecord>&)> chooser;
    return chooser;
}

void ShowSystemMenuDefaults(MenuHandle* menu, DWORD style)
{
    menu->items.clear();
    if (style & WS_MINIMIZEBOX)
        menu->items.push_back({MF_STRING, SC_MINIMIZE, u"Mi&nimize"});
    menu->items.push_back({MF_STRING, SC_CLOSE, u"&Close\tAlt+F4"});
}

} // namespace

void DestroyMenuHandle(HMENU menu)
{
    if (!menu)
        return;
    if (menu->wrapper)
        menu->wrapper->m_hMenu = nullptr;
    delete menu;
}

void TrackSystemMenu(HWND window, QPoint globalPosition, bool keyboard)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle || !handle->widget)
        return;
    CWnd* object = CWnd::FromHandle(window);
    CMenu* menu = object->GetSystemMenu(FALSE);
    if (!menu)
        return;
    // The window may set its items' check marks before they are shown.
    SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu->m_hMenu), 0);
    if (!LiveWindow(window) || !menu->m_hMenu)
        return;
    const std::vector<MenuItemRecord> items = MenuItems(menu->m_hMenu);
    if (keyboard)
        globalPosition = handle->widget->mapToGlobal(QPoint(0, 0));
    UINT_PTR chosen = 0;
    if (MenuChooser()) {
        chosen = MenuChooser()(window, items);
    } else {
        if (platform::detail::ModalLoop::BelowIsEnding())
            return;
        QMenu popup(handle->widget);
        for (const MenuItemRecord& item : items) {
            if (item.flags & MF_SEPARATOR)
                popup.addSeparator();
            else {
                QAction* action = popup.addAction(QString::fromStdU16String(item.text));
                action->setData(QVariant::fromValue<qulonglong>(item.id));
                if (item.flags & MF_CHECKED) {
                    action->setCheckable(true);
                    action->setChecked(true);
                }
            }
        }
        // The pop-up's loop is nested like a box's: a window that ends closes it.
        const platform::detail::ModalLoop modal([&popup] { popup.close(); });
        if (const QAction* action = popup.exec(globalPosition))
            chosen = static_cast<UINT_PTR>(action->data().toULongLong());
    }
    if (chosen && LiveWindow(window)) {
        const LPARAM where = keyboard ? 0
                                      : MAKELPARAM(static_cast<unsigned>(globalPosition.x()),
                                                   static_cast<unsigned>(globalPosition.y()));
        SendMessageW(window, WM_SYSCOMMAND, chosen, where);
    }
}

void SetMenuChooser(std::function<UINT_PTR(HWND, const std::vector<MenuItemRecord>&)> chooser)
{
    MenuChooser() = std::move(chooser);
}

std::vector<MenuItemRecord> MenuItems(HMENU menu)
{
    return menu ? menu->items : std::vector<MenuItemRecord>();
}

} // namespace platform::detail

using namespace platform::detail;

CMenu* CWnd::GetSystemMenu(BOOL revert) const
{
    WindowHandle* handle = LiveWindow(m_hWnd);
    if (!handle || !handle->widget || !IsTopLevel(handle) || !(handle->style & WS_SYSMENU))
        return nullptr;
    if (!handle->systemMenu)
        handle->systemMenu = new MenuHandle;
    if (revert || handle->systemMenu->items.empty())
        ShowSystemMenuDefaults(handle->systemMenu, handle->style);
    return revert ? nullptr : CMenu::FromHandle(handle->systemMenu);
}

CMenu* CMenu::FromHandle(HMENU menu)
{
    if (!menu)
        return nullptr;
    if (!menu->wrapper) {
        menu->wrapper = std::make_unique<CMenu>();
        menu->wrapper->m_hMenu = menu;
    }
    return menu->wrapper.get();
}

BOOL CMenu::AppendMenuW(UINT flags, UINT_PTR id, LPCWSTR text)
{
    if (!m_hMenu)
        return FALSE;
    if (flags & MF_SEPARATOR) {
        m_hMenu->items.push_back({MF_SEPARATOR, 0, u""});
        return TRUE;
    }
    if (!text)
        return FALSE;
    m_hMenu->items.push_back({flags, id, text});
    return TRUE;
}

UINT CMenu::CheckMenuItem(UINT id, UINT check)
{
    if (!m_hMenu)
        return static_cast<UINT>(-1);
    for (MenuItemRecord& item : m_hMenu->items) {
        if ((item.flags & MF_SEPARATOR) || item.id != id)
            continue;
        const UINT before = item.flags & MF_CHECKED;
        item.flags = (item.flags & ~MF_CHECKED) | (check & MF_CHECKED);
        return before;
    }
    return static_cast<UINT>(-1);
}
