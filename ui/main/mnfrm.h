#pragma once

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

    // The Cyrillic case conversion the search builds its variants with.
    [[nodiscard]] static std::string LUCase(std::string text, std::int16_t mode);

    // Shows the search's information box; tests replace it so that nothing waits on a dialog,
    // and an empty handler brings the real box back.
    using MessageHandler = std::function<void(const QString &caption, const QString &text)>;
    void setMessageHandler(MessageHandler handler);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centreOnDesktop();

    const std::unique_ptr<Ui::TFormMain> m_ui;
    bool m_shownOnce = false;
    std::int16_t FFindStarted = 0;
    MessageHandler m_showMessage;
};

extern TFormMain *FormMain;
