// The import window in a process of its own, for what only another user than the tests' meets:
// it opens the file, presses «Загрузить», answers yes to any question, and prints the message
// the window ends with.
//   import_probe <classifier file> <database to write>
#include "ui/import/importplaces.h"
#include "ui/import/importwindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <iostream>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: import_probe <classifier file> <database to write>\n";
        return 2;
    }
    ImportWindow window(importPlacesFor(QString::fromLocal8Bit(argv[2]), QCoreApplication::applicationDirPath()));
    window.setQuestion([](const QString &, const QString &) { return true; });
    window.show();
    const auto idle = [&window] { return QTest::qWaitFor([&] { return !window.busy() && !window.working(); }, 60000); };
    window.openFile(QString::fromLocal8Bit(argv[1]));
    auto *write = window.findChild<QPushButton *>(QStringLiteral("ButtonWrite"));
    if (!idle() || !write || !write->isEnabled()) {
        std::cerr << "the file was not read, or cannot be written\n";
        return 1;
    }
    QTest::mouseClick(write, Qt::LeftButton);
    if (!idle())
        return 1;
    std::cout << window.findChild<QLabel *>(QStringLiteral("LabelMessage"))->text().toStdString() << std::endl;
    return 0;
}
