// Every window and dialog the operator sees, with the desktop's own font:
// no label, button or check box is narrower or lower than its text needs
// (its size hint: the font's width of the text plus what the style draws
// around it). Run once at the default scale and once with QT_SCALE_FACTOR
// set to 1.5 (see tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>

#include <string>

#include "app/about_dlg.h"
#include "dialogs/node_address.h"
#include "dialogs/node_address_entry.h"
#include "dialogs/player_controls.h"
#include "net/adapter_list.h"
#include "player_fixture.h"
#include "update/release_check.h"
#include "support/xvfb_environment.h"

namespace {

// The texts of `window` that do not fit their widget, one line each.
std::string CutTexts(QWidget* window)
{
    // Each misfit adds a line, so an empty result means that all fits. Callers compare with "" and
    // a failure then prints the cut texts.
    std::string cut;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            text = label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            text = button->text();
        }
        // Widgets that are neither label nor button leave the text empty and drop out here. Hidden
        // ones do too, so a window that is not shown yet would pass without being measured.
        if (text.isEmpty() || !widget->isVisible()) {
            continue;
        }
        const QSize needed = widget->sizeHint();
        const QFontMetrics metrics(widget->font());
        // Without a wrap flag in a huge rectangle, only line breaks in the text split it, and the
        // width is that of its longest line.
        const int textWidth = metrics.boundingRect(QRect(0, 0, 10000, 10000), 0, text).width();
        // The hint is held against the whole widget, the bare text against the contents inside its
        // frame and margins. A hint of 120x16 in a widget of 100x16 is reported.
        if (needed.width() > widget->width() || needed.height() > widget->height() ||
            textWidth > widget->contentsRect().width()) {
            cut += "\"" + text.toStdString() + "\" needs " + std::to_string(needed.width()) + "x" +
                   std::to_string(needed.height()) + " (text " + std::to_string(textWidth) + " wide), has " +
                   std::to_string(widget->width()) + "x" + std::to_string(widget->height()) + "\n";
        }
        // The geometry is relative to the widget's parent, so it is moved by the parent's place in
        // the window: x 10 in a parent at x 200 is tested as x 210.
        if (!window->rect().contains(widget->geometry().translated(widget->parentWidget()->mapTo(window, QPoint())))) {
            cut += "\"" + text.toStdString() + "\" runs out of its window\n";
        }
    }
    return cut;
}

class DialogTexts : public PlayerFixture {};

TEST_F(DialogTexts, TheAboutBoxShowsItsLinesWholeWithTheNamesUnderscore)
{
    CAboutDlg about(m_frame);
    about.show();
    // CutTexts skips invisible widgets, so the wait has to come first or the check would prove
    // nothing.
    ASSERT_TRUE(WaitUntil([&] { return about.isVisible(); }));
    EXPECT_EQ(CutTexts(&about), "");
    SaveGrabForInspection(about.grab().toImage());
    const auto labels = about.findChildren<QLabel*>();
    bool named = false;
    // Only the start of the line is compared, which leaves the version number free to change.
    for (const QLabel* label : labels) {
        named = named || label->text().startsWith("AXO_VideoPlayer, Version");
    }
    EXPECT_TRUE(named) << "the name with its underscore";
}

TEST_F(DialogTexts, TheNodeAddressDialogAndPlayerControlsFitTheirTexts)
{
    NodeAddress node(m_frame, 3);
    node.show();
    PlayerControls controls(m_frame);
    controls.show();
    ASSERT_TRUE(WaitUntil([&] { return node.isVisible() && controls.isVisible(); }));
    EXPECT_EQ(CutTexts(&node), "");
    EXPECT_EQ(CutTexts(&controls), "");
    SaveGrabForInspection(node.grab().toImage());
    SaveGrabForInspection(controls.grab().toImage());
    EXPECT_EQ(CutTexts(m_frame), "");
}

TEST_F(DialogTexts, EveryMessageBoxFitsItsText)
{
    const std::string texts[] = {
        kNodeAddressUnsetText,   kListenerNotStartedText, kNoAdapterText, kUpdateErrorText,
        UpdateOfferText("http://www.example.com/axo/"), kEnterPositiveIntegerText, kEnterNodeRangeText,
    };
    for (const std::string& text : texts) {
        QMessageBox box(QMessageBox::Warning, "", QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                        m_frame);
        // show() returns at once, where exec() would hold the loop until somebody answered the
        // box.
        box.show();
        ASSERT_TRUE(WaitUntil([&] { return box.isVisible(); }));
        EXPECT_EQ(CutTexts(&box), "") << text;
        box.close();
    }
}

} // namespace

// GoogleTest takes ownership of the environment, hence the bare new. It must be added before
// RUN_ALL_TESTS, which sets it up ahead of the first test.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
