#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;

// The operator's small window for playing by hand and finding the show
// server. Modeless, above the other windows, at most one at a time.
class PlayerControls : public QDialog {
public:
    explicit PlayerControls(QWidget* owner);
    ~PlayerControls() override;

    // Control ids, as their object names: "1000" Play, "1001" Pause,
    // "1002" Stop, "1003" volume, "1004" Mute, "1005" server address,
    // "1006" Find AXO Server, "2" Cancel.

    // The exchange with the controls in both directions.
    void UpdateData(bool fromControls);

    void OnMute();
    void OnVolumeReleased();
    void OnFindServer();

protected:
    // The volume slider's mouse releases (see the constructor).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowServerAddress();

    int m_mute = 0;
    QString m_serverIpText;
    QPushButton* m_play;
    QPushButton* m_pause;
    QPushButton* m_stop;
    QSlider* m_volume;
    QCheckBox* m_muteBox;
    QPushButton* m_find;
    QLineEdit* m_serverIp;
    QPushButton* m_cancel;
};

extern PlayerControls* g_playerControls; // the open window, or none
extern int g_operatorMuted;              // as the Mute box last set it; outlives the window
extern int g_findInProgress;             // 1 while a search runs

// Opens the window unless one is open (then nothing at all happens).
void OpenPlayerControls(QWidget* owner);
