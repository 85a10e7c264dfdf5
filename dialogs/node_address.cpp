/*
 * Lets the operator change the node address. The constructor fills the box from the address it is
 * given, accept() holds the dialog open until the entry is valid, and RunNodeAddressDialog takes
 * the result over only after exec() reports acceptance. The dialog itself changes no global state,
 * so Cancel has nothing to undo.
 */
#include "dialogs/node_address.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "dialogs/fit_to_texts.h"
#include "dialogs/node_address_entry.h"
#include "net/announcement.h"
#include "net/node_address.h"

namespace {

// Multiplying first matters, as 3 / 2 alone would be 1. Halves are dropped: 107 units give 160
// pixels.
constexpr int Du(int units)
{
    return units * 3 / 2;
}

} // namespace

NodeAddress::NodeAddress(QWidget* owner, uint32_t address)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_nodeAddress(address)
{
    setWindowTitle("Computer's AXO Node ID");
    setFixedSize(Du(174), Du(107));

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    ok->setGeometry(Du(117), Du(86), Du(50), Du(14));
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    // Otherwise Enter would press Cancel while it has the focus.
    cancel->setAutoDefault(false);
    cancel->setGeometry(Du(7), Du(86), Du(50), Du(14));
    // Two lines, as the text reads: in one line of the box it was cut off.
    auto* text = new QLabel(kNodeAddressPromptText, this);
    text->setObjectName("prompt");
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    text->setGeometry(Du(7), Du(19), Du(160), Du(26));
    m_entry = new QLineEdit(QString::number(address), this);
    m_entry->setObjectName("1005");
    m_entry->setGeometry(Du(57), Du(54), Du(53), Du(15));

    // Measures the children, so it comes after all of them are placed.
    FitToTexts(this, Du(7));
    connect(ok, &QPushButton::clicked, this, &NodeAddress::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_entry->setFocus();
    m_entry->selectAll();
}

void NodeAddress::accept()
{
    const NodeAddressEntry entry = ParseNodeAddressEntry(m_entry->text().toStdString());
    if (entry.verdict != NodeAddressEntry::Verdict::Ok) {
        const char* message =
            entry.verdict == NodeAddressEntry::Verdict::NotANumber ? kEnterPositiveIntegerText : kEnterNodeRangeText;
        QMessageBox::warning(this, QApplication::applicationName(), message, QMessageBox::Ok);
        m_entry->setFocus();
        m_entry->selectAll();
        return;
    }
    // Stored before the base class ends exec(), so the caller finds the new value.
    m_nodeAddress = entry.value;
    QDialog::accept();
}

void RunNodeAddressDialog(QWidget* owner)
{
    // An unset address shows as 0, which OK refuses until it is changed.
    NodeAddress dialog(owner, static_cast<uint32_t>(g_nodeAddress));
    if (dialog.exec() != QDialog::Accepted) {
        return; // nothing written, nothing announced
    }
    // The operator's entry replaces an address set before.
    g_nodeAddress = static_cast<int32_t>(dialog.m_nodeAddress);
    WriteNodeAddressFile(g_nodeAddress); // a file that cannot be written is skipped silently
    // Reads g_nodeAddress, so it follows the assignment, and returns only when its listening ends.
    AnnounceNode();
}
