#pragma once

#include <QMainWindow>

#include <cstdint>
#include <memory>

class QKeyEvent;

namespace Ui {
class TFormMain;
}

// The main window: the classifier grid, the search box with its Find button, the record
// navigator and the menu with Exit and About.
class TFormMain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormMain)

public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    // Binds the grid and the navigator to the data module's data source; run once Data1 exists.
    void bindData();

    [[nodiscard]] std::int16_t findStarted() const { return FFindStarted; }

    void EditFindChange();
    void EditFindKeyDown(const QKeyEvent &event);
    void FormClose();
    void FormShow();
    void MenuItem1Click();
    void MenuItem2Click();
    void SpeedButtonFindClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centreOnDesktop();

    const std::unique_ptr<Ui::TFormMain> m_ui;
    bool m_shownOnce = false;
    std::int16_t FFindStarted = 0;
};

extern TFormMain *FormMain;
