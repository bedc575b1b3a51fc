// The start-up benchmark's reference for a small table: a Qt application that shows an empty
// window of the given size and quits once the window has been painted, which is after the
// server mapped it. What any Qt program of that window's size pays before its window appears.
//   emptywindow WIDTH HEIGHT
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class EmptyWindow final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: emptywindow WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "emptywindow: the size must be two positive numbers\n");
        return 2;
    }
    QApplication application(argc, argv);
    EmptyWindow window;
    window.resize(width, height);
    window.show();
    return application.exec();
}
