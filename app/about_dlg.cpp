#include "app/about_dlg.h"

#include "dialogs/fit_to_texts.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {
// Dialog units to pixels, keeping the box's proportions with the desktop font.
constexpr int Du(int units)
{
    return units * 3 / 2;
}
} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("About AXO_VideoPlayer");
    setFixedSize(Du(224), Du(62));

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    icon->setGeometry(Du(14), Du(14), 32, 32);

    auto* name = new QLabel("AXO_VideoPlayer, Version 1.D to be used with AXO", this);
    name->setGeometry(Du(42), Du(14), Du(224 - 42 - 7), Du(8));

    auto* notice = new QLabel("Display node of the AXO show-control system", this);
    notice->setAlignment(Qt::AlignHCenter);
    notice->setGeometry(Du(42), Du(26), Du(224 - 42 - 7), Du(8));

    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    ok->setGeometry(Du(167), Du(41), Du(50), Du(14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Both lines whole, whatever the desktop's font: the box grows to them,
    // its OK button staying at its right edge.
    FitToTexts(this, Du(7));
    ok->move(width() - Du(7) - ok->width(), ok->y());
}
