#pragma once

// The import window on a test's own folder: it writes BASE/okun.db there (the engine copied
// beside it), its question, file dialog and viewer start are recorded, and so are error boxes.
#include "tests/support/errorboxes.h"
#include "tests/support/testdir.h"
#include "ui/import/importwindow.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace importwindow {

// A published text in box characters with five entries and two problems: on line 11 the
// control number of 019301 is 4 where its code gives 3, and on line 12 022000 comes without
// its section 020000.
inline const std::string twoProblemText =
    "ОБЩЕРОССИЙСКИЙ КЛАССИФИКАТОР УСЛУГ НАСЕЛЕНИЮ\n"
    "\n"
    "┌──────┬──┬──────────────────────────────────────┐\n"
    "│ Код  │КЧ│         Наименование услуги          │\n"
    "├──────┼──┼──────────────────────────────────────┤\n"
    "│  1   │2 │                  3                   │\n"
    "├──────┼──┼──────────────────────────────────────┤\n"
    "│010000│ 2│Бытовые услуги                        │\n"
    "│019000│ 7│Прочие услуги                         │\n"
    "│019300│ 8│Парикмахерские услуги                 │\n"
    "│019301│ 4│Стрижка волос простая                 │\n"
    "│022000│ 7│Ремонт обуви                          │\n"
    "└──────┴──┴──────────────────────────────────────┘\n";

struct Row
{
    std::string code;
    std::string contr;
    std::string name;
};

inline const std::vector<Row> twoProblemRows{
    {"010000", "2", "Бытовые услуги"},        {"019000", "7", "Прочие услуги"},
    {"019300", "8", "Парикмахерские услуги"}, {"019301", "4", "Стрижка волос простая"},
    {"022000", "7", "Ремонт обуви"},
};

// The same entries without the two problems.
inline std::string cleanText()
{
    std::string text = twoProblemText;
    text.replace(text.find("│019301│ 4│"), std::string("│019301│ 4│").size(), "│019301│ 3│");
    text.replace(text.find("│022000│ 7│"), std::string("│022000│ 7│").size(), "│019302│ 9│");
    return text;
}

inline void writeFile(const std::filesystem::path &file, const std::string &bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

class Fixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir.installEngine();
        m_window = std::make_unique<ImportWindow>(importPlacesFor(database(), QCoreApplication::applicationDirPath()));
        m_window->setQuestion([this](const QString &, const QString &text) {
            questions.push_back(text);
            return answer;
        });
        m_window->setFileChooser([this](QWidget *) { return chosenFile; });
        m_window->setViewerStarter([this](const QString &program, const QString &folder) {
            started.push_back({program, folder});
            return true;
        });
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void TearDown() override { m_window.reset(); }

    [[nodiscard]] QString database() const
    {
        return QString::fromStdString((m_dir.path() / "BASE" / "okun.db").string());
    }

    template <typename T>
    [[nodiscard]] T *child(const char *name) const
    {
        T *found = m_window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    [[nodiscard]] QString message() const { return child<QLabel>("LabelMessage")->text(); }

    // Waits for the window to show the end of its step, and for every thread of it to end.
    [[nodiscard]] bool waitIdle(int timeoutMs = 60000) const
    {
        return QTest::qWaitFor([this] { return !m_window->busy() && !m_window->working(); }, timeoutMs);
    }

    void openAndWait(const std::string &file, const std::string &bytes)
    {
        writeFile(file, bytes);
        m_window->openFile(QString::fromStdString(file));
        ASSERT_TRUE(waitIdle());
    }

    void click(const char *button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }

    TestDir m_dir;
    RecordedErrorBoxes m_boxes;
    std::unique_ptr<ImportWindow> m_window;
    // What the question hook answers, and the questions asked.
    bool answer = true;
    std::vector<QString> questions;
    QString chosenFile;
    std::vector<std::pair<QString, QString>> started;
};

} // namespace importwindow
