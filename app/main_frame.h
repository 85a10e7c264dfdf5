#pragma once
#include <QMainWindow>

#include <string>

class CChildView;
class QVBoxLayout;

// The one top-level window: menu, and the child view filling the client area.
// It applies the two key rules (Esc leaves full screen, Ctrl+C opens Player
// Controls) to every key aimed at itself, the view or the full-screen window.
class CMainFrame : public QMainWindow {
public:
    CMainFrame();
    ~CMainFrame() override;

    CChildView* View() const { return m_wndView; }

    // "Movie to Load" once a file is chosen: the path becomes the movie and
    // plays at once, unless an operation is under way.
    void LoadAndPlayChosenMovie(const std::string& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void OnMovieToLoad();
    void OnAppAbout();
    bool IsOwnKeyTarget(QObject* watched) const;

    QWidget* m_clientArea = nullptr;
    CChildView* m_wndView = nullptr;
};

extern CMainFrame* g_mainFrame;
