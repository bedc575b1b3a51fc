/*
 * Shows four buttons that move through the table behind a data source, enabled only where a move
 * is possible. The widget observes its source, and data events, a change of source and the moves
 * themselves lead to updateButtons, which reads the table's state afresh instead of keeping a
 * copy.
 */
#include "ui/main/dbnavigator.h"

#include "ui/glyphicon.h"
#include "ui/guard.h"

#include "data/datasource.h"
#include "data/ztable.h"

#include <QToolButton>

namespace {

struct ButtonSpec
{
    const char *objectName;
    const char *accessibleName;
    Glyph picture;
};

// Entry i describes the button whose click is cast to Button value i, so the order here must
// follow the enumerators.
constexpr std::array<ButtonSpec, 4> buttonSpecs{{
    {"NavFirst", "Первая запись", Glyph::First},
    {"NavPrior", "Предыдущая запись", Glyph::Prior},
    {"NavNext", "Следующая запись", Glyph::Next},
    {"NavLast", "Последняя запись", Glyph::Last},
}};

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent)
    : QWidget(parent)
{
    // Neither the bar nor its buttons take the focus, so a click leaves the keyboard where it was.
    setFocusPolicy(Qt::NoFocus);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const ButtonSpec &spec = buttonSpecs[i];
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1StringView(spec.objectName));
        button->setAccessibleName(QString::fromUtf8(spec.accessibleName));
        button->setIcon(glyphIcon(spec.picture));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(false);
        button->setFocusPolicy(Qt::NoFocus);
        const auto which = static_cast<Button>(i);
        connect(button, &QToolButton::clicked, this, [this, which] { guarded([&] { move(which); }); });
        m_buttons[i] = button;
    }
    layoutButtons();
    updateButtons();
}

TDBNavigator::~TDBNavigator()
{
    // Otherwise the source would go on notifying a destroyed widget.
    if (m_dataSource)
        m_dataSource->removeObserver(this);
}

void TDBNavigator::setDataSource(DataSource *source)
{
    if (m_dataSource == source)
        return;
    // Leaves the old source before joining the new one, so events come from one source at a time.
    // Null detaches the bar and disables its buttons.
    if (m_dataSource)
        m_dataSource->removeObserver(this);
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->addObserver(this);
    updateButtons();
}

ZTable *TDBNavigator::table() const
{
    // A closed table counts as none, so callers need a single null test.
    ZTable *table = m_dataSource ? m_dataSource->DataSet() : nullptr;
    return table && table->Active() ? table : nullptr;
}

void TDBNavigator::dataSetEvent(DataEvent)
{
    updateButtons();
}

void TDBNavigator::move(Button which)
{
    ZTable *open = table();
    if (!open)
        return;
    switch (which) {
    case First:
        open->first();
        break;
    case Prior:
        open->prior();
        break;
    case Next:
        open->next();
        break;
    case Last:
        open->last();
        break;
    }
    // Moves that change nothing send no notification.
    updateButtons();
}

void TDBNavigator::updateButtons()
{
    const ZTable *open = table();
    // With no table or no records the position is not asked for, and all four buttons go grey.
    const bool records = open && open->recordCount() > 0;
    const bool back = records && !open->bof();
    const bool forward = records && !open->eof();
    button(First)->setEnabled(back);
    button(Prior)->setEnabled(back);
    button(Next)->setEnabled(forward);
    button(Last)->setEnabled(forward);
}

void TDBNavigator::layoutButtons()
{
    // The width is shared out exactly: the buttons on the right take the pixels left over.
    const int count = static_cast<int>(m_buttons.size());
    // At width 146, base is 36 and extra is 2: the widths are 36, 36, 37 and 37, with no gap at
    // the right edge.
    const int base = width() / count;
    const int extra = width() % count;
    int left = 0;
    for (int i = 0; i < count; ++i) {
        const int buttonWidth = base + (i >= count - extra ? 1 : 0);
        m_buttons[static_cast<size_t>(i)]->setGeometry(left, 0, buttonWidth, height());
        left += buttonWidth;
    }
}

void TDBNavigator::resizeEvent(QResizeEvent *event)
{
    guarded([&] {
        QWidget::resizeEvent(event);
        layoutButtons();
    });
}

QSize TDBNavigator::sizeHint() const
{
    return {145, 25};
}
