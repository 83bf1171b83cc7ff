#include "modalanswerer.h"

#include <scannetwork.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <veskhostaddress.h>

using namespace CUPS;

// Only 127.0.0.0/8 is ever probed: every address there is this machine.
class ScanNetworkTest : public QObject
{
    Q_OBJECT

    template<typename T>
    static T *child(const ScanNetwork &dialog, const char *name)
    {
        return dialog.findChild<T *>(QLatin1String(name));
    }
    static void setRange(ScanNetwork &dialog, const char *start, const char *end)
    {
        child<VeskHostAddress>(dialog, "startAddress")->setAddress(QHostAddress(QLatin1String(start)));
        child<VeskHostAddress>(dialog, "endAddress")->setAddress(QHostAddress(QLatin1String(end)));
    }
    static QStringList found(const ScanNetwork &dialog)
    {
        QStringList texts;
        const QList<QListWidgetItem *> items = child<QListWidget>(dialog, "printerListWidget")->findItems(QString(), Qt::MatchContains);
        for (const QListWidgetItem *item : items) {
            texts << item->text();
        }
        return texts;
    }

    // The first name /etc/hosts gives 127.0.0.1, or empty.
    static QString loopbackName()
    {
        QFile hosts(QStringLiteral("/etc/hosts"));
        if (hosts.open(QIODevice::ReadOnly | QIODevice::Text)) {
            while (!hosts.atEnd()) {
                const QStringList fields = QString::fromLatin1(hosts.readLine()).section(QLatin1Char('#'), 0, 0).simplified().split(QLatin1Char(' '));
                if (fields.size() > 1 && fields.first() == QLatin1String("127.0.0.1")) {
                    return fields.at(1);
                }
            }
        }
        return QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_printer.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        m_port = QString::number(m_printer.serverPort());
        // Samba's tools as a host with a realm but no NetBIOS answer, and one
        // print server that lists its printers to a guest only.
        QVERIFY(m_bin.isValid());
        const QList<QPair<const char *, QByteArray>> stubs{
            {"testparm", "case \"$3\" in *workgroup) echo WORKGROUP;; *realm) echo EXAMPLE.COM;; *) echo No;; esac"},
            {"nmblookup", "echo '127.0.0.1 WORKGROUP<00>'"},
            {"getent", "echo '127.0.0.1       STREAM example.com'"},
            {"smbclient",
             "case \"$*\" in *'-U guest'*) printf '\\tSharename       Type      Comment\\n\\tprint$          Disk      Printer Drivers\\n"
             "\\tOffice Jet      Printer   HP OfficeJet\\n';; esac"}};
        for (const auto &[name, script] : stubs) {
            QFile stub(m_bin.filePath(QLatin1String(name)));
            QVERIFY(stub.open(QIODevice::WriteOnly) && stub.write("#!/bin/sh\n" + script + '\n') > 0);
            QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
    }

    void theRangeIsTheSubnetsHosts_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // Arithmetic only: no address here is probed (documentation ranges).
        QTest::newRow("/24") << "192.0.2.17" << 24 << "192.0.2.1" << "192.0.2.254";
        QTest::newRow("/30") << "203.0.113.6" << 30 << "203.0.113.5" << "203.0.113.6";
    }
    void theRangeIsTheSubnetsHosts()
    {
        QFETCH(QString, address);
        QFETCH(int, prefix);
        QNetworkAddressEntry subnet;
        subnet.setIp(QHostAddress(address));
        subnet.setPrefixLength(prefix);
        const QPair<quint32, quint32> range = ScanNetwork::hostRange(subnet);
        QTEST(QHostAddress(range.first).toString(), "first");
        QTEST(QHostAddress(range.second).toString(), "last");
    }

    void scansListOpenPortsAndTheirHostNames()
    {
        ScanNetwork dialog;
        child<QComboBox>(dialog, "portBox")->setEditText(m_port);
        setRange(dialog, "127.0.0.3", "127.0.0.1"); // backwards: nothing probed
        child<QPushButton>(dialog, "scanButton")->click();
        QCOMPARE(found(dialog), QStringList());
        setRange(dialog, "127.0.0.1", "127.0.0.3");
        child<QPushButton>(dialog, "scanButton")->click();
        QCOMPARE(found(dialog), QStringList{QStringLiteral("127.0.0.1:") + m_port});

        child<QRadioButton>(dialog, "hostButton")->setChecked(true);
        child<QLineEdit>(dialog, "hostAddressEdit")->setText(QStringLiteral("127.0.0.1"));
        child<QPushButton>(dialog, "scanButton")->click();
        QCOMPARE(found(dialog), QStringList{QStringLiteral("127.0.0.1:") + m_port});

        // Only /etc/hosts may answer the reverse lookup: a resolver query would leave this machine.
        const QString hostName = loopbackName();
        if (hostName.isEmpty()) {
            // The scans above were checked; only the rename by reverse lookup is left out, since without a
            // name in /etc/hosts the lookup would go to a DNS server, off this machine.
            QSKIP("rename by reverse lookup not checked: 127.0.0.1 has no name in /etc/hosts, and asking a resolver would leave this machine");
        }
        child<QCheckBox>(dialog, "resolveCheckBox")->setChecked(true);
        child<QPushButton>(dialog, "scanButton")->click();
        QTRY_COMPARE(found(dialog), QStringList{hostName + QLatin1Char(':') + m_port});
        child<QListWidget>(dialog, "printerListWidget")->setCurrentRow(0);
        QCOMPARE(dialog.address(), hostName + QLatin1Char(':') + m_port);
    }

    void stopEndsARangeScan()
    {
        // A second listener at the range's end shows whether the scan got there.
        QTcpServer last;
        QVERIFY(last.listen(QHostAddress(QStringLiteral("127.0.255.254")), m_printer.serverPort()));
        ScanNetwork dialog;
        child<QComboBox>(dialog, "portBox")->setEditText(m_port);
        child<QSpinBox>(dialog, "waitTimeSpinBox")->setValue(1);
        setRange(dialog, "127.0.0.1", "127.0.255.254");
        ModalAnswerer answerer({[](QWidget *progress) {
            QVERIFY(qobject_cast<QProgressDialog *>(progress));
            static_cast<QProgressDialog *>(progress)->cancel();
        }});
        child<QPushButton>(dialog, "scanButton")->click();
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(found(dialog), QStringList{QStringLiteral("127.0.0.1:") + m_port});
    }

    void theSmbTreeLeadsToAShareUri()
    {
        ScanNetwork dialog;
        auto *protocols = child<QComboBox>(dialog, "protocolComboBox");
        protocols->setCurrentIndex(protocols->findData(QStringLiteral("smb")));
        child<QPushButton>(dialog, "scanButton_smb")->click();
        auto *tree = child<QTreeWidget>(dialog, "smbTreeWidget");
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *server = tree->topLevelItem(0)->child(0);
        QVERIFY(server && server->type() == ScanNetwork::ServerItem);
        QCOMPARE(server->text(0), QStringLiteral("WORKGROUP.EXAMPLE.COM"));

        // Refused anonymously, listed to a guest; print$ is no printer.
        tree->setCurrentItem(server);
        child<QPushButton>(dialog, "findPrintersButton")->click();
        QCOMPARE(server->childCount(), 1);
        tree->setCurrentItem(server->child(0));
        QCOMPARE(dialog.address(), QStringLiteral("smb://WORKGROUP/WORKGROUP.EXAMPLE.COM/Office%20Jet"));
        child<QGroupBox>(dialog, "authGroupBox")->setChecked(true);
        child<QLineEdit>(dialog, "userLineEdit")->setText(QStringLiteral("bob"));
        child<QLineEdit>(dialog, "passwordLineEdit")->setText(QStringLiteral("secret"));
        QCOMPARE(dialog.address(), QStringLiteral("smb://bob:secret@WORKGROUP/WORKGROUP.EXAMPLE.COM/Office%20Jet"));
    }

private:
    QTcpServer m_printer;
    QString m_port;
    QTemporaryDir m_bin;
};

QTEST_MAIN(ScanNetworkTest)
#include "scannetworktest.moc"
