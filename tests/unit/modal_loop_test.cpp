// Modal loops nest: a window that ends while a box or a dialog is up over it
// ends those first, innermost first, and nothing modal starts over it after.
#include "platform/CDialog.h"
#include "platform/CWinApp.h"
#include "platform/detail/WindowTesting.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/WindowDriver.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The About box's template: a dialog with nothing to set up.
class PlainDialog : public CDialog {
public:
    PlainDialog() : CDialog(100) {}
};

} // namespace

class ModalLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Should a loop not end, a person's answer after a while ends it, so
        // a fault fails the test instead of holding it.
        m_person.setInterval(5000);
        QObject::connect(&m_person, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                m_answeredByAPerson = true;
                modal->close();
            }
        });
        m_person.start();
    }

    void TearDown() override
    {
        m_person.stop();
        platform::detail::SetMessageBoxObserver(nullptr);
        EXPECT_FALSE(m_answeredByAPerson) << "a loop was left for a person to end";
    }

    QTimer m_person;
    bool m_answeredByAPerson = false;
};

// A box over a dialog over the window: the window's end returns each of them
// to its caller, the box first, each with its Cancel (the box's only answer).
TEST_F(ModalLoopTest, AWindowThatEndsEndsWhatIsOpenOverItInnermostFirst)
{
    PlainDialog window;
    PlainDialog dialog;
    std::vector<std::string> returned;
    int boxesShown = 0;
    platform::detail::SetMessageBoxObserver([&](const platform::detail::MessageBoxRecord&) {
        ++boxesShown;
        // Left up; the window ends while it is.
        QTimer::singleShot(0, [&] { window.EndDialog(IDOK); });
        return false;
    });
    const INT_PTR windowResult = RunModal(window, [&] {
        const INT_PTR dialogResult = RunModal(dialog, [&] {
            const int answer = AfxMessageBox(u"up", MB_OK | MB_ICONERROR);
            returned.push_back("box " + std::to_string(answer));
        });
        returned.push_back("dialog " + std::to_string(dialogResult));
        EXPECT_NE(window.m_hWnd, nullptr) << "the window goes once its own loop returns";
    });
    returned.push_back("window " + std::to_string(windowResult));
    EXPECT_EQ(boxesShown, 1);
    EXPECT_EQ(returned, (std::vector<std::string>{"box " + std::to_string(IDOK), "dialog " + std::to_string(IDCANCEL),
                                                  "window " + std::to_string(IDOK)}));
}

// What the ending window's code opens after it ended returns at once, unshown;
// a window that has not ended opens them as ever.
TEST_F(ModalLoopTest, NothingModalStartsOverAWindowThatHasEnded)
{
    PlainDialog window;
    PlainDialog dialog;
    int boxesShown = 0;
    platform::detail::SetMessageBoxObserver([&](const platform::detail::MessageBoxRecord&) {
        ++boxesShown;
        return true;
    });
    INT_PTR dialogResult = 0;
    const INT_PTR windowResult = RunModal(window, [&] {
        EXPECT_EQ(AfxMessageBox(u"before", MB_OK), IDOK);
        EXPECT_EQ(boxesShown, 1);
        window.EndDialog(IDOK);
        EXPECT_EQ(AfxMessageBox(u"after", MB_OK), IDOK);
        dialogResult = dialog.DoModal();
        EXPECT_EQ(dialog.m_hWnd, nullptr);
    });
    EXPECT_EQ(windowResult, IDOK);
    EXPECT_EQ(boxesShown, 1) << "a box was shown over the ended window";
    EXPECT_EQ(dialogResult, IDCANCEL);
    // Once the window is gone, dialogs run again.
    EXPECT_EQ(RunModal(dialog, [&] { dialog.EndDialog(IDOK); }), IDOK);
}
