/*
 * Paints the label's plain text on one line inside its contents rect, narrowed by the right
 * padding, and elides the middle of any text too wide for that area.
 */
#include "controls/PaddedTextField.h"

#include <QPainter>

#include <cmath>

PaddedTextField::PaddedTextField(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QRect PaddedTextField::drawingRectForBounds(const QRect &bounds, double rightPadding)
{
    QRect r = bounds;
    // A negative padding counts as zero and fractions round, so 10.4 on a width of 100 leaves 90;
    // the width never drops below zero.
    const int pad = static_cast<int>(std::lround(std::max(0.0, rightPadding)));
    r.setWidth(std::max(0, bounds.width() - pad));
    return r;
}

void PaddedTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = drawingRectForBounds(contentsRect(), m_rightPadding);
    // Eliding to the narrowed width keeps the text out of the padding.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
}
