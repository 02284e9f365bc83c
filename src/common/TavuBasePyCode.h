#pragma once
#include <QString>
#include <QStringView>

// Pinyin initials coder: turns a text into the code users type to find it
// (货品 -> HP). Works on the text's GBK bytes; pure, safe from any thread.

// The upper-case pinyin initial of each Chinese character, ASCII letters (in
// their case) and digits kept, everything else dropped. With quickSearch the
// double quote and # * + - . / @ are kept too (goods codes contain them); without
// it only letters and digits survive (settings-folder names).
QString PyCode(const QString &text, bool quickSearch);

// A goods row's quick-search column: the quick-search code of the goods code
// and name, then the goods code itself, cut to the column's 50 characters.
QString CargoPyCode(QStringView cargo, QStringView cgName);

// The initial of one GBK double-byte code ('A'..'Z'), or 0 when the code has no
// reading (symbols, unused codes, bytes outside the GBK ranges).
char PyInitialOfGbk(unsigned char lead, unsigned char trail);
