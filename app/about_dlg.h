#pragma once
#include <QDialog>

// The About box: the program's name and version, a notice and OK.
class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent);
};
