#pragma once
#include <QDialog>

#include <cstdint>

class QLineEdit;

// The dialog in which the operator sets this machine's node address (1..10).
class NodeAddress : public QDialog {
public:
    NodeAddress(QWidget* owner, uint32_t address);

    uint32_t m_nodeAddress;
    QLineEdit* Entry() const { return m_entry; }

    // OK: accepted only with a number in 1..10; otherwise the framework's
    // message and the dialog stays, the focus back in the box.
    void accept() override;

private:
    QLineEdit* m_entry;
};

// Menu "Computer's NODE Address": runs the dialog; after OK the address is
// in force, written to AXO_NodeAddress.txt and announced.
void RunNodeAddressDialog(QWidget* owner);
