#pragma once

#include <QDialog>

#include <memory>

class QLabel;

namespace Ui {
class TAbout;
}

// The About window: made once at start-up, hidden between showings, shown modally
// centred over the main window (its parent).
class TAbout final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAbout)

public:
    explicit TAbout(QWidget *parent = nullptr);
    ~TAbout() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Label4Click();
    void Label5Click();
    void Label8Click();
    void Label9Click();

    void openLink(QLabel *label, const QString &prefix);
    void centreOverParent();

    const std::unique_ptr<Ui::TAbout> m_ui;
};

extern TAbout *About;
