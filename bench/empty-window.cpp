// The floor of a window's start: an empty Qt window of the player's size and
// title, nothing else. The benchmark measures it beside the player.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane floor"));
    window.resize(400, 768);
    window.show();
    return application.exec();
}
