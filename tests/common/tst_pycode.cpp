/*
 * Checks PyCode, which turns text into a search code of pinyin initials plus the ASCII it keeps,
 * and the GBK initial table behind it, PyInitialOfGbk. The data-driven cases pin down how letters,
 * digits, full-width forms, numbered symbols, Greek letters and marks are folded or dropped, and
 * which marks the quick-search flag keeps. The table tests sweep the whole GBK code space against
 * ICU's Ideographic property and GB2312's reading order, and compare the committed table with the
 * generator's output. CargoPyCode builds a goods row's code from a goods code and a name.
 */
#include "GbkCodec.h"
#include "TavuBasePyCode.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The character GB18030 gives a GBK code (Windows' code page leaves FE50..FEA0
// private-use); empty when ICU cannot decode it.
QString gb18030Char(const QByteArray &bytes)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter *conv = ucnv_open("gb18030", &err);
    UChar buf[4];
    // The conversion runs only when the converter opened. buf holds up to four UTF-16 units,
    // enough for one character even outside the BMP.
    const int n = U_SUCCESS(err) ? ucnv_toUChars(conv, buf, 4, bytes.constData(), bytes.size(), &err) : 0;
    ucnv_close(conv);
    // Any failure, whether in opening or in converting, gives an empty string, which the caller
    // counts as no ideograph.
    return U_SUCCESS(err) ? QString(reinterpret_cast<const QChar *>(buf), n) : QString();
}

}  // namespace

class TstPyCode : public QObject {
    Q_OBJECT
private slots:
    void code_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("quickSearch");
        QTest::addColumn<QString>("expected");
        // Rows are written as UTF-8 literals and decoded here, so each source string becomes a
        // QString.
        auto row = [](const char *name, const char *text, bool quick, const char *expected) {
            QTest::newRow(name) << QString::fromUtf8(text) << quick << QString::fromUtf8(expected);
        };
        row("chinese", "货品", false, "HP");
        row("chinese quick", "货品", true, "HP");
        row("polyphonic", "行长重乐率", true, "HZZLL");
        row("goods code quick", "货品A-01", true, "HPA-01");
        row("goods code plain", "货品A-01", false, "HPA01");
        row("ascii keeps case", "abcXYZ09", false, "abcXYZ09");
        row("full-width", "Ａｂ１", false, "Ab1");
        // With quickSearch the marks - . / @ survive, folded to ASCII from their full-width forms.
        // Without it the same marks vanish.
        row("full-width quick marks", "－．／＠", true, "-./@");
        row("full-width marks plain", "－．／＠", false, "");
        // The full-width underscore and comma are dropped even with quickSearch, just like their
        // ASCII forms in "never kept".
        row("full-width underscore", "＿，", true, "");
        row("parenthesized twelve", "⑿", false, "12");
        row("roman twelve", "Ⅻ", false, "12");
        row("small roman one", "ⅰ", false, "1");
        row("digit full stop twenty", "⒛", false, "20");
        row("circled one and ten", "①⑩", false, "110");
        row("parenthesized ideograph ten", "㈩", false, "10");
        // Greek letters give a lowercase romanization, two letters for some: Θ gives th, Ψ gives
        // ps and χ gives kh.
        row("theta capital", "Θ", false, "th");
        row("theta small", "θ", false, "th");
        row("alpha omega", "ΑΩαω", false, "aoao");
        row("psi phi chi", "Ψφχ", false, "psphkh");
        row("kana", "カタカナひらがな", true, "");
        row("cyrillic", "ЩЯщя", true, "");
        row("box drawing", "┌─┐│└┘", true, "");
        row("row A1 symbols", "§№☆※〇", true, "");
        // These four UTF-8 bytes form one character outside the BMP, and it yields nothing.
        row("emoji", "\xF0\x9F\x98\x80", true, "");
        row("outside GBK", "한글", true, "");
        row("empty", "", true, "");
        row("blanks and chinese punctuation", "  ，。、　“”", true, "");
        // Blank, comma, apostrophe and underscore are dropped even in quick mode, leaving abcde.
        row("never kept", "a b,c'd_e", true, "abcde");
        row("quick marks", "\"#*+-./@", true, "\"#*+-./@");
        row("quick marks plain", "\"#*+-./@", false, "");
        row("other ascii", "!$%&()=?[]\\^`{|}~:;<>", true, "");
        // € has a one-byte code in the Windows code page rather than a GBK pair, so it gives no
        // letter and only 1 remains.
        row("euro is one byte", "€1", true, "1");
        row("mixed", "沐禾Tavu单据用纸", false, "MHTavuDJYZ");
        // Windows' code page sends FE50..FEA0 as private-use characters; those
        // GB18030 reads as ideographs get their reading, the radicals nothing.
        row("private FE55 zhou", "\uE81A", false, "Z");
        row("private FE9F yan", "\uE863", false, "Y");
        // FE50 and FEA0 bound the range: the radical at FE50 and the unmapped FEA0 both give
        // nothing.
        row("private FE50 radical", "\uE815", false, "");
        row("private FEA0 unmapped", "\uE864", false, "");
    }
    void code()
    {
        QFETCH(QString, text);
        QFETCH(bool, quickSearch);
        QFETCH(QString, expected);
        QCOMPARE(PyCode(text, quickSearch), expected);
    }

    // Every ideograph GBK holds has an initial; the symbol rows A1..A9 and the
    // codes that hold no ideograph have none.
    void tableCoversGbk()
    {
        int ideographs = 0;
        // Every lead 0x81..0xFE against every trail 0x40..0xFE makes 126 × 191 = 24066 pairs,
        // including trail 0x7F, which GBK leaves unused.
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char letter = PyInitialOfGbk(lead, trail);
                QByteArray bytes;
                bytes.append(char(lead)).append(char(trail));
                // Trail 0x7F is not decoded, so ch stays empty and the pair must give no letter.
                const QString ch = trail == 0x7F ? QString() : Gbk::decode(bytes);
                const bool symbolRow = lead >= 0xA1 && lead <= 0xA9;
                // In FE50..FEA0 the decoder yields private-use characters, so what the code means
                // is taken from GB18030 instead.
                const bool gb18030Area = lead == 0xFE && trail >= 0x50 && trail <= 0xA0;
                const QString meant = gb18030Area ? gb18030Char(bytes) : ch;
                // A pair counts as an ideograph only when it lies outside rows A1..A9 and means
                // exactly one UTF-16 unit with ICU's Ideographic property.
                const bool ideograph = !symbolRow && meant.size() == 1
                    && u_hasBinaryProperty(meant.at(0).unicode(), UCHAR_IDEOGRAPHIC);
                // Failure messages name the pair in uppercase hex, followed by its decoded
                // character.
                const QByteArray where = bytes.toHex().toUpper() + " " + ch.toUtf8();
                if (ideograph) {
                    ++ideographs;
                    QVERIFY2(letter >= 'A' && letter <= 'Z', where.constData());
                    // The table's letter must equal what PyCode gives for that character alone.
                    QCOMPARE(PyCode(ch, false), QString(QLatin1Char(letter)));
                } else {
                    QVERIFY2(letter == 0, where.constData());
                }
            }
        }
        // This is a lower bound only, so the count may exceed it.
        QVERIFY(ideographs >= 20902 + 52);  // U+4E00..U+9FA5, and FE50..FEA0's ideographs
        // Leads and trails outside the swept ranges must give 0.
        QCOMPARE(PyInitialOfGbk(0x80, 0x40), char(0));
        QCOMPARE(PyInitialOfGbk(0xFF, 0xA1), char(0));
        QCOMPARE(PyInitialOfGbk(0xB0, 0xFF), char(0));
    }

    // GB2312's first level is sorted by reading, so its letters never go back,
    // apart from the fixed readings of 行 (filed under xing) and 长 (under chang).
    void firstLevelFollowsItsOrder()
    {
        const QString fixed = QString::fromUtf8("行长");
        char last = 'A';
        int checked = 0;
        // First-level rows B0..D7 hold 94 codes each (A1..FE), and row D7 stops at F9: 40 × 94 − 5
        // = 3755 characters.
        for (int lead = 0xB0; lead <= 0xD7; ++lead) {
            for (int trail = 0xA1; trail <= (lead == 0xD7 ? 0xF9 : 0xFE); ++trail) {
                QByteArray bytes;
                bytes.append(char(lead)).append(char(trail));
                const QString ch = Gbk::decode(bytes);
                // The two fixed characters are skipped without updating last, so they cannot break
                // the order.
                if (fixed.contains(ch))
                    continue;
                const char letter = PyInitialOfGbk(lead, trail);
                QVERIFY2(letter >= last, qPrintable(ch + " gives " + QLatin1Char(letter)
                                                    + " after " + QLatin1Char(last)));
                last = letter;
                ++checked;
            }
        }
        // That is 3755 first-level characters minus the two skipped.
        QCOMPARE(checked, 3755 - 2);
        // Ending on Z shows that the walk reaches the last initial.
        QCOMPARE(last, 'Z');
    }

    // Words as shop staff type them: characters whose first Unihan reading is
    // the rarer one, and everyday goods (clothes, food, hardware).
    void words_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        const char *words[][2] = {
            {"茄子", "QZ"}, {"咳嗽", "KS"}, {"果脯", "GF"}, {"脊椎", "JZ"}, {"傀儡", "KL"},
            {"乙炔", "YQ"}, {"辗转", "ZZ"}, {"停泊", "TB"}, {"黄埔", "HP"}, {"蛤蜊", "GL"},
            {"汤匙", "TC"}, {"伺服电机", "SFDJ"}, {"轧钢", "ZG"},
            // clothes
            {"衬衫", "CS"}, {"牛仔裤", "NZK"}, {"羽绒服", "YRF"}, {"连衣裙", "LYQ"},
            {"运动鞋", "YDX"}, {"棉袜", "MW"}, {"内衣", "NY"}, {"夹克", "JK"}, {"背心", "BX"},
            {"围巾", "WJ"}, {"帽子", "MZ"}, {"皮带", "PD"}, {"手套", "ST"}, {"裤衩", "KC"},
            {"睡袍", "SP"}, {"腈纶", "JL"}, {"涤纶", "DL"},
            // food
            {"大米", "DM"}, {"面粉", "MF"}, {"食用油", "SYY"}, {"酱油", "JY"}, {"白糖", "BT"},
            {"方便面", "FBM"}, {"饼干", "BG"}, {"矿泉水", "KQS"}, {"啤酒", "PJ"}, {"牛奶", "NN"},
            {"鸡蛋", "JD"}, {"薯片", "SP"}, {"巧克力", "QKL"}, {"火腿肠", "HTC"}, {"榨菜", "ZC"},
            {"花生", "HS"}, {"核桃", "HT"}, {"豆腐", "DF"}, {"薄荷糖", "BHT"}, {"粽子", "ZZ"},
            {"馄饨", "HT"}, {"荸荠", "BJ"}, {"枸杞", "GQ"},
            // hardware
            {"螺丝", "LS"}, {"螺母", "LM"}, {"螺栓", "LS"}, {"垫圈", "DQ"}, {"钉子", "DZ"},
            {"扳手", "BS"}, {"钳子", "QZ"}, {"锤子", "CZ"}, {"锉刀", "CD"}, {"电钻", "DZ"},
            {"插座", "CZ"}, {"开关", "KG"}, {"灯泡", "DP"}, {"电线", "DX"}, {"水管", "SG"},
            {"胶带", "JD"}, {"油漆", "YQ"}, {"锯条", "JT"}, {"铰链", "JL"}, {"合页", "HY"},
            {"卷尺", "JC"}, {"砂纸", "SZ"}, {"角磨机", "JMJ"}, {"螺丝刀", "LSD"}, {"扎带", "ZD"},
            {"乙炔瓶", "YQP"},
        };
        // Each UTF-8 word doubles as its row's tag.
        for (const auto &w : words)
            QTest::newRow(w[0]) << QString::fromUtf8(w[0]) << QString::fromLatin1(w[1]);
    }
    void words()
    {
        QFETCH(QString, word);
        QFETCH(QString, expected);
        QCOMPARE(PyCode(word, true), expected);
    }

    // A goods row's quick-search code: the code of goods code and name, the
    // goods code as typed, the whole cut to 50 characters.
    void cargoCode_data()
    {
        QTest::addColumn<QString>("cargo");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *tag, const char *cargo, const char *name, const char *expected) {
            QTest::newRow(tag) << QString::fromUtf8(cargo) << QString::fromUtf8(name) << QString::fromUtf8(expected);
        };
        // In quick mode the hyphen survives, so a-01 appears in the code part and then again as
        // typed.
        row("code and name", "a-01", "衬衫", "a-01CSa-01");
        row("no name", "C0001", "", "C0001C0001");
        row("no code", "", "牛仔裤", "NZK");
        // Trace: x_1' loses _ and ', Ｔ becomes T, 恤 gives X, the brackets go and 白 gives B, making
        // x1TXB; then x_1' follows unchanged.
        row("marks and full-width", "x_1'", "Ｔ恤（白）", "x1TXBx_1'");
        // The 20 letters and 12 initials make 32, so only the first 18 characters of the typed
        // code fit into 50.
        row("cut to 50", "ABCDEFGHIJKLMNOPQRST", "衬衫衬衫衬衫衬衫衬衫衬衫",
            "ABCDEFGHIJKLMNOPQRSTCSCSCSCSCSCSABCDEFGHIJKLMNOPQR");
        // The 40 digits plus CS make 42, leaving room for 8 characters of the typed code.
        row("long code, name cut off", "0123456789012345678901234567890123456789", "衬衫",
            "0123456789012345678901234567890123456789CS01234567");
    }
    void cargoCode()
    {
        QFETCH(QString, cargo);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(CargoPyCode(cargo, name), expected);
    }

    // Common characters with one reading (or several of the same initial),
    // written down by hand, grouped by initial.
    void commonCharacters_data()
    {
        QTest::addColumn<QString>("chars");
        QTest::addColumn<QChar>("initial");
        const char *groups[][2] = {
            {"A", "爱安按暗岸案矮碍艾奥澳傲熬凹昂"},
            {"B", "八把爸白百摆败班般板半办帮包宝保报抱杯北备背本比笔必边变表别病布步部冰兵饼波玻博补不"},
            {"C", "才材菜彩餐残蚕仓草层茶查差产常厂场唱超城成程吃池尺虫出初除楚处穿船窗床春纯词次从村存错"},
            {"D", "大打带代但蛋当刀到道得灯等低底地第点电店丁顶定东冬懂动都读度短段对队多朵"},
            {"E", "饿儿而耳二鹅额恩"},
            {"F", "发法反饭方房放飞非肥费分份风封服福父付妇复富"},
            {"G", "该改干感刚钢高搞告哥歌格个根跟更工公功共狗够古股骨故顾瓜挂关官管馆光广归贵国果过"},
            {"H", "还海害含寒汉好号喝河和黑很红后候湖虎户花华话画化坏欢换黄灰回婚活火或货"},
            {"J", "机鸡积极急几己记季家加假价架间简见件建江将讲交脚叫教接街节结姐今金斤紧近进京经精井九酒久旧就举句剧觉"},
            {"K", "开看康考靠科可课客空口哭苦裤块快宽况困"},
            {"L", "拉来蓝篮老冷离李里理力立利连脸练凉两亮辆料林零领另流六龙楼路绿旅论落"},
            {"M", "妈马吗买卖满慢忙猫毛帽么没每美妹门们米面民名明命母木目"},
            {"N", "拿哪那奶男南难脑呢内能你年念鸟您牛农女暖"},
            {"O", "欧偶哦"},
            {"P", "怕拍排牌盘旁胖跑朋皮片票漂品平苹瓶婆破普"},
            {"Q", "七其起气汽千前钱墙桥巧亲青轻清情请庆穷秋球去全却裙"},
            {"R", "然让热人认日容肉如入软"},
            {"S", "三伞色山商上少绍社谁身深什生声师诗十时实食使始是事试收手首书输树数双水睡说思四送诉算虽岁"},
            {"T", "他她它台太谈糖躺套特疼题体天田甜条跳铁听停通同头图土团推腿退"},
            {"W", "袜外完玩晚碗王网往忘望为位味文闻问我握屋五午舞物"},
            {"X", "西希息习洗喜细下夏先鲜现线想向象像小笑些鞋写谢新心信星醒兴姓休需许学雪"},
            {"Y", "呀牙烟言颜眼演羊阳样要药爷也页夜一衣医已以椅意音银饮印应英影用游有又右鱼雨语元园原远院愿月越云运"},
            {"Z", "杂在再咱早怎站张找照者这真正知只直纸中钟种猪主住注祝抓专转装准桌字自走租足组嘴最昨左作坐做"},
        };
        for (const auto &g : groups)
            QTest::newRow(g[0]) << QString::fromUtf8(g[1]) << QChar(QLatin1Char(g[0][0]));
    }
    void commonCharacters()
    {
        QFETCH(QString, chars);
        QFETCH(QChar, initial);
        const QString code = PyCode(chars, false);
        // PyCode gives one letter per character here, so the code's length must equal the input's.
        QCOMPARE(code.size(), chars.size());
        for (int i = 0; i < chars.size(); ++i)
            QVERIFY2(code.at(i) == initial, qPrintable(chars.mid(i, 1) + " gives " + code.at(i)));
    }

    // The committed table is what the generator makes from the installed Unihan data.
    void generatedTableIsCurrent()
    {
        // These are fixed system paths; the test skips rather than fails when either is absent.
        const QString unihan = QStringLiteral("/usr/share/unicode/Unihan_Readings.txt.bz2");
        const QString python = QStringLiteral("/usr/bin/python3");
        if (!QFile::exists(unihan) || !QFile::exists(python))
            QSKIP("Unihan data (package unicode-data) or /usr/bin/python3 not installed");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString out = dir.filePath(QStringLiteral("table.inc"));
        QProcess gen;
        // MH_SOURCE_DIR is pasted onto the literals by the preprocessor, giving the generator's
        // path and the committed table's path.
        gen.start(python, {QStringLiteral(MH_SOURCE_DIR "/tools/gen_pyinitials.py"), out});
        // The generator gets two minutes, so a hang fails the test instead of blocking it.
        QVERIFY(gen.waitForFinished(120000));
        QVERIFY2(gen.exitStatus() == QProcess::NormalExit && gen.exitCode() == 0,
                 gen.readAllStandardError().constData());
        QFile made(out), committed(QStringLiteral(MH_SOURCE_DIR "/src/common/PyInitialsTable.inc"));
        QVERIFY(made.open(QIODevice::ReadOnly));
        QVERIFY(committed.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so any change in content or formatting counts as a
        // difference.
        QVERIFY2(made.readAll() == committed.readAll(),
                 "src/common/PyInitialsTable.inc differs from the generator's output; regenerate it");
    }
};

QTEST_GUILESS_MAIN(TstPyCode)
#include "tst_pycode.moc"
