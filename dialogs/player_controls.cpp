#include "dialogs/player_controls.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "dialogs/fit_to_texts.h"
#include "net/announcement.h"
#include "util/debug_show_log.h"
#include "view/playback_operations.h"

PlayerControls* g_playerControls = nullptr;
int g_operatorMuted = 0;
int g_findInProgress = 0;

namespace {

constexpr const char* kFindText = "Find AXO Server";

// Dialog units to pixels, keeping the window's proportions.
constexpr int Du(int units)
{
    return units * 3 / 2;
}

template <typename Control>
Control* Place(Control* control, const char* id, int x, int y, int width, int height)
{
    control->setObjectName(id);
    control->setGeometry(Du(x), Du(y), Du(width), Du(height));
    return control;
}

QPushButton* Button(QWidget* parent, const char* text, const char* id, int x, int y, int width, int height)
{
    auto* button = Place(new QPushButton(text, parent), id, x, y, width, height);
    button->setAutoDefault(false); // Enter presses nothing: the window has no default button
    return button;
}

} // namespace

PlayerControls::PlayerControls(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle("Player Controls");
    setFixedSize(Du(290), Du(127));

    // In tab order.
    m_cancel = Button(this, "Cancel", "2", 7, 106, 50, 14);
    m_play = Button(this, "Play", "1000", 7, 7, 80, 19);
    m_pause = Button(this, "Pause", "1001", 107, 7, 80, 19);
    m_stop = Button(this, "Stop", "1002", 203, 7, 80, 19);
    m_volume = Place(new QSlider(Qt::Horizontal, this), "1003", 7, 39, 180, 14);
    m_volume->setTickPosition(QSlider::NoTicks);
    m_muteBox = Place(new QCheckBox("Mute", this), "1004", 224, 39, 31, 12);
    m_find = Button(this, kFindText, "1006", 7, 75, 124, 20);
    m_serverIp = Place(new QLineEdit(this), "1005", 143, 78, 127, 17);
    m_serverIp->setReadOnly(true);
    m_serverIp->setAlignment(Qt::AlignCenter);
    m_serverIp->setFrame(false);
    FitToTexts(this, Du(7));

    connect(m_play, &QPushButton::clicked, [] { PlayMovie(); });
    connect(m_pause, &QPushButton::clicked, [] { PauseMovie(); });
    connect(m_stop, &QPushButton::clicked, [] { StopMovie(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_muteBox, &QCheckBox::clicked, this, [this] { OnMute(); });
    // Letting go of the mouse over the slider sets the volume, however it
    // moved (the thumb dragged, a click on the track that moved it a page);
    // keys and a drag under way move it without effect.
    m_volume->installEventFilter(this);
    connect(m_find, &QPushButton::clicked, this, [this] { OnFindServer(); });

    // What the window shows as it opens.
    UpdateData(false);
    m_volume->setRange(0, 100);
    m_volume->setValue(GetMovieVolume());
    if (g_serverIp != 0) {
        ShowServerAddress();
    }
    UpdateData(false);
}

PlayerControls::~PlayerControls()
{
    if (g_playerControls == this) {
        g_playerControls = nullptr;
    }
}

void PlayerControls::UpdateData(bool fromControls)
{
    if (fromControls) {
        m_mute = m_muteBox->isChecked() ? 1 : 0;
        m_serverIpText = m_serverIp->text();
    } else {
        m_muteBox->setChecked(m_mute != 0);
        m_serverIp->setText(m_serverIpText);
    }
}

void PlayerControls::OnMute()
{
    g_operatorMuted = 1 - g_operatorMuted;
    m_mute = g_operatorMuted;
    SetMovieMute(g_operatorMuted);
    UpdateData(false);
}

bool PlayerControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_volume && event->type() == QEvent::MouseButtonRelease) {
        // The slider takes the release after this (a drag's last move is in
        // its value already), so the value is read once it has.
        QMetaObject::invokeMethod(this, [this] { OnVolumeReleased(); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void PlayerControls::OnVolumeReleased()
{
    SetMovieVolume(m_volume->value());
}

void PlayerControls::ShowServerAddress()
{
    m_serverIpText = QString::fromStdString(ServerIpText());
    m_find->setText(m_serverIpText);
}

void PlayerControls::OnFindServer()
{
    if (g_serverIp != 0 || g_findInProgress == 1) {
        return;
    }
    g_findInProgress = 1;
    OpenDebugShowLog();
    AnnounceNode();
    if (g_serverIp != 0) {
        UpdateData(true);
        ShowServerAddress();
        UpdateData(false);
    }
    g_findInProgress = 0;
}

void OpenPlayerControls(QWidget* owner)
{
    if (g_playerControls != nullptr) {
        return;
    }
    g_playerControls = new PlayerControls(owner);
    g_playerControls->show();
}
