/*
 * Draws a small white, black-framed banner with a main line and an optional smaller one. The
 * constructor sizes it and centres it on the primary screen; placeAbove() can then move it, and
 * showNow() paints it without waiting for the caller to return to the event loop.
 */
#include "StatusBanner.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace rd::app {

StatusBanner::StatusBanner(const QString& text)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("StatusBanner"));
    // Keyboard focus stays in the window the person was using.
    setAttribute(Qt::WA_ShowWithoutActivating);

    label_ = new QLabel(text, this);
    label_->setObjectName(QStringLiteral("lblAviso"));
    QFont font = label_->font();
    font.setPointSize(15);
    label_->setFont(font);
    label_->setAlignment(Qt::AlignCenter);
    label_->setAttribute(Qt::WA_TranslucentBackground);

    detalhe_ = new QLabel(this);
    detalhe_->setObjectName(QStringLiteral("lblAvisoDetalhe"));
    QFont small = detalhe_->font();
    small.setPointSize(10);
    detalhe_->setFont(small);
    detalhe_->setAlignment(Qt::AlignCenter);
    detalhe_->setAttribute(Qt::WA_TranslucentBackground);
    detalhe_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(0);
    layout->addWidget(label_);
    layout->addWidget(detalhe_);
    fit();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void StatusBanner::fit() {
    layout()->activate();
    // The size never falls below 392 x 40: a hint of 420 x 30 gives 420 x 40.
    setFixedSize(QSize(392, 40).expandedTo(layout()->sizeHint()));
}

void StatusBanner::setDetalhe(const QString& text) {
    if (detalhe_->text() == text) return;
    // Taken before the resize. bottom is y + height - 1: a banner 40 high at y 100 has its bottom
    // at 139, and grown to 60 it moves to 139 - 60 + 1 = 80.
    const QPoint bottom = geometry().bottomLeft();
    detalhe_->setText(text);
    detalhe_->setVisible(!text.isEmpty());
    fit();
    // Grows upwards: its bottom edge stays where it was placed.
    move(x(), bottom.y() - height() + 1);
}

QString StatusBanner::detalhe() const { return detalhe_->text(); }

void StatusBanner::placeAbove(const QWidget* other) {
    if (!other || !other->isVisible()) return;
    const QRect frame = other->frameGeometry();
    move(frame.center().x() - width() / 2, frame.top() - height() - 4);
}

QString StatusBanner::text() const { return label_->text(); }

void StatusBanner::showNow() {
    show();
    raise();
    // Lets the pending show events through first; repaint() then paints at once instead of
    // queueing an update.
    QCoreApplication::processEvents();
    repaint();
    QCoreApplication::processEvents();
}

void StatusBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    // A one-pixel outline reaches one pixel past its rectangle, so without this the right and
    // bottom edges would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace rd::app
