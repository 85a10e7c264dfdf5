/*
 * Makes one pass over a window's direct children: a label or button gets its final geometry first,
 * then joins a running rectangle from which the window's size follows. Texts and geometry are read
 * once, so both must be set before the call.
 */
#include "dialogs/fit_to_texts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace {

bool ShowsText(const QWidget* widget)
{
    return qobject_cast<const QLabel*>(widget) != nullptr || qobject_cast<const QAbstractButton*>(widget) != nullptr;
}

} // namespace

void FitToTexts(QWidget* window, int margin)
{
    QRect held;
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (ShowsText(child)) {
            const QSize needed = child->sizeHint();
            QRect place = child->geometry();
            const int wider = needed.width() - place.width();
            if (wider > 0) {
                // A centred label grows to both sides, so it stays centred
                // where it was (but never past the window's left margin).
                const auto* label = qobject_cast<const QLabel*>(child);
                const bool centred = label != nullptr && (label->alignment() & Qt::AlignHCenter) != 0;
                // Moving the left edge keeps the right one, so the width is set afterwards. With
                // margin 10, a centred label at 20 that lacks 40 would start at 0 and is held at
                // 10.
                place.setLeft(std::max(margin, place.left() - (centred ? wider / 2 : 0)));
                place.setWidth(needed.width());
            }
            place.setHeight(std::max(place.height(), needed.height()));
            child->setGeometry(place);
        }
        held = held.united(child->geometry());
    }
    // QRect::right() is the last column inside, hence the 1.
    const QSize size(std::max(window->width(), held.right() + 1 + margin),
                     std::max(window->height(), held.bottom() + 1 + margin));
    if (size != window->size()) {
        window->setFixedSize(size);
    }
}
