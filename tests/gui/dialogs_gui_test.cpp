// The operator's two dialogs, Player Controls and the node address, in real
// windows on the test's own X server and network namespace.
#include <arpa/inet.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <QAbstractButton>
#include <fstream>

#include "app/update_check_ui.h"
#include "dialogs/node_address.h"
#include "dialogs/player_controls.h"
#include "net/adapter_list.h"
#include "net/announcement.h"
#include "net/datagram_endpoint.h"
#include "net/node_address.h"
#include "player_fixture.h"
#include "support/ftp_server.h"
#include "update/release_check.h"
#include "update/update_settings.h"
#include "support/xvfb_environment.h"
#include "util/dates.h"
#include "util/debug_show_log.h"

namespace {

// Searches all levels below the window by object name and type. The result is null when either
// does not match, so a wrong Control type looks the same as a missing control.
template <typename Control>
Control* Find(QWidget* window, const char* id)
{
    return window->findChild<Control*>(id);
}

class Dialogs : public PlayerFixture {
protected:
    void SetUp() override
    {
        // The globals below outlive a test when several run in one process, so each test starts
        // from zero and sets the values it needs itself.
        PlayerFixture::SetUp();
        g_serverIp = 0;
        g_operatorMuted = 0;
        g_findInProgress = 0;
        g_nodeAddress = 0;
        ResetAdapterList();
        // Code that goes through the hook opens the same window as the direct call in
        // OpenControls.
        g_playerHooks.openPlayerControls = &OpenPlayerControls;
    }
    void TearDown() override
    {
        // Deleting null does nothing, so a test that has already closed the window needs no
        // special case. The window goes before the base class tears down, in the reverse order of
        // the set-up.
        delete g_playerControls;
        PlayerFixture::TearDown();
    }

    // Uses EXPECT because the ASSERT macros return without a value and do not compile in a
    // function that returns a pointer. A failed open is recorded and null is returned. Waiting
    // until the window is exposed lets the mouse clicks that follow land on a window that is on
    // screen.
    PlayerControls* OpenControls()
    {
        OpenPlayerControls(m_frame);
        PlayerControls* controls = g_playerControls;
        EXPECT_NE(controls, nullptr);
        if (controls != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(controls));
        }
        return controls;
    }
};

TEST_F(Dialogs, PlayerControlsOpensOnceWithItsControls)
{
    PlayerControls* controls = OpenControls();
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->windowTitle().toStdString(), "Player Controls");
    EXPECT_TRUE(controls->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(controls->isModal());
    const struct {
        const char* id;
        const char* text;
    } buttons[] = {{"2", "Cancel"}, {"1000", "Play"}, {"1001", "Pause"}, {"1002", "Stop"}, {"1006", "Find AXO Server"}};
    for (const auto& b : buttons) {
        auto* button = Find<QPushButton>(controls, b.id);
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->text().toStdString(), b.text);
        // A default button would be pressed by Enter, which is tried further down.
        EXPECT_FALSE(button->isDefault());
    }
    auto* volume = Find<QSlider>(controls, "1003");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->minimum(), 0);
    EXPECT_EQ(volume->maximum(), 100);
    EXPECT_EQ(volume->value(), 100); // nothing loaded
    EXPECT_FALSE(Find<QCheckBox>(controls, "1004")->isChecked());
    EXPECT_TRUE(Find<QLineEdit>(controls, "1005")->isReadOnly());
    EXPECT_EQ(Find<QLineEdit>(controls, "1005")->text(), "");

    // Ctrl+C and the menu with the window open: nothing changes.
    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);
    // The pointer must stay the same: a second open keeps the existing window and creates none.
    OpenPlayerControls(m_frame);
    EXPECT_EQ(g_playerControls, controls);

    // Enter presses nothing; Esc closes, and the next open makes a new window.
    QTest::keyClick(controls, Qt::Key_Return);
    EXPECT_TRUE(controls->isVisible());
    QTest::keyClick(controls, Qt::Key_Escape);
    // The pointer may be cleared only when the event loop runs again after the key, hence the
    // wait.
    EXPECT_TRUE(WaitUntil([] { return g_playerControls == nullptr; }));
}

TEST_F(Dialogs, MuteTogglesTheFlagAndTheBoxEvenBeforeALoad)
{
    PlayerControls* controls = OpenControls();
    auto* mute = Find<QCheckBox>(controls, "1004");
    // A check box reacts only on its indicator and text, so the click goes to the left edge. The
    // centre of a box wider than its text could miss both.
    QTest::mouseClick(mute, Qt::LeftButton, {}, QPoint(5, mute->height() / 2));
    EXPECT_EQ(g_operatorMuted, 1);
    EXPECT_TRUE(mute->isChecked());
    EXPECT_NE(OnAirMuted(), 1) << "libVLC must not be called before a load";

    // Reopened, the box starts unticked; one click clears the flag.
    Find<QPushButton>(controls, "2")->click();
    ASSERT_TRUE(WaitUntil([] { return g_playerControls == nullptr; }));
    controls = OpenControls();
    mute = Find<QCheckBox>(controls, "1004");
    // The flag is still 1 here although the new box is unticked. The click turns the flag to 0 and
    // the box follows the flag, so it stays unticked where a plain check box would now be ticked.
    EXPECT_FALSE(mute->isChecked());
    QTest::mouseClick(mute, Qt::LeftButton, {}, QPoint(5, mute->height() / 2));
    EXPECT_EQ(g_operatorMuted, 0);
    EXPECT_FALSE(mute->isChecked());
}

TEST_F(Dialogs, ButtonsAndVolumeSteerPlayback)
{
    PlayClip(Clip("red"));
    // The volume reads below 0 until there is an audio output, and the volume checks further down
    // would mean nothing before that.
    ASSERT_TRUE(WaitUntil([] { return OnAirVolume() >= 0; })) << "no audio output";
    PlayerControls* controls = OpenControls();
    QTest::mouseClick(Find<QPushButton>(controls, "1001"), Qt::LeftButton);
    // The flag changes within the click, while libVLC reaches the paused state some time later; so
    // the first is checked at once and the second is waited for.
    EXPECT_EQ(g_playing, 0);
    EXPECT_TRUE(WaitUntil([] { return OnAirIs(libvlc_Paused); }));
    QTest::mouseClick(Find<QPushButton>(controls, "1000"), Qt::LeftButton);
    EXPECT_EQ(g_playing, 1);

    auto* volume = Find<QSlider>(controls, "1003");
    // 70 differs from every value the slider is given below, so a volume that changes too early
    // shows up.
    SetMovieVolume(70);
    QTest::keyClick(volume, Qt::Key_Home); // the keys move it without effect
    EXPECT_EQ(volume->value(), 0);
    EXPECT_EQ(OnAirVolume(), 70);
    // A click on the track moves the thumb (a page, or to the click, as the
    // style has it) while the mouse is down; letting go sets the volume.
    const QPoint track(volume->width() / 4, volume->height() / 2);
    QTest::mousePress(volume, Qt::LeftButton, {}, track);
    // The style decides how far the thumb goes, so the value reached is noted here and compared
    // after the release. The thumb stood at 0, so a click a quarter along the track must raise it.
    const int moved = volume->value();
    EXPECT_GT(moved, 0) << "the click did not move the thumb";
    EXPECT_EQ(OnAirVolume(), 70) << "set while the mouse is still down";
    QTest::mouseRelease(volume, Qt::LeftButton, {}, track);
    EXPECT_TRUE(WaitUntil([&] { return OnAirVolume() == moved; }))
        << "the release did not set " << moved;
    // Pressing and letting go of the thumb itself sets what it shows.
    volume->setValue(40);
    // QSlider fills this option in a protected method, so the test copies the slider's state by
    // hand. The style needs range, position and orientation to work out where the thumb is drawn.
    QStyleOptionSlider option;
    option.initFrom(volume);
    option.orientation = volume->orientation();
    option.minimum = volume->minimum();
    option.maximum = volume->maximum();
    option.sliderPosition = volume->sliderPosition();
    option.sliderValue = volume->value();
    const QPoint thumb =
        volume->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, volume).center();
    // Press and release at the same point leave the thumb at 40, so it is the release alone,
    // without a change of value, that must set the volume.
    QTest::mousePress(volume, Qt::LeftButton, {}, thumb);
    QTest::mouseRelease(volume, Qt::LeftButton, {}, thumb);
    EXPECT_TRUE(WaitUntil([] { return OnAirVolume() == 40; }));

    QTest::mouseClick(Find<QPushButton>(controls, "1002"), Qt::LeftButton);
    EXPECT_EQ(g_playing, 0);
    EXPECT_TRUE(WaitUntil(PlaybackEnded));
}

TEST_F(Dialogs, FindWithAKnownServerDoesNothingAndShowsIt)
{
    // With the server known, the button shows its address in place of "Find AXO Server".
    g_serverIp = inet_addr("10.77.0.9");
    g_nodeAddress = 3;
    PlayerControls* controls = OpenControls();
    auto* find = Find<QPushButton>(controls, "1006");
    EXPECT_EQ(find->text().toStdString(), "10.77.0.9");
    EXPECT_EQ(Find<QLineEdit>(controls, "1005")->text().toStdString(), "10.77.0.9");
    find->click();
    // A search would have left today's debug log in the working directory and used the
    // announcement port; neither may have happened.
    EXPECT_FALSE(std::filesystem::exists("DebugAxoVideoPlayer_" + std::to_string(TodayDaySerial())));
    EXPECT_EQ(g_announcePort.isOpen, 0);
}

TEST_F(Dialogs, FindTwiceWithoutAnAnswerAppendsTwoHeaders)
{
    g_nodeAddress = 3;
    PlayerControls* controls = OpenControls();
    auto* find = Find<QPushButton>(controls, "1006");
    find->click();
    find->click();
    // The flag must be down again after each search. If the first click left it up, the second
    // could be refused and the log would hold one header.
    EXPECT_EQ(g_findInProgress, 0);
    EXPECT_EQ(find->text().toStdString(), "Find AXO Server");
    // Closed before reading, so that the file holds everything that was written.
    CloseDebugShowLog();
    const std::string log = ReadWholeFile("DebugAxoVideoPlayer_" + std::to_string(TodayDaySerial()));
    size_t headers = 0;
    // Each search starts one character after the last hit, so that the same header is not found
    // twice.
    for (size_t at = log.find("******  Find AXO Show "); at != std::string::npos;
         at = log.find("******  Find AXO Show ", at + 1)) {
        ++headers;
    }
    EXPECT_EQ(headers, 2u) << log;
}

TEST_F(Dialogs, FindLearnsTheServerThatAnswers)
{
    g_nodeAddress = 3;
    // A stand-in show server in this namespace answers the broadcast.
    std::thread server([] {
        std::system(AXOCTL_BINARY " serve --count 1 --seconds 8 >/dev/null 2>&1");
    });
    // Gives the server time to listen; a broadcast sent before that would be lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PlayerControls* controls = OpenControls();
    Find<QPushButton>(controls, "1006")->click();
    // Destroying a thread that was not joined ends the whole program, so put no ASSERT, which
    // returns early, between its start and this line.
    server.join();
    EXPECT_EQ(ServerIpText(), "10.77.0.1");
    EXPECT_EQ(Find<QPushButton>(controls, "1006")->text().toStdString(), "10.77.0.1");
    EXPECT_EQ(Find<QLineEdit>(controls, "1005")->text().toStdString(), "10.77.0.1");
}

// Answers modal windows as they come up: each step gets the active modal
// window and says whether it acted. A step must not block: what opens a
// modal window of its own is done after the step returns.
class ModalScript {
public:
    // The timer also fires inside the nested event loop of a modal dialog, so a script built
    // before a blocking call can answer it. Every 50 ms the current step is offered the active
    // modal window; one that returns false is offered it again at the next tick. The lambda keeps
    // a pointer to this object, and the connection ends with the timer.
    explicit ModalScript(std::vector<std::function<bool(QWidget*)>> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && m_next < m_steps.size() && m_steps[m_next](modal)) {
                ++m_next;
            }
        });
        m_timer.start(50);
    }
    // Counts the steps that acted. Tests compare it with the length of their script to show that
    // no step was left waiting.
    size_t Done() const { return m_next; }

private:
    std::vector<std::function<bool(QWidget*)>> m_steps;
    // Moves on only after a step has returned true, so a step held up in a nested loop would stall
    // the script. Past the last step the ticks do nothing.
    size_t m_next = 0;
    QTimer m_timer;
};

TEST_F(Dialogs, NodeAddressDialogValidatesWritesAndAnnounces)
{
    std::vector<std::string> messages;
    // Makes a step that enters one text. If a message box is still on top, the cast fails and the
    // step waits for the next tick. The text is kept as a pointer, which is enough for string
    // literals.
    auto type = [](const char* text) {
        return [text](QWidget* modal) {
            auto* dialog = dynamic_cast<NodeAddress*>(modal);
            if (dialog == nullptr) {
                return false;
            }
            dialog->Entry()->setText(text);
            // OK is the default button. Pressed once this step has returned,
            // since a refusal opens a modal box of its own.
            QTimer::singleShot(0, dialog, [dialog] { QTest::keyClick(dialog->Entry(), Qt::Key_Return); });
            return true;
        };
    };
    // Makes the matching step for a refusal: it notes the message and closes the box, after which
    // the node dialog is the active modal window again.
    auto answer = [&messages](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            return false;
        }
        messages.push_back(box->text().toStdString());
        box->accept();
        return true;
    };
    // Sixteen steps: the check of the opening state, seven refused entries with an answer each,
    // and " 10 ", which is accepted with its spaces and closes the dialog.
    ModalScript script({
        [](QWidget* modal) {
            auto* dialog = dynamic_cast<NodeAddress*>(modal);
            return dialog != nullptr && dialog->windowTitle() == "Computer's AXO Node ID" &&
                   dialog->Entry()->text() == "0"; // opens with the address in force
        },
        type("0"), answer, type("11"), answer, type(""), answer, type("abc"), answer, type("-1"), answer,
        type("-3"), answer, type("-0"), answer, type(" 10 "),
    });
    // Blocks until the dialog closes, so the script has to exist by now.
    RunNodeAddressDialog(m_frame);
    EXPECT_EQ(script.Done(), 16u);
    // A minus sign is a number outside 1 to 10, not a missing number.
    const std::vector<std::string> expected = {
        "Enter an integer between 1 and 10.", "Enter an integer between 1 and 10.", "Enter a positive integer.",
        "Enter a positive integer.",          "Enter an integer between 1 and 10.", "Enter an integer between 1 and 10.",
        "Enter an integer between 1 and 10.",
    };
    // In order of entry: 0 and 11 are out of range, the empty text and abc are no numbers, and -1,
    // -3 and -0 count as out of range.
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(g_nodeAddress, 10);
    EXPECT_EQ(ReadWholeFile(kNodeAddressFileName), "10\n");
    // SetUp emptied the list, so a value here comes from this dialog run.
    EXPECT_TRUE(g_adapterList.has_value()) << "the node was announced";

    // What a restart reads back.
    g_nodeAddress = 0;
    // The address was set to 0 just before, so the 10 can only come from the file.
    ReadNodeAddressFile();
    EXPECT_EQ(g_nodeAddress, 10);
}

TEST_F(Dialogs, NodeAddressPromptIsWholeAndReadable)
{
    NodeAddress dialog(m_frame, 3);
    dialog.show();
    auto* prompt = dialog.findChild<QLabel*>("prompt");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text().toStdString(), "Select Unique Node Address\nBetween 1 and 10");
    // Nothing of it is cut off: the box holds all of what it needs.
    EXPECT_LE(prompt->sizeHint().width(), prompt->width());
    EXPECT_LE(prompt->sizeHint().height(), prompt->height());
    // QRect's bottom is the last row inside it: a prompt at y 10 and 30 high ends at 39, so an
    // entry starting at 40 touches it without overlap.
    EXPECT_LE(prompt->geometry().bottom(), dialog.Entry()->geometry().top()) << "the prompt runs into the entry";
    dialog.close();
}

TEST_F(Dialogs, NodeAddressCancelChangesNothing)
{
    g_nodeAddress = 4;
    ModalScript script({[](QWidget* modal) {
        auto* dialog = dynamic_cast<NodeAddress*>(modal);
        if (dialog == nullptr) {
            return false;
        }
        dialog->Entry()->setText("7");
        // Esc opens no box of its own, so the key can be sent within the step. The 7 typed before
        // it must leave no trace in the address, the file or the adapter list.
        QTest::keyClick(dialog, Qt::Key_Escape);
        return true;
    }});
    RunNodeAddressDialog(m_frame);
    EXPECT_EQ(script.Done(), 1u);
    EXPECT_EQ(g_nodeAddress, 4);
    EXPECT_FALSE(std::filesystem::exists(kNodeAddressFileName));
    EXPECT_FALSE(g_adapterList.has_value()) << "nothing announced";
}

TEST_F(Dialogs, NodeAddressOkReplacesAnAddressAlreadySet)
{
    g_nodeAddress = 4;
    ModalScript script({[](QWidget* modal) {
        auto* dialog = dynamic_cast<NodeAddress*>(modal);
        // Acts only on a dialog that opened with the address in force, which makes the 4 part of
        // what is tested.
        if (dialog == nullptr || dialog->Entry()->text() != "4") {
            return false;
        }
        dialog->Entry()->setText("6");
        // 6 is accepted without a message box, so unlike the entries in the validation test this
        // key needs no delay.
        QTest::keyClick(dialog->Entry(), Qt::Key_Return);
        return true;
    }});
    RunNodeAddressDialog(m_frame);
    EXPECT_EQ(g_nodeAddress, 6);
    EXPECT_EQ(ReadWholeFile(kNodeAddressFileName), "6\n");
}

// The update check's two boxes, shown for real.
class UpdateBoxes : public Dialogs {
protected:
    void SetUp() override
    {
        Dialogs::SetUp();
        InstallUpdateCheckUi();
    }
    void TearDown() override
    {
        // Takes the boxes out again, so that a later test in this process does not open them.
        g_updateCheckUi = {};
        Dialogs::TearDown();
    }
    static void Configure(const std::string& host, const char* password)
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the mode of the file is changed.
        std::ofstream(kUpdateSettingsFileName) << "host = " << host << "\nlogon = player\npassword = " << password
                                               << "\nrelease_page = https://www.example.com/AXO\n";
        chmod(kUpdateSettingsFileName, 0600);
    }
};

TEST_F(UpdateBoxes, OfferBoxAskedAndNoGoesOn)
{
    // Settings and server agree on logon and password, so the check gets as far as the listing and
    // finds a release to offer.
    FtpServerProcess server({"AXO_PLAYER_1D.ZIP"}, "player", "pw");
    Configure(server.Host(), "pw");
    std::string text;
    std::vector<std::string> buttons;
    // The locals are captured by reference and are declared before the script, so they outlive it.
    ModalScript script({[&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            return false;
        }
        text = box->text().toStdString();
        for (QAbstractButton* button : box->buttons()) {
            buttons.push_back(button->text().toStdString());
        }
        EXPECT_EQ(box->windowTitle().toStdString(), "");
        // The click closes the box, which lets CheckForUpdatedVersion return.
        box->button(QMessageBox::No)->click();
        return true;
    }});
    CheckForUpdatedVersion(); // returns: No lets the start-up go on
    EXPECT_EQ(script.Done(), 1u);
    // The address in the offer is the release_page that Configure wrote.
    EXPECT_EQ(text, UpdateOfferText("https://www.example.com/AXO"));
    EXPECT_EQ(buttons.size(), 2u);
}

TEST_F(UpdateBoxes, ErrorBoxHasItsTextAndOk)
{
    FtpServerProcess server({"AXO_PLAYER_1D.ZIP"}, "player", "pw");
    // The same release is on the server, but the logon fails, so the check must end in the error
    // box and make no offer.
    Configure(server.Host(), "wrong");
    std::string text;
    ModalScript script({[&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            return false;
        }
        text = box->text().toStdString();
        // button() gives null for a button the box does not have, so this line depends on the box
        // having an OK.
        box->button(QMessageBox::Ok)->click();
        return true;
    }});
    CheckForUpdatedVersion();
    EXPECT_EQ(script.Done(), 1u);
    EXPECT_EQ(text, "An Error Occurred - I can't see if an Updated Version Exists");
}

} // namespace

// The environment is registered before the tests run, so the X server and network namespace are
// there when the first fixture is set up.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}
