// A new shop's first hour through the program's own main window and windows:
// each step checks what the user sees and what the book holds.
#include "WalkProgram.h"
#include "TestFiles.h"

#include "AppForms.h"
#include "AncQry.h"
#include "TavuPartsQGrid.h"
#include "BookState.h"
#include "Clock.h"
#include "Currency.h"
#include "DbConnection.h"
#include "DbError.h"
#include "DatDBD.h"
#include "DatJHD.h"
#include "DatXSD.h"
#include "DlgRegStop.h"
#include "FileDialogAnswer.h"
#include "GbkCodec.h"
#include "ModEditSize.h"
#include "ModNewCargo.h"
#include "RegCargo.h"
#include "RegNeter.h"
#include "RegVIP.h"
#include "TavuPartsDBGrid.h"
#include "TavuPartsPYComboBox.h"
#include "XlsxWriter.h"
#include "registers/WizardDrive.h"
#include "FormRegistry.h"
#include "IniFile.h"
#include "MessageSink.h"
#include "ModAddNewReg.h"
#include "TavuDBSQL.h"
#include "TavuDatabase.h"
#include "TavuFunctions.h"
#include "qeFile.h"
#include "qeFileBooks.h"
#include "ModLogin.h"
#include "ModSetPass.h"
#include "PasswordEdit.h"
#include "SetOptions.h"
#include "SetSizecodeBar.h"
#include "TavuBarcodeScan.h"
#include "SetUserRights.h"
#include "Users.h"
#include "qeMain.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QToolButton>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QAction>
#include <QTableWidget>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

// The administrator's password, set in the users' step and typed at each later login.
const QString kAdminPassword = QStringLiteral("Kq9adm");

}  // namespace

class TstWalk : public QObject, WalkProgram {
    Q_OBJECT

    QString m_food, m_garment;
    QStringList m_foodRows;   // what the Food book holds after the registers' steps

    void openAsAdmin(const QString &path)
    {
        onModal<TFrmModLogin>([](TFrmModLogin *dlg) {
            dlg->CbbUser->setCurrentIndex(dlg->CbbUser->findText(AdminName));
            QTest::keyClicks(dlg->EdtPassword, kAdminPassword);
            dlg->BtnLogin->click();
        });
        openListed(path);
        QCOMPARE(m_main->book.FLoginer, AdminName);
    }
    // Every row the Food book's registers and its bills hold.
    static QStringList foodRows(DbConnection &c)
    {
        QStringList rows;
        for (const char *sql : {"SELECT neter || '/' || defType || '/' || stopp FROM tNeter ORDER BY neter",
                                "SELECT cargo || '/' || cgName || '/' || unit FROM tCargo ORDER BY cargo",
                                "SELECT VIP || '/' || vipName FROM tVIP ORDER BY VIP",
                                "SELECT billID || '/' || stock || '/' || trader FROM XSD",
                                "SELECT billID || '/' || cargo || '/' || qty FROM XSDdtl",
                                "SELECT billID || '/' || trader || '/' || actMoney FROM SKD"})
            rows << column(c, QString::fromUtf8(sql)).join(u' ');
        return rows;
    }

private slots:
    void initTestCase()
    {
        prepareProgram();
        m_food = m_dir.file(QStringLiteral("Data/food.MHTV"));
        m_garment = m_dir.file(QStringLiteral("Data/garment.MHTV"));
        QDir().mkpath(m_dir.file(QStringLiteral("Data")));
        startProgram();
    }
    void cleanupTestCase() { stopProgram(); }

    void firstStart()
    {
        TFrqeFile *p = page();
        QVERIFY(p);
        QCOMPARE(p->currentPage(), TFrqeFile::tabOpen);
        QCOMPARE(p->DBFileDtls.size(), 3);
        QCOMPARE(p->LstFiles->count(), 4);
        QCOMPARE(p->LstFiles->item(3)->text(), QStringLiteral("双击打开其它文件……"));
        for (const TDBFileDtl &d : std::as_const(p->DBFileDtls))
            QVERIFY(d.Exists && !d.Damaged);
        shot(*m_main, "walk_1_first_start.png");
        // A text file chosen there is listed as a book that cannot be used.
        const QString text = m_dir.file(QStringLiteral("notes.txt"));
        QVERIFY(writeFileBytes(text, "这不是账册\n"));
        p->AddOtherFile(text);
        const int row = rowOf(text);
        QVERIFY(row >= 0);
        QVERIFY(p->DBFileDtls.at(row).Damaged);
        p->DoListDoubleClick(row);
        QVERIFY(!m_main->book.isOpen());
        p = page();
        p->RemoveName(rowOf(text));
        QCOMPARE(p->DBFileDtls.size(), 3);
    }

    void newBooks()
    {
        makeAndOpen(1, m_food, 1, QStringLiteral("食品"));
        makeAndOpen(0, m_garment, 6, QStringLiteral("服装鞋帽"));
        DbConnection c;
        c.open(m_garment);
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('sysSizeType') WHERE name LIKE 'SZ%'")).toInt(), 6);
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM JHDdtl")).toInt(), 0);
    }

    // Multi-user with a password for the administrator; a clerk without price rights.
    void usersAndRights()
    {
        const QString clerk = QStringLiteral("店员");
        openListed(m_garment);
        m_sink.clear();
        m_sink.answers = {MessageSink::Yes};
        m_main->action(QStringLiteral("AcBasePassword"))->trigger();
        QCOMPARE(lastText(),
                 QStringLiteral("多用户功能已经启用。管理员初始密码为空（即不填），重新登录后可以设置新密码。"));
        onModal<TFrmModSetPass>([](TFrmModSetPass *dlg) {
            QTest::keyClicks(dlg->EdtPassword, kAdminPassword);
            dlg->BtnOK->click();
        });
        m_main->action(QStringLiteral("AcBasePassword"))->trigger();
        QVERIFY(m_main->book.FHasPassword);
        onModal<TFrmSetUserRights>([clerk](TFrmSetUserRights *dlg) {
            dlg->AddUserNamed(clerk);
            // The options of goods editing and of new and wholesale price reading.
            dlg->PgcRights->setCurrentIndex(2);
            dlg->GrdOpts->item(1, 1)->setCheckState(Qt::Unchecked);
            dlg->GrdOpts->item(4, 1)->setCheckState(Qt::Unchecked);
            dlg->GrdOpts->item(5, 1)->setCheckState(Qt::Unchecked);
            dlg->close();
        });
        m_main->action(QStringLiteral("AcBaseRight"))->trigger();
        QCOMPARE(EditableUsers(m_main->book.cnMain), QStringList{clerk});
        closeBook();

        // Opened again: the login; a wrong password is refused, the right one opens.
        onModal<TFrmModLogin>([this](TFrmModLogin *dlg) {
            dlg->CbbUser->setCurrentIndex(dlg->CbbUser->findText(AdminName));
            QTest::keyClicks(dlg->EdtPassword, QStringLiteral("wrong"));
            shot(*dlg, "walk_3_login.png");
            dlg->BtnLogin->click();
            QCOMPARE(lastText(), QStringLiteral("密码不对！"));
            QVERIFY(dlg->isVisible());
            QTest::keyClicks(dlg->EdtPassword, kAdminPassword);
            dlg->BtnLogin->click();
        });
        openListed(m_garment);
        QCOMPARE(m_main->book.FLoginer, AdminName);
        QVERIFY(m_main->book.FAdminn && m_main->book.FRightNewPriceRead);
        // The administrator's goods register shows every price and may be edited.
        const QStringList prices = {QStringLiteral("参考进货价"), QStringLiteral("参考零售价"), QStringLiteral("参考批发价")};
        TFrmRegCargo *reg = openRegister<TFrmRegCargo>(QStringLiteral("AcBaseCargo"), QStringLiteral("TFrmRegCargo"));
        QVERIFY(reg);
        for (const QString &title : prices)
            QVERIFY2(shownTitles(*reg->GrdMain).contains(title), qPrintable(title));
        QVERIFY(reg->AcMainAppend->isEnabled());
        closeChildren();
        closeBook();

        onModal<TFrmModLogin>([clerk](TFrmModLogin *dlg) {
            dlg->CbbUser->setCurrentIndex(dlg->CbbUser->findText(clerk));
            dlg->BtnLogin->click();
        });
        openListed(m_garment);
        QCOMPARE(m_main->book.FLoginer, clerk);
        QVERIFY(!m_main->book.FAdminn);
        QVERIFY(!m_main->book.FRightNewPriceRead && !m_main->book.FRightlotPriceRead);
        QVERIFY(m_main->book.FRightNeterRead);
        for (const char *adminOnly : {"AcBaseRight", "AcBaseOption", "AcBaseSize"})
            QVERIFY2(!m_main->action(QString::fromLatin1(adminOnly))->isEnabled(), adminOnly);
        QVERIFY(m_main->action(QStringLiteral("AcBaseNeter"))->isEnabled());
        m_main->action(QStringLiteral("AcBaseNeter"))->trigger();
        QCOMPARE(m_main->client()->subWindowList().size(), 1);
        shot(*m_main, "walk_3_clerk.png");
        closeChildren();
        // The clerk's goods register: the two prices the clerk may not read stay
        // hidden, also after "show all columns"; it cannot be edited.
        QVERIFY(m_main->action(QStringLiteral("AcBaseCargo"))->isEnabled());
        reg = openRegister<TFrmRegCargo>(QStringLiteral("AcBaseCargo"), QStringLiteral("TFrmRegCargo"));
        QVERIFY(reg);
        for (const bool showAll : {false, true}) {
            if (showAll)
                reg->AcToolShowAllCol->trigger();
            const QStringList titles = shownTitles(*reg->GrdMain);
            QVERIFY2(titles.contains(prices.at(1)) && !titles.contains(prices.at(0)) && !titles.contains(prices.at(2)),
                     qPrintable(titles.join(u',')));
        }
        QVERIFY(!reg->tdMain.CanModify());
        QVERIFY(!reg->AcMainAppend->isEnabled() && !reg->AcMainDelete->isEnabled());
        QVERIFY(!reg->AcToolImport->isEnabled() && !reg->AcToolImExcel->isEnabled());
        m_sink.clear();
        reg->AcToolClearAll->trigger();
        QCOMPARE(m_sink.texts(), QStringList{QStringLiteral("您没有执行此项操作的权限！")});
        shot(*m_main, "walk_3_clerk_goods.png");
        closeChildren();
        closeBook();
    }

    // A series of six sizes with a barcode rule typed in the size settings, then
    // a size column added (7) and removed (6) from the main menu; the book is
    // opened again after each, the series and its rule whole.
    void sizeColumns()
    {
        openAsAdmin(m_garment);
        QCOMPARE(m_main->book.FSizes, 6);
        const QString series = QStringLiteral("上衣");
        const QStringList sizes = {"S", "M", "L", "XL", "2XL", "3XL"};
        m_sink.clear();
        onModal<TFrmSetSizecodeBar>([&](TFrmSetSizecodeBar *w) {
            // Separated fields: goods code, size code, serial number; the last code typed over.
            addSizeSeries(w, {series, sizes, {"3", "-", "2", "1", "3", "1"}, {{5, QStringLiteral("3X")}}});
            shot(*w, "walk_4_series.png");
            w->reject();
        });
        m_main->action(QStringLiteral("AcBaseSize"))->trigger();
        QCOMPARE(m_sink.texts(), QStringList());
        const auto checkSeries = [&] {
            DbStatement st(m_main->book.cnMain,
                           QStringLiteral("SELECT SZ01||','||SZ02||','||SZ03||','||SZ04||','||SZ05||','||SZ06, "
                                          "BC01||','||BC02||','||BC03||','||BC04||','||BC05||','||BC06, "
                                          "useBarcodee, divChar, wholeLen, sizePos, sizeLen, idlePos, idleLen "
                                          "FROM sysSizeType WHERE sizeType=:t"));
            st.bind(QStringLiteral(":t"), series);
            QVERIFY(st.next());
            QCOMPARE(st.value(0).toString(), sizes.join(u','));
            QCOMPARE(st.value(1).toString(), QStringLiteral("S,M,L,XL,2XL,3X"));
            QCOMPARE(st.value(2).toInt(), 1);
            QCOMPARE(st.value(3).toString(), QStringLiteral("-"));
            QCOMPARE((QList<int>{st.value(4).toInt(), st.value(5).toInt(), st.value(6).toInt(), st.value(7).toInt(),
                                 st.value(8).toInt()}),
                     (QList<int>{3, 2, 1, 3, 1}));
            // A code built by the rule names the goods and the size column.
            const struct {
                const char *barcode, *goods, *column;
            } scans[] = {{"A123-M-0001", "A123", "SZ02"}, {"B-7-3x-0042", nullptr, nullptr}, {"K9-3X-0042", "K9", "SZ06"}};
            for (const auto &scan : scans) {
                QString goods, column;
                bool unique = false;
                const bool found = ScanBarcode(QString::fromLatin1(scan.barcode), goods, column, m_main->book.tdSPBarcode,
                                               m_main->book.tdSize, unique);
                QCOMPARE(found, scan.goods != nullptr);
                if (found) {
                    QCOMPARE(goods, QString::fromLatin1(scan.goods));
                    QCOMPARE(m_main->book.tdCargo.Locate(QStringLiteral("cargo"), goods), goods == QStringLiteral("A123"));
                    QCOMPARE(column, QString::fromLatin1(scan.column));
                    QVERIFY(unique);
                }
            }
        };
        // A goods of the series, chosen through the register's size chooser.
        TFrmRegCargo *reg = openRegister<TFrmRegCargo>(QStringLiteral("AcBaseCargo"), QStringLiteral("TFrmRegCargo"));
        QVERIFY(reg);
        {
            giveBackActivation(reg);
            reg->BtnMainAppend->click();
            for (const auto &[field, text] : {std::pair{"cargo", "a123"}, std::pair{"cgName", "shirt"}}) {
                selectCell(reg->GrdMain, QString::fromLatin1(field));
                typeInto(reg->GrdMain, QString::fromLatin1(text));
            }
            reg->GrdMain->setSelectedIndex(reg->sizeTypeColumn());
            QVERIFY(reg->BtnSizeFloater->isVisible());
            onModal<TFrmSetSizecodeBar>([&](TFrmSetSizecodeBar *w) {
                QVERIFY(w->FCallByRegg);
                QVERIFY(w->tdMain.Locate(QStringLiteral("sizeType"), series));
                DataGrid *g = w->GrdMain;
                const QRect cell = g->visualRect(g->model()->index(g->currentIndex().row(), g->logicalOfColumn(1)));
                QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
            });
            QTest::mouseClick(reg->BtnSizeFloater, Qt::LeftButton);
            QCOMPARE(reg->tdMain.FieldByName(QStringLiteral("sizeType")).AsString(), series);
            reg->BtnMainPost->click();
            QCOMPARE(reg->tdMain.State(), DatasetState::Browse);
        }
        closeChildren();
        QCOMPARE(m_main->book.cnMain.scalar(QStringLiteral("SELECT sizeType FROM tCargo WHERE cargo='A123'")).toString(), series);
        checkSeries();
        for (const int expected : {7, 6}) {
            m_sink.clear();
            m_sink.answers = {MessageSink::Yes};
            onModal<TFrmSetSizecodeBar>([expected](TFrmSetSizecodeBar *w) {
                (expected == 7 ? w->AcAddCol : w->AcDelCol)->trigger();
                w->reject();
            });
            m_main->action(QStringLiteral("AcBaseSize"))->trigger();
            QCOMPARE(m_sink.count(MessageSink::Question), 1);
            QCOMPARE(m_main->book.FSizes, expected);
            QVERIFY(m_main->book.isOpen() && m_main->book.tdCargo.Active());
            QCOMPARE(bool(m_main->book.tdSize.FindField(QStringLiteral("BC07"))), expected == 7);
            checkSeries();
        }
        closeBook();
    }

    // Places, partners, members and goods entered through the registers of the
    // Food book, each way the program offers; the lookups follow every change.
    void registers()
    {
        openListed(m_food);
        TBookState &book = m_main->book;
        m_sink.clear();

        auto *goods = openRegister<TFrmRegCargo>(QStringLiteral("AcBaseCargo"), QStringLiteral("TFrmRegCargo"));
        QVERIFY(goods);
        QCOMPARE(goods->windowTitle(), QStringLiteral("登记商品资料"));

        // Places and partners: every kind of the register. Each time the goods register
        // comes to the front the partner register is left, and the partner lookup follows.
        auto *neter = openRegister<TFrmRegNeter>(QStringLiteral("AcBaseNeter"), QStringLiteral("TFrmRegNeter"));
        QVERIFY(neter);
        const QList<std::pair<QString, QString>> partners{{"总仓", "仓库"}, {"东街店", "自营店"}, {"西街店", "自营店"},
                                                         {"康源食品厂", "供货厂商"}, {"王记超市", "批发客户"}};
        QStringList partnerNames;
        for (const auto &[name, kind] : partners) {
            enterRow(*neter, {{"neter", name}, {"defType", kind}, {"tTel", "5551234"}});
            QCOMPARE(neter->tdMain.State(), DatasetState::Browse);
            partnerNames << name;
            partnerNames.sort();
            QStringList held = keysAfterLeaving(neter, goods, book.tdNeter, QStringLiteral("neter"));
            held.sort();
            QCOMPARE(held, partnerNames);
        }
        enterRow(*neter, {{"neter", "总仓"}, {"defType", "仓库"}});
        QCOMPARE(lastText(), QStringLiteral("该单位名称已经登记过，不能重复登记！"));
        neter->BtnMainCancel->click();
        QCOMPARE(bookKeys("SELECT neter || '/' || defType FROM tNeter ORDER BY defType, neter"),
                 (QStringList{"总仓/0", "东街店/1", "西街店/1", "康源食品厂/2", "王记超市/3"}));
        shot(*m_main, "walk_5_partners.png");
        activate(goods);

        const auto goodsFollow = [&](const QStringList &codes) {
            QCOMPARE(keysAfterLeaving(goods, neter, book.tdCargo, QStringLiteral("cargo")), codes);
        };
        // Typed, in lower case: the register makes capitals of the code.
        enterRow(*goods, {{"cargo", "f001"}, {"barcode", "6901234567892"}, {"cgName", "苹果汁 1L"}, {"unit", "瓶"},
                          {"retPrice", "6.5"}});
        QCOMPARE(bookKeys("SELECT cargo || '/' || cgName || '/' || unit || '/' || retPrice || '/' || safeDays FROM tCargo"),
                 QStringList{"F001/苹果汁1L/瓶/6.5/0"});
        goodsFollow({"F001"});
        // The next one takes its unit from the first through the cell copy and paste tools.
        enterRow(*goods, {{"cargo", "F002"}, {"cgName", "橙汁1L"}});
        QVERIFY(selectRow(*goods, QStringLiteral("F001")));
        selectCell(goods->GrdMain, QStringLiteral("unit"));
        goods->EvtAclstMainOnUpdate();
        goods->AcToolCellCopy->trigger();
        QCOMPARE(goods->MhCellClip, QStringLiteral("瓶"));
        QVERIFY(selectRow(*goods, QStringLiteral("F002")));
        selectCell(goods->GrdMain, QStringLiteral("unit"));
        goods->EvtAclstMainOnUpdate();
        QVERIFY(goods->AcToolCellPaste->isEnabled());
        goods->AcToolCellPaste->trigger();
        goods->BtnMainPost->click();
        QCOMPARE(book.cnMain.scalar(QStringLiteral("SELECT unit FROM tCargo WHERE cargo = 'F002'")).toString(),
                 QStringLiteral("瓶"));
        goodsFollow({"F001", "F002"});

        // A text file as the shop keeps one (GBK, a title line, one field for every column).
        {
            const QMap<QString, QString> values{{"cargo", "F003"}, {"barcode", "6901234567893"}, {"cgName", "矿泉水550ml"},
                                               {"unit", "瓶"}, {"safeDays", "365"}, {"newPrice", "1.2"},
                                               {"retPrice", "2"}, {"lotPrice", "1.5"}};
            QStringList titles, fields;
            for (int c = 0; c < goods->GrdMain->ColumnCount(); ++c) {
                const QString field = goods->GrdMain->Column(c).fieldName;
                titles << field;
                fields << values.value(field);
            }
            QCOMPARE(titles.mid(0, 5), (QStringList{"cargo", "barcode", "cgName", "unit", "safeDays"}));
            const QString csv = m_dir.file(QStringLiteral("goods.csv"));
            QVERIFY(writeFileBytes(csv, Gbk::encode(titles.join(u',') + QStringLiteral("\r\n") + fields.join(u',')
                                                    + QStringLiteral("\r\n"))));
            DialogSeen seen;
            answerDialog(seen, csv);
            goods->AcToolImport->trigger();
            QCOMPARE(seen.title, QStringLiteral("从文本文件导入"));
            QCOMPARE(lastText(), QStringLiteral("导入完成！"));
        }
        QCOMPARE(bookKeys("SELECT cgName || '/' || safeDays || '/' || lotPrice FROM tCargo WHERE cargo = 'F003'"),
                 QStringList{"矿泉水550ml/365/1.5"});
        goodsFollow({"F001", "F002", "F003"});

        // A workbook through the import wizard, its columns paired by their titles.
        {
            ExcelSheetModel sheet;
            const QStringList cells{"商品名称", "规格说明", "单位", "参考零售价", "F004", "饼干200g", "袋", "8.5"};
            for (int i = 0; i < cells.size(); ++i)
                sheet.setValue(i / 4, i % 4, i == 7 ? QVariant(8.5) : QVariant(cells.at(i)));
            const QString xlsx = m_dir.file(QStringLiteral("goods.xlsx"));
            WriteXlsxFile(xlsx, {sheet});
            DialogSeen seen;
            answerDialog(seen, xlsx);
            WizardDrive drive;
            m_sink.answers = {MessageSink::Yes};   // the wizard's pairing question
            goods->AcToolImExcel->trigger();
            QVERIFY(drive.driven);
            QCOMPARE(lastText(), QStringLiteral("导入完成！共导入1行数据。"));
        }
        QCOMPARE(bookKeys("SELECT cgName || '/' || unit || '/' || retPrice FROM tCargo WHERE cargo = 'F004'"),
                 QStringList{"饼干200g/袋/8.5"});
        goodsFollow({"F001", "F002", "F003", "F004"});

        // The new-goods dialog of a goods bill. No bill window exists yet, so the walk
        // does the bill's part: it shows the dialog for the code, inserts the record and
        // queries the lookup again.
        {
            TFrmModNewCargo dlg(book, m_main.get());
            dlg.LblCargo->setText(QStringLiteral("F005"));
            onModal<TFrmModNewCargo>([](TFrmModNewCargo *d) {
                auto *name = qobject_cast<QLineEdit *>(d->rowEditor(0));
                QVERIFY(name);
                name->selectAll();
                for (const QChar c : QStringLiteral("全麦面包"))
                    typeKey(name, c);
                shot(*d, "walk_5_newgoods.png");
                d->BtnOK->click();
            });
            QCOMPARE(dlg.exec(), int(QDialog::Accepted));
            InsertNewCargo(book.cnMain, dlg.FRecord);
            book.tdCargo.Requery();
        }
        QCOMPARE(bookKeys("SELECT cgName || '/' || unit || '/' || safeDays FROM tCargo WHERE cargo = 'F005'"),
                 QStringList{"全麦面包/未知/30"});
        QCOMPARE(keysOf(book.tdCargo, QStringLiteral("cargo")), (QStringList{"F001", "F002", "F003", "F004", "F005"}));

        // A code registered twice, typed in lower case again.
        enterRow(*goods, {{"cargo", "f001"}, {"cgName", "苹果汁"}});
        QCOMPARE(lastText(), QStringLiteral("该商品名称已经登记过，不能重复登记！"));
        goods->BtnMainCancel->click();
        QCOMPARE(book.cnMain.scalar(QStringLiteral("SELECT count(*) FROM tCargo")).toInt(), 5);
        goods->tdMain.Requery();
        shot(*m_main, "walk_5_goods.png");

        // Members: the sales bill's member action opens this register; no menu item has it.
        auto *vip = openRegister<TFrmRegVIP>(QString(), QStringLiteral("TFrmRegVIP"));
        QVERIFY(vip);
        const auto membersFollow = [&](const QStringList &keys) {
            QCOMPARE(keysAfterLeaving(vip, goods, book.tdVIP, QStringLiteral("VIP")), keys);
        };
        enterRow(*vip, {{"VIP", "V0001"}, {"vipName", "张三"}, {"mobile", "13800000001"}});
        membersFollow({"V0001"});
        enterRow(*vip, {{"VIP", "V0002"}, {"discount", "0.9"}, {"vipName", "李四"}});
        membersFollow({"V0001", "V0002"});
        enterRow(*vip, {{"VIP", "V0001"}, {"vipName", "王五"}});
        QCOMPARE(lastText(), QStringLiteral("该VIP号已经登记过，不能重复登记！"));
        vip->BtnMainCancel->click();
        QCOMPARE(bookKeys("SELECT VIP || '/' || vipName || '/' || discount FROM tVIP ORDER BY VIP"),
                 (QStringList{"V0001/张三/1", "V0002/李四/0.9"}));
        shot(*m_main, "walk_5_registers.png");
        closeChildren();
        closeBook();
    }

    // An unused goods is deleted; a customer named by a bill is deactivated and
    // every bill follows it to its new key.
    void deleteAndDeactivate()
    {
        openListed(m_food);
        TBookState &book = m_main->book;
        DbConnection &c = book.cnMain;
        m_sink.clear();
        auto *neter = openRegister<TFrmRegNeter>(QStringLiteral("AcBaseNeter"), QStringLiteral("TFrmRegNeter"));
        auto *goods = openRegister<TFrmRegCargo>(QStringLiteral("AcBaseCargo"), QStringLiteral("TFrmRegCargo"));
        QVERIFY(neter && goods);

        // No bill names F003: the plain question, and it is gone.
        QVERIFY(selectRow(*goods, QStringLiteral("F003")));
        m_sink.answers = {MessageSink::Yes};
        goods->BtnMainDelete->click();
        QCOMPARE(m_sink.texts(), QStringList{QStringLiteral("确定要删除F003资料吗？")});
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM tCargo WHERE cargo = 'F003'")).toInt(), 0);
        QVERIFY(!goods->tdMain.Locate(QStringLiteral("cargo"), QStringLiteral("F003")));
        activate(neter);
        QCOMPARE(keysOf(book.tdCargo, QStringLiteral("cargo")), (QStringList{"F001", "F002", "F004", "F005"}));

        // A sale of the past, written as the sales bill saves it (its number taken),
        // with its receipt, so that the customer owes nothing and may be deactivated.
        c.execute(QStringLiteral("INSERT INTO XSD(billID, dateD, stock, trader, stype) VALUES(1, '2026-01-05', '总仓', '王记超市', '')"));
        c.execute(QStringLiteral("UPDATE sysMaxID SET maxID = 1 WHERE billName = 'XSD'"));
        c.execute(QStringLiteral("INSERT INTO XSDdtl(billID, cargo, qty, actPrice, actMoney) VALUES(1, 'F001', 2, 6.5, 13)"));
        c.execute(QStringLiteral("INSERT INTO SKD(billID, dateD, trader, stock, stype, actMoney) "
                                 "VALUES(1, '2026-01-05', '王记超市', '现金', '', 13)"));

        // Deleting the customer offers the choice; 注销 keeps it under a new key.
        QVERIFY(selectRow(*neter, QStringLiteral("王记超市")));
        onModal<TFrmDlgRegStop>([](TFrmDlgRegStop *dlg) {
            QCOMPARE(dlg->windowTitle(), QStringLiteral("删除资料确认"));
            dlg->RbStop->click();
            shot(*dlg, "walk_6_regstop.png");
            dlg->BtnOK->click();
        });
        m_sink.clear();
        neter->BtnMainDelete->click();
        QCOMPARE(m_sink.texts(), QStringList{QStringLiteral("王记超市注销完成！")});
        const QString stopped = c.scalar(QStringLiteral("SELECT trader FROM XSD WHERE billID = 1")).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^注销[0-9A-F]{16}$")).match(stopped).hasMatch(), qPrintable(stopped));
        QCOMPARE(bookKeys("SELECT trader FROM SKD"), QStringList{stopped});
        QCOMPARE(bookKeys("SELECT neter || '/' || defType || '/' || stopp || '/' || tTel FROM tNeter WHERE neter LIKE '注销%'"),
                 QStringList{stopped + QStringLiteral("/3/1/5551234")});
        for (const char *sql : {"SELECT count(*) FROM tNeter WHERE neter = '王记超市'",
                                "SELECT count(*) FROM XSD WHERE trader = '王记超市'",
                                "SELECT count(*) FROM SKD WHERE trader = '王记超市'",
                                "SELECT count(*) FROM tPrice WHERE neter = '王记超市'"})
            QCOMPARE(c.scalar(QString::fromUtf8(sql)).toInt(), 0);
        // The sale still counts: the balance is settled, the stock left the place.
        QCOMPARE(c.scalar(QStringLiteral("SELECT sum(actMoney) FROM qUYS WHERE trader = :t"), {{":t", stopped}}).toDouble(), 0.0);
        QCOMPARE(c.scalar(QStringLiteral("SELECT sum(qty) FROM qUKCbyDB WHERE stock = '总仓' AND cargo = 'F001'")).toDouble(), -2.0);
        // The register no longer shows it; the partner lookup holds the new key only.
        QVERIFY(!neter->tdMain.Locate(QStringLiteral("neter"), QStringLiteral("王记超市")));
        QCOMPARE(neter->tdMain.RecordCount(), 4);
        const QStringList held = keysOf(book.tdNeter, QStringLiteral("neter"));
        QVERIFY(held.contains(stopped) && !held.contains(QStringLiteral("王记超市")));
        // The old name is free again for a new customer.
        enterRow(*neter, {{"neter", "王记超市"}, {"defType", "批发客户"}});
        QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM tNeter WHERE neter = '王记超市' AND stopp = 0")).toInt(), 1);
        m_foodRows = foodRows(c);
        closeChildren();
        closeBook();
    }

    // The parameters dialog widens the goods code and gives prices three
    // decimals; the goods register then shows both.
    void parameters()
    {
        openListed(m_food);
        m_sink.clear();
        DbConnection &cn = m_main->book.cnMain;
        TFrmRegCargo *reg = openRegister<TFrmRegCargo>(QStringLiteral("AcBaseCargo"), QStringLiteral("TFrmRegCargo"));
        QVERIFY(reg);
        if (cn.scalar(QStringLiteral("SELECT count(*) FROM tCargo WHERE retPrice<>0 AND stopp=0")).toInt() == 0) {
            enterRow(*reg, {{"cargo", "f001"}, {"cgName", "饼干"}, {"retPrice", "12.3456"}});
            QCOMPARE(cn.scalar(QStringLiteral("SELECT retPrice FROM tCargo WHERE cargo='F001'")).value<Currency>().toString(),
                     QStringLiteral("12.3500"));
        }
        // One goods with a price (the first by code) to follow through the change.
        QString priced;
        Currency price;
        {
            DbStatement st(cn, QStringLiteral("SELECT cargo, retPrice FROM tCargo WHERE retPrice<>0 AND stopp=0 ORDER BY cargo"));
            QVERIFY(st.next());
            priced = st.value(0).toString();
            price = st.value(1).value<Currency>();
        }
        const qsizetype at = columnTexts(*reg, "cargo").indexOf(priced);
        QVERIFY2(at >= 0, qPrintable(priced));
        QCOMPARE(columnTexts(*reg, "retPrice").at(at), price.toString(2));
        QCOMPARE(reg->tdMain.FieldByName(QStringLiteral("cargo")).size(), 20);
        const QRegularExpression twoDecimals(QStringLiteral("^-?\\d+\\.\\d{2}$"));
        for (const QString &text : columnTexts(*reg, "retPrice"))
            QVERIFY2(twoDecimals.match(text).hasMatch(), qPrintable(text));
        // Not while a child window is open (a dialog opened all the same is sent away).
        m_sink.clear();
        QTimer::singleShot(0, [] {
            if (auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dlg->reject();
        });
        m_main->action(QStringLiteral("AcBaseOption"))->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(m_sink.texts(), QStringList{QStringLiteral("请先关闭所有子窗口！")});
        closeChildren();

        // 基础 / 系统参数: the code width 20 → 30 (confirmed), the price decimals 2 → 3.
        m_sink.clear();
        m_sink.answers = {MessageSink::Yes};
        onModal<TFrmSetOptions>([this](TFrmSetOptions *dlg) {
            Dataset &ds = dlg->data.tdSet;
            for (const auto &[name, value] : {std::pair{"strlenOfCargo", "30"}, std::pair{"dotsOfPrice", "3"}}) {
                QVERIFY(ds.Locate(QStringLiteral("vlName"), QString::fromLatin1(name)));
                dlg->GrdSet->setFocus();
                dlg->GrdSet->setSelectedIndex(1);
                // The first key opens the cell's editor, the others go to it.
                for (const char *c = value; *c; ++c)
                    QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg->GrdSet, *c);
                QTest::keyClick(dlg->focusWidget(), Qt::Key_Return);
            }
            // A yes-or-no parameter is picked from its list: the tag price switched on.
            QVERIFY(ds.Locate(QStringLiteral("vlName"), QStringLiteral("useSetPrice")));
            dlg->GrdSet->setFocus();
            dlg->GrdSet->setSelectedIndex(1);
            QTest::keyClick(dlg->GrdSet, Qt::Key_F2);
            auto *combo = qobject_cast<QComboBox *>(dlg->focusWidget());
            QVERIFY(combo);
            QCOMPARE(combo->currentText(), QStringLiteral("否"));
            QTest::keyClick(combo, Qt::Key_Up);
            QTest::keyClick(combo, Qt::Key_Return);
            QTRY_COMPARE(ds.FieldByName(QStringLiteral("sysValue")).AsString(), QStringLiteral("是"));   // committed queued
            shot(*dlg, "walk_7_parameters.png");
            QTest::mouseClick(dlg->BtnOK, Qt::LeftButton);
            QVERIFY2(!dlg->isVisible(), qPrintable(m_sink.texts().join(u'|')));
        });
        m_main->action(QStringLiteral("AcBaseOption"))->trigger();
        QCOMPARE(m_sink.count(MessageSink::Question), 1);
        QVERIFY2(m_sink.texts().constFirst().startsWith(QStringLiteral("注意，该值增加后不能减小")), qPrintable(m_sink.texts().join(u'|')));
        QCOMPARE(m_main->book.FCargoLen, 30);
        QCOMPARE(m_main->book.FPriceDots, 3);
        QVERIFY(m_main->book.FUseSetPrice);
        QCOMPARE(cn.scalar(QStringLiteral("SELECT sysValue FROM sysRunValues WHERE vlName='dotsOfPrice'")).toString(), QStringLiteral("3"));

        // The register opened again: 30 characters of code kept, three decimals shown and stored.
        const auto checkRegister = [this, &priced, &price](bool addGoods) {
            TFrmRegCargo *reg = openRegister<TFrmRegCargo>(QStringLiteral("AcBaseCargo"), QStringLiteral("TFrmRegCargo"));
            QVERIFY(reg);
            QCOMPARE(reg->tdMain.FieldByName(QStringLiteral("cargo")).size(), 30);
            QVERIFY(shownTitles(*reg->GrdMain).contains(QStringLiteral("固定标牌价")));
            const QString longCode = QStringLiteral("F0020123456789ABCDEFGHIJKLMN");   // 28 characters
            if (addGoods)
                enterRow(*reg, {{"cargo", longCode}, {"cgName", "绿茶"}, {"retPrice", "7.1255"}});
            const QRegularExpression threeDecimals(QStringLiteral("^-?\\d+\\.\\d{3}$"));
            const QStringList prices = columnTexts(*reg, "retPrice");
            for (const QString &text : prices)
                QVERIFY2(threeDecimals.match(text).hasMatch(), qPrintable(text));
            const QStringList codes = columnTexts(*reg, "cargo");
            QVERIFY2(codes.contains(priced) && codes.contains(longCode), qPrintable(codes.join(u',')));
            QCOMPARE(prices.at(codes.indexOf(priced)), price.toString(3));
            QCOMPARE(prices.at(codes.indexOf(longCode)), QStringLiteral("7.126"));
            if (addGoods)
                shot(*m_main, "walk_7_goods.png");
            closeChildren();
        };
        checkRegister(true);
        {
            DbStatement st(cn, QStringLiteral("SELECT cargo FROM tCargo"));
            QCOMPARE(st.column(0).width, 30);
        }
        QCOMPARE(cn.scalar(QStringLiteral("SELECT retPrice FROM tCargo WHERE length(cargo)=28")).value<Currency>().toString(), QStringLiteral("7.1260"));
        // And so after the book is opened again.
        closeBook();
        openListed(m_food);
        QCOMPARE(m_main->book.FCargoLen, 30);
        QCOMPARE(m_main->book.FPriceDots, 3);
        checkRegister(false);
        m_foodRows = foodRows(m_main->book.cnMain);   // the goods entered here count for the maintenance too
        closeBook();
    }

    // Backup, compaction and restore from the file page: the book opens after
    // each, sound, with what was entered.
    void maintenance()
    {
        QCOMPARE(m_foodRows.size(), 6);
        for (const bool food : {false, true}) {
            const QString path = food ? m_food : m_garment;
            const auto open = [&] {
                if (food)
                    openListed(path);
                else
                    openAsAdmin(path);
            };
            // Each book keeps what was entered in it: the garment book its clerk, the
            // food book every register row and bill of the steps before.
            const auto checkBook = [&] {
                open();
                DbConnection &c = m_main->book.cnMain;
                QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
                if (food)
                    QCOMPARE(foodRows(c), m_foodRows);
                else
                    QCOMPARE(EditableUsers(c), QStringList{QStringLiteral("店员")});
                closeBook();
            };
            // Screenshots of the garment book's pass only.
            const auto shotOnce = [&](const char *name) {
                if (!food)
                    shot(*m_main, name);
            };
            open();
            closeBook();
            TFrqeFile *p = page();
            QSignalSpy saved(p, &TFrqeFile::maintenanceReported);
            p->saveasDelayMs = 0;
            p->ShowPage(TFrqeFile::tabSaveas);
            p->ExecuteSaveas();
            QVERIFY(saved.wait(10000));
            QCOMPARE(saved.first().first().toString(),
                     QStringLiteral("文件复制成功。更安全备份，请再将文件复制到其它移动存储设备中。"));
            QVERIFY(QFileInfo::exists(BackupPath(path)));
            // The page shows its result once its animation has run.
            QTRY_VERIFY(p->LblSaveResult->isVisible());
            shotOnce("walk_8_backup.png");
            checkBook();

            p = page();
            QSignalSpy compacted(p, &TFrqeFile::maintenanceReported);
            p->compressDelayMs = 0;
            p->ShowPage(TFrqeFile::tabCompress);
            p->ExecuteCompress();
            QVERIFY(compacted.wait(10000));
            QCOMPARE(p->LblCompress->text(), QStringLiteral("压缩优化成功，数据库文件状态良好。建议现在执行另存备份操作。"));
            shotOnce("walk_8_compacted.png");
            checkBook();

            // Restore is offered for a damaged book: the file's header is overwritten (as a
            // failing disk would), the list shows it damaged, and the backup is put in its place.
            {
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadWrite));
                f.write(QByteArray(100, 'x'));
            }
            p = page();
            p->ShowPage(TFrqeFile::tabOpen);
            QVERIFY(p->DBFileDtls.at(rowOf(path)).Damaged);
            m_sink.clear();
            p->RestoreData(rowOf(path), BackupPath(path));
            QCOMPARE(m_sink.texts(), QStringList());   // no refusal, no failure
            QVERIFY(!p->DBFileDtls.at(rowOf(path)).Damaged);
            QCOMPARE(p->LstFiles->currentRow(), rowOf(path));
            QVERIFY(QFileInfo::exists(path + QStringLiteral(".不可用") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
            shotOnce("walk_8_restored.png");
            checkBook();
        }
    }

    // Every statistics window of the program opened from its menu, applied with
    // its defaults and closed, as a new user would.
    // The goods bills from the menu as a new user works with them: a purchase
    // into 总仓, a transfer to a new shop 门店一 registered from the transfer's
    // head, a sale there; both places' stock after each save.
    void goodsBills()
    {
        openListed(m_food);
        m_sink.clear();
        DbConnection &c = m_main->book.cnMain;
        const auto stockAt = [&c](const char *place) {
            DbStatement st(c, SqlStockList(TIndustry::Food, 1, StockScope::Place));
            st.bind(QStringLiteral(":stock"), QString::fromUtf8(place));
            QStringList out;
            while (st.next())
                out << QStringLiteral("%1 %2 %3").arg(st.value(0).toString(), st.value(2).toDate().toString(Qt::ISODate),
                                                      st.value(3).value<Currency>().toPlainString());
            std::sort(out.begin(), out.end());
            return out;
        };
        const auto typeRows = [](TFrmDatGoodsLeaf &w, const QList<std::tuple<const char *, QDate, const char *, const char *>> &rows) {
            for (const auto &[cargo, lot, qty, price] : rows) {
                w.tdBody.Append();
                w.tdBody.FieldByName(QStringLiteral("cargo")).setAsString(QString::fromLatin1(cargo));
                w.tdBody.FieldByName(QStringLiteral("lotDate")).setAsDateTime(lot.startOfDay());
                w.tdBody.FieldByName(QStringLiteral("qty")).setAsCurrency(*Currency::parse(QString::fromLatin1(qty)));
                w.tdBody.FieldByName(QStringLiteral("actPrice")).setAsCurrency(*Currency::parse(QString::fromLatin1(price)));
                w.tdBody.Post();
            }
        };
        const QDate jan(2026, 1, 1), feb(2026, 2, 1);
        const QStringList before = stockAt("总仓");
        const auto plus = [&before](const QStringList &lines) {
            QStringList out = before + lines;
            std::sort(out.begin(), out.end());
            return out;
        };

        m_main->action(QStringLiteral("AcDatJHD"))->trigger();
        auto *jhd = qobject_cast<TFrmDatJHD *>(m_main->form(QStringLiteral("TFrmDatJHD")));
        QVERIFY(jhd);
        QCOMPARE(jhd->LblStock->text(), QStringLiteral("存入店库"));
        jhd->findChild<QToolButton *>(QStringLiteral("BtnMainNewBill"))->click();
        pickDay(jhd->DbfdateD, Clock::today());
        pick(jhd->DbfStock, QStringLiteral("总仓"));
        pick(jhd->DbfTrader, QStringLiteral("康源食品厂"));
        typeRows(*jhd, {{"F001", jan, "10", "5"}, {"F002", feb, "5", "4"}});
        jhd->findChild<QToolButton *>(QStringLiteral("BtnMainSave"))->click();
        QVERIFY2(!jhd->editing(), qPrintable(m_sink.texts().join(u';')));
        QCOMPARE(stockAt("总仓"), plus({"F001 2026-01-01 10", "F002 2026-02-01 5"}));
        closeChildren();

        m_main->action(QStringLiteral("AcDatDBD"))->trigger();
        auto *dbd = qobject_cast<TFrmDatDBD *>(m_main->form(QStringLiteral("TFrmDatDBD")));
        QVERIFY(dbd);
        dbd->findChild<QToolButton *>(QStringLiteral("BtnMainNewBill"))->click();
        pickDay(dbd->DbfdateD, Clock::today());
        pick(dbd->DbfStock, QStringLiteral("总仓"));
        // The shop is new: registered from the receiving place's list.
        onModal<TFrmModAddNewReg>([](TFrmModAddNewReg *dlg) {
            QCOMPARE(dlg->windowTitle(), QStringLiteral("登记或删除调入地点"));
            dlg->EdtValue->setText(QStringLiteral("门店一"));
            dlg->PrepareOperate();
            dlg->BtnOperateClick();
            dlg->accept();
        });
        pick(dbd->DbfTrader, QStringLiteral("<添加或删除……>"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT defType FROM tNeter WHERE neter = '门店一'")).toInt(), 1);
        pick(dbd->DbfTrader, QStringLiteral("门店一"));
        typeRows(*dbd, {{"F001", jan, "4", "5"}});
        dbd->findChild<QToolButton *>(QStringLiteral("BtnMainSave"))->click();
        QVERIFY2(!dbd->editing(), qPrintable(m_sink.texts().join(u';')));
        QCOMPARE(stockAt("总仓"), plus({"F001 2026-01-01 6", "F002 2026-02-01 5"}));
        QCOMPARE(stockAt("门店一"), QStringList{"F001 2026-01-01 4"});
        closeChildren();

        m_main->action(QStringLiteral("AcDatXSD"))->trigger();
        auto *xsd = qobject_cast<TFrmDatXSD *>(m_main->form(QStringLiteral("TFrmDatXSD")));
        QVERIFY(xsd);
        xsd->findChild<QToolButton *>(QStringLiteral("BtnMainNewBill"))->click();
        pickDay(xsd->DbfdateD, Clock::today());
        pick(xsd->DbfStock, QStringLiteral("门店一"));
        typeRows(*xsd, {{"F001", jan, "1.5", "6.5"}});
        xsd->findChild<QToolButton *>(QStringLiteral("BtnMainSave"))->click();
        QVERIFY2(!xsd->editing(), qPrintable(m_sink.texts().join(u';')));
        QCOMPARE(stockAt("门店一"), QStringList{"F001 2026-01-01 2.5"});
        QCOMPARE(stockAt("总仓"), plus({"F001 2026-01-01 6", "F002 2026-02-01 5"}));
        shot(*m_main, "walk_8_goods_bills.png");
        closeChildren();
        QCOMPARE(m_sink.texts(), QStringList());
        closeBook();
    }

    void statistics()
    {
        openListed(m_food);
        m_sink.clear();
        const struct {
            const char *action, *formClass;
        } windows[] = {{"AcQryJHD", "TFrmQrySumJHD"},         {"AcQryDBD", "TFrmQrySumDBD"},
                       {"AcQryXSD", "TFrmQrySumXSD"},         {"AcQryFKD", "TFrmQrySumFKD"},
                       {"AcQrySZD", "TFrmQrySumSZD"},         {"AcQrySKD", "TFrmQrySumSKD"},
                       {"AcQryUnnCargo", "TFrmQryUnnCargo"}, {"AcQryYilCargo", "TFrmQryYilCargo"},
                       {"AcQryUnnMoney", "TFrmQryUnnMoney"}, {"AcQryYilMoney", "TFrmQryYilMoney"}};
        for (const auto &w : windows) {
            const QString formClass = QLatin1String(w.formClass);
            if (!m_registry.child(formClass))
                continue;   // not part of the program yet
            m_main->action(QLatin1String(w.action))->trigger();
            auto *form = dynamic_cast<TFrmAncQry *>(m_main->form(formClass));
            QVERIFY2(form, w.formClass);
            // The goods overview runs only with a grouping ticked.
            if (formClass == QLatin1String("TFrmQryYilCargo"))
                form->box(QStringLiteral("QGcargo"))->setChecked(true);
            QSignalSpy ended(form, &TFrmAncQry::queryEnded);
            form->BtnApply->click();
            QVERIFY2(!ended.isEmpty() || ended.wait(20000), w.formClass);
            QVERIFY2(ended.first().first().toBool(), w.formClass);
            QVERIFY(form->GrdMain->isVisible());
            closeChildren();
        }
        QCOMPARE(m_sink.texts(), QStringList());
    }

    // Started again: the two new books come first, with their dates.
    void restart()
    {
        stopProgram();
        startProgram();
        TFrqeFile *p = page();
        QVERIFY(p);
        // Samples first (the oldest keys), then the new books in the order they were made.
        QCOMPARE(p->DBFileDtls.size(), 5);
        QCOMPARE(p->DBFileDtls.at(3).FileName, m_food);
        QCOMPARE(p->DBFileDtls.at(4).FileName, m_garment);
        const QStringList keys = IniFile(AppIniFile).keys(QStringLiteral("DBFILE"));
        QCOMPARE(keys.size(), 5);
        for (const QString &key : keys.mid(3))
            QVERIFY2(QDateTime::fromString(key, QStringLiteral("yyyy-MM-dd H:mm:ss")).isValid(), qPrintable(key));
        shot(*m_main, "walk_9_restart.png");
    }
};

QTEST_MAIN(TstWalk)
#include "tst_walk.moc"
