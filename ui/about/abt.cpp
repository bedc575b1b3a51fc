#include "ui/about/abt.h"

#include "ui/glyphicon.h"
#include "ui/guard.h"

#include "ui/about/linklabel.h"
#include "ui_abt.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>

TAbout *About = nullptr;

namespace {

// Hands a link to the desktop (the user's mail program or web browser). The result is not
// looked at: when nothing can open the link, the desktop's own message is all the user sees.
void shellOpen(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

} // namespace

// The form's logo lives in the widgets library's resources; a static library's resources
// are registered only when something refers to them.
static void initResources()
{
    Q_INIT_RESOURCE(okun);
}

TAbout::TAbout(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TAbout>())
{
    initResources();
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    m_ui->BitBtn1->setIcon(glyphIcon(Glyph::Tick));
    // The form's second name line holds %1 where the program's version goes.
    m_ui->LabelStatus1->setText(m_ui->LabelStatus1->text().arg(QStringLiteral(OKUN_VERSION)));

    // Arial's character height of 15 px is its em size, which is Qt's pixel size (Liberation
    // Sans, which stands in for Arial, has the same metrics): a 17 px cell, the pitch of the two
    // name lines. Each label is one 19 px line high, the text at its top, as wide as its text.
    const std::initializer_list<QLabel *> labels{
        m_ui->LabelStatus, m_ui->LabelStatus1, m_ui->Label2, m_ui->Label3, m_ui->Label4,
        m_ui->Label5, m_ui->Label6, m_ui->Label7, m_ui->Label8, m_ui->Label9};
    for (QLabel *label : labels) {
        QFont font = label->font();
        font.setPixelSize(15);
        label->setFont(font);
        label->resize(label->sizeHint().width(), 19);
    }

    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->Label4, &LinkLabel::clicked, this, guardedSlot(this, &TAbout::Label4Click));
    connect(m_ui->Label5, &LinkLabel::clicked, this, guardedSlot(this, &TAbout::Label5Click));
    connect(m_ui->Label8, &LinkLabel::clicked, this, guardedSlot(this, &TAbout::Label8Click));
    connect(m_ui->Label9, &LinkLabel::clicked, this, guardedSlot(this, &TAbout::Label9Click));
}

TAbout::~TAbout() = default;

void TAbout::showEvent(QShowEvent *event)
{
    guarded([&] {
        if (!event->spontaneous()) {
            centreOverParent();
            m_ui->BitBtn1->setFocus();
        }
        QDialog::showEvent(event);
    });
}

void TAbout::keyPressEvent(QKeyEvent *event)
{
    guarded([&] {
        // No control has the cancel role: Escape leaves the window open.
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    });
}

void TAbout::centreOverParent()
{
    const QWidget *main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main)
        return;
    // Sizes without the frames; positions are the frames' outer corners. Integer division
    // drops the remainder towards zero, also when the main window is the smaller one.
    const QRect client = main->geometry();
    move(main->x() + (client.width() - width()) / 2, main->y() + (client.height() - height()) / 2);
}

void TAbout::openLink(QLabel *label, const QString &prefix)
{
    shellOpen(prefix + label->text());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(palette);
}

void TAbout::Label4Click()
{
    openLink(m_ui->Label4, QStringLiteral("mailto:"));
}

void TAbout::Label5Click()
{
    openLink(m_ui->Label5, QStringLiteral("mailto:"));
}

void TAbout::Label8Click()
{
    openLink(m_ui->Label8, QStringLiteral("http://"));
}

void TAbout::Label9Click()
{
    openLink(m_ui->Label9, QStringLiteral("http://"));
}
