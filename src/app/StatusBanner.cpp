/*
 * Draws a small always-on-top notice in the centre of the primary screen. The constructor fixes
 * its text, size and place; showNow() then forces it onto the screen before returning.
 */
#include "StatusBanner.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace rd::app {

StatusBanner::StatusBanner(const QString& text)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("StatusBanner"));
    // Keeps the keyboard focus in the window the person was using.
    setAttribute(Qt::WA_ShowWithoutActivating);

    label_ = new QLabel(text, this);
    label_->setObjectName(QStringLiteral("lblAviso"));
    QFont font = label_->font();
    font.setPointSize(15);
    label_->setFont(font);
    label_->setAlignment(Qt::AlignCenter);
    label_->setAttribute(Qt::WA_TranslucentBackground);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(label_);

    // The label's font is already set, so the hint fits the real text; a long one widens the
    // banner beyond 392 pixels.
    const QSize size = QSize(392, 40).expandedTo(layout->sizeHint());
    setFixedSize(size);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

QString StatusBanner::text() const { return label_->text(); }

void StatusBanner::showNow() {
    show();
    raise();
    // Lets the window system map the window first, as repaint() has no effect on one not yet
    // visible. Other pending events run here too.
    QCoreApplication::processEvents();
    repaint();
    QCoreApplication::processEvents();
}

void StatusBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    // A one-pixel pen draws at x = width, outside the widget, unless the rectangle is one smaller.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace rd::app
