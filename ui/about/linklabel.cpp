/*
 * Turns a left press and release inside the label into one clicked signal, with both handlers run
 * under guarded.
 */
#include "ui/guard.h"
#include "ui/about/linklabel.h"

#include <QMouseEvent>

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    guarded([&] {
        if (event->button() == Qt::LeftButton)
            m_pressed = true;
        QLabel::mousePressEvent(event);
    });
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    guarded([&] {
        const bool click = m_pressed && event->button() == Qt::LeftButton
            && rect().contains(event->position().toPoint());
        // Cleared even when the release falls outside the label, so an old press cannot complete a
        // later click.
        if (event->button() == Qt::LeftButton)
            m_pressed = false;
        QLabel::mouseReleaseEvent(event);
        if (click)
            emit clicked();
    });
}
