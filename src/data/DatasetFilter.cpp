/*
 * Compiles a filter text such as "[Name] LIKE '*x*' AND Qty >= 10" into a tree of nodes and tests
 * rows against it through a DatasetRowSource. tokenize splits the text, and Parser builds an OR of
 * ANDs of comparisons with nested parentheses. While parsing, it resolves each field name to an
 * index and type and converts each literal once into the raw form that field's column stores.
 * Node::eval then compares a row's stored value directly, or its computed value when the field has
 * no stored column. A malformed text throws a DbError naming a position or field; a blank text
 * compiles to a filter that keeps every row.
 */
#include "DatasetFilter.h"

#include "DataField.h"

#include <QDateTime>

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge, Like };

// pos is the 1-based character where the token starts and is used only in messages. text holds a
// string's content with doubled quotes undone, a bracketed name without its brackets, or a date
// without its hashes.
struct Token {
    enum Kind { End, Name, String, Number, Date, Truth, Operator, LParen, RParen, And, Or, Like, Null };
    Kind kind = End;
    QString text;
    int pos = 0;
};

DbError filterError(const QString &detail)
{
    return DbError(DbError::Generic, QStringLiteral("筛选条件有误：%1").arg(detail));
}

// Characters that end a bare word are spaces and every character that has a token of its own.
// Anything else, including '-', '.', '!' and CJK letters, stays in the word. So "a-b" is one name,
// while "x=1" splits at the '='.
bool isWordChar(QChar c)
{
    return !c.isSpace() && c != QLatin1Char('(') && c != QLatin1Char(')') && c != QLatin1Char('\'') &&
           c != QLatin1Char('=') && c != QLatin1Char('<') && c != QLatin1Char('>') && c != QLatin1Char('[') &&
           c != QLatin1Char(']') && c != QLatin1Char('#');
}

// The output always ends with one End token, which the parser relies on to stop; that token's pos
// is one past the last character.
std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = s.size();
    while (true) {
        while (i < n && s.at(i).isSpace())
            ++i;
        Token t;
        t.pos = i + 1;
        if (i >= n) {
            out.push_back(t);
            return out;
        }
        const QChar c = s.at(i);
        if (c == QLatin1Char('(')) {
            t.kind = Token::LParen;
            ++i;
        } else if (c == QLatin1Char(')')) {
            t.kind = Token::RParen;
            ++i;
        } else if (c == QLatin1Char('\'')) {
            t.kind = Token::String;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
                        t.text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                t.text += s.at(i++);
            }
            if (!closed)
                throw filterError(QStringLiteral("第%1个字符起的引号没有结束。").arg(t.pos));
        } else if (c == QLatin1Char('[')) {
            t.kind = Token::Name;
            const int end = s.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                throw filterError(QStringLiteral("第%1个字符起的方括号没有结束。").arg(t.pos));
            t.text = s.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == QLatin1Char('#')) {
            t.kind = Token::Date;
            const int end = s.indexOf(QLatin1Char('#'), i + 1);
            if (end < 0)
                throw filterError(QStringLiteral("第%1个字符起的日期没有结束。").arg(t.pos));
            t.text = s.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            t.kind = Token::Operator;
            t.text = c;
            ++i;
            if (i < n && c != QLatin1Char('=') &&
                (s.at(i) == QLatin1Char('=') || (c == QLatin1Char('<') && s.at(i) == QLatin1Char('>')))) {
                t.text += s.at(i);
                ++i;
            }
        } else if (c == QLatin1Char(']')) {
            throw filterError(QStringLiteral("第%1个字符处多了一个方括号。").arg(t.pos));
        } else {
            const int start = i;
            while (i < n && isWordChar(s.at(i)))
                ++i;
            t.text = s.mid(start, i - start);
            bool isNumber = false;
            t.text.toDouble(&isNumber);
            if (isNumber)
                t.kind = Token::Number;
            else if (t.text.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0)
                t.kind = Token::And;
            else if (t.text.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
                t.kind = Token::Or;
            else if (t.text.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0)
                t.kind = Token::Like;
            else if (t.text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
                t.kind = Token::Null;
            else if (t.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
                     t.text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
                t.kind = Token::Truth;
            else
                t.kind = Token::Name;
        }
        out.push_back(t);
    }
}

// A LIKE pattern: "*" and "%" stand for any run of characters, "[c]" for the
// character c itself (so "[*]" is a star), everything else for itself. Kept as
// the folded literal pieces between the wildcards.
struct LikePattern {
    QStringList pieces;
    bool leading = false;    // begins with a wildcard
    bool trailing = false;   // ends with one

    // Walks the pattern once. Each '*' or '%' closes the current literal piece, which is stored
    // folded, and sets the leading or trailing flag when it is at either end. A run of wildcards
    // leaves no empty pieces. For example, "*ab[*]c%" gives the single piece "ab*c" with both
    // flags set, and "abc" gives "abc" with neither flag.
    static LikePattern compile(const QString &pattern)
    {
        LikePattern p;
        QString piece;
        bool wildLast = false;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = pattern.at(i);
            if (c == QLatin1Char('*') || c == QLatin1Char('%')) {
                if (i == 0)
                    p.leading = true;
                if (!piece.isEmpty())
                    p.pieces << piece.toCaseFolded();
                piece.clear();
                wildLast = true;
                continue;
            }
            wildLast = false;
            // One character in brackets, a surrogate pair counting as one.
            if (c == QLatin1Char('[') && i + 2 < pattern.size()) {
                const qsizetype len = pattern.at(i + 1).isHighSurrogate() ? 2 : 1;
                // When the closing ']' is not right after the one character, the '[' falls through
                // and is kept as a literal character.
                if (i + 1 + len < pattern.size() && pattern.at(i + 1 + len) == QLatin1Char(']')) {
                    piece += pattern.mid(i + 1, len);
                    i += len + 1;
                    continue;
                }
            }
            piece += c;
        }
        if (!piece.isEmpty())
            p.pieces << piece.toCaseFolded();
        p.trailing = wildLast;
        return p;
    }

    // `v` folded.
    bool matches(QStringView v) const
    {
        // Without a wildcard at the start, the first piece is anchored there, and without one at
        // the end, the last piece is anchored at the end. Each middle piece is then found leftmost
        // in what remains. The last piece is cut off before the middle search, so pieces never
        // overlap: "a*b" matches "ab" and "axb" but not "a".
        qsizetype pos = 0, end = v.size();
        qsizetype lo = 0, hi = pieces.size();
        if (!leading) {
            if (hi == 0)
                return v.isEmpty();
            if (!v.startsWith(pieces.first()))
                return false;
            pos = pieces.first().size();
            lo = 1;
        }
        if (!trailing) {
            // No middle or end piece is left, so the first piece must have used up the whole
            // value.
            if (hi == lo)
                return pos == end;
            const QString &last = pieces.at(hi - 1);
            if (end - pos < last.size() || !v.endsWith(last))
                return false;
            end -= last.size();
            --hi;
        }
        for (qsizetype i = lo; i < hi; ++i) {
            const qsizetype at = v.first(end).indexOf(pieces.at(i), pos);
            if (at < 0)
                return false;
            pos = at + pieces.at(i).size();
        }
        return true;
    }
};

// One comparison for ints, doubles and qint64. Text comparisons pass compare()'s sign and 0.
template <typename T>
bool compareBy(Op op, const T &a, const T &b)
{
    switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return a != b;
    case Op::Lt: return a < b;
    case Op::Gt: return a > b;
    case Op::Le: return a <= b;
    case Op::Ge: return a >= b;
    // LIKE never reaches here; it is matched by LikePattern before any compareBy.
    case Op::Like: return false;
    }
    return false;
}

}  // namespace

// One node per comparison or per AND/OR chain. A comparison keeps its literal only in the member
// its field's type reads: text, like, integer or real.
struct DatasetFilter::Node {
    enum Kind { And, Or, Compare } kind = Compare;
    // And, Or: the operands side by side, so a long chain needs no deep recursion.
    std::vector<std::unique_ptr<Node>> operands;
    // Compare
    int field = -1;
    DbType type = DbType::Text;
    Op op = Op::Eq;
    bool nullTest = false;   // "= NULL" / "<> NULL"
    QString text;            // literal for texts
    LikePattern like;
    qint64 integer = 0;      // Currency units, dates, Booleans, integers
    double real = 0;
    // Set for an integer field compared with a literal that is a number but not a whole one. For
    // "Qty > 2.5" the row's integer is widened to double and compared with 2.5.
    bool realCompare = false;

    bool eval(const DatasetRowSource &src, int row) const;
};

// AND and OR stop at the first operand that decides them. For a comparison, a field with a stored
// column is read in its raw form. A null value fails every comparison except the NULL tests, so
// "Qty <> 5" does not keep rows that have no Qty.
bool DatasetFilter::Node::eval(const DatasetRowSource &src, int row) const
{
    switch (kind) {
    case And:
        for (const auto &o : operands)
            if (!o->eval(src, row))
                return false;
        return true;
    case Or:
        for (const auto &o : operands)
            if (o->eval(src, row))
                return true;
        return false;
    case Compare:
        break;
    }
    const DatasetColumn *col = src.fieldColumn(field);
    if (col) {
        const bool isNull = col->isNull(row);
        if (nullTest)
            return (op == Op::Eq) == isNull;
        if (isNull)
            return false;
        // LIKE on a non-text field matches the value's text as fieldValueText gives it, folded
        // like the pattern's pieces.
        if (op == Op::Like) {
            const QString value = col->usesText() ? col->rawText(row).toString().toCaseFolded()
                                                  : fieldValueText(type, col->get(row)).toCaseFolded();
            return like.matches(value);
        }
        // Text and untyped fields compare by the sign of a case-insensitive compare(). Every type
        // not named here, such as currency, BCD, Boolean and date, compares its raw integer with
        // the literal, which was converted the same way at compile time.
        switch (type) {
        case DbType::Null:
        case DbType::Text: {
            const int c = col->rawText(row).compare(text, Qt::CaseInsensitive);
            return compareBy(op, c, 0);
        }
        case DbType::Float:
            return compareBy(op, col->rawReal(row), real);
        case DbType::Integer:
        case DbType::AutoInc:
            if (realCompare)
                return compareBy(op, double(col->rawInt(row)), real);
            return compareBy(op, col->rawInt(row), integer);
        case DbType::Blob:
            return false;
        default:
            return compareBy(op, col->rawInt(row), integer);
        }
    }
    // A computed (lookup) field: compare its value the slow way.
    const QVariant v = src.fieldValue(field, row);
    if (nullTest)
        return (op == Op::Eq) == v.isNull();
    if (v.isNull())
        return false;
    if (op == Op::Like || type == DbType::Text || type == DbType::Null) {
        const QString value = fieldValueText(type, v).toCaseFolded();
        if (op == Op::Like)
            return like.matches(value);
        return compareBy(op, fieldValueText(type, v).compare(text, Qt::CaseInsensitive), 0);
    }
    DatasetColumn one(type);
    one.appendNull();
    one.set(0, v);
    if (type == DbType::Float)
        return compareBy(op, one.rawReal(0), real);
    if (realCompare)
        return compareBy(op, double(one.rawInt(0)), real);
    return compareBy(op, one.rawInt(0), integer);
}

namespace {

// A recursive-descent parser: parseOr over parseAnd over parseFactor over parseCompare. AND binds
// tighter than OR, and there is no NOT.
class Parser {
public:
    Parser(std::vector<Token> tokens, const DatasetRowSource &src) : m_t(std::move(tokens)), m_src(src) {}

    std::unique_ptr<DatasetFilter::Node> parseAll()
    {
        auto node = parseOr();
        if (peek().kind != Token::End)
            throw filterError(QStringLiteral("第%1个字符处的“%2”多余。").arg(peek().pos).arg(describe(peek())));
        return node;
    }

private:
    const Token &peek() const { return m_t[m_i]; }
    Token take() { return m_t[m_i++]; }

    static QString describe(const Token &t)
    {
        switch (t.kind) {
        case Token::LParen: return QStringLiteral("(");
        case Token::RParen: return QStringLiteral(")");
        case Token::String: return QLatin1Char('\'') + t.text + QLatin1Char('\'');
        default: return t.text;
        }
    }

    // Operands joined by one kind of word (OR of ANDs, AND of factors).
    template <typename Operand>
    std::unique_ptr<DatasetFilter::Node> parseChain(Token::Kind word, DatasetFilter::Node::Kind kind, Operand operand)
    {
        auto first = (this->*operand)();
        if (peek().kind != word)
            return first;
        auto n = std::make_unique<DatasetFilter::Node>();
        n->kind = kind;
        n->operands.push_back(std::move(first));
        while (peek().kind == word) {
            take();
            n->operands.push_back((this->*operand)());
        }
        return n;
    }

    std::unique_ptr<DatasetFilter::Node> parseOr()
    {
        return parseChain(Token::Or, DatasetFilter::Node::Or, &Parser::parseAnd);
    }

    std::unique_ptr<DatasetFilter::Node> parseAnd()
    {
        return parseChain(Token::And, DatasetFilter::Node::And, &Parser::parseFactor);
    }

    std::unique_ptr<DatasetFilter::Node> parseFactor()
    {
        if (peek().kind == Token::LParen) {
            // Bounded, so that a text of many "(" cannot exhaust the stack.
            if (m_depth >= kMaxDepth)
                throw filterError(QStringLiteral("括号嵌套超过 %1 层。").arg(kMaxDepth));
            // The position of the '(' is kept for the message about an unmatched bracket.
            const int pos = take().pos;
            ++m_depth;
            auto node = parseOr();
            --m_depth;
            if (peek().kind != Token::RParen)
                throw filterError(QStringLiteral("第%1个字符起的括号没有配对。").arg(pos));
            take();
            return node;
        }
        return parseCompare();
    }

    // Each comparison is exactly a field name, an operator and a value. The name is resolved here
    // through the row source, so an unknown name fails at once. The node keeps the field index and
    // type found at compile time.
    std::unique_ptr<DatasetFilter::Node> parseCompare()
    {
        const Token name = take();
        if (name.kind == Token::End)
            throw filterError(QStringLiteral("条件不完整。"));
        if (name.kind != Token::Name)
            throw filterError(QStringLiteral("第%1个字符处应是字段名，而不是“%2”。").arg(name.pos).arg(describe(name)));
        auto n = std::make_unique<DatasetFilter::Node>();
        n->field = m_src.fieldIndex(name.text);
        if (n->field < 0)
            throw filterError(QStringLiteral("字段“%1”不存在。").arg(name.text));
        n->type = m_src.fieldType(n->field);
        const Token op = take();
        if (op.kind == Token::Like) {
            n->op = Op::Like;
        } else if (op.kind == Token::Operator) {
            static const std::pair<const char *, Op> ops[] = {{"=", Op::Eq},  {"<>", Op::Ne}, {"<", Op::Lt},
                                                              {">", Op::Gt},  {"<=", Op::Le}, {">=", Op::Ge}};
            bool found = false;
            for (const auto &[text, o] : ops)
                if (op.text == QLatin1String(text)) {
                    n->op = o;
                    found = true;
                }
            if (!found)
                throw filterError(QStringLiteral("第%1个字符处的运算符“%2”无效。").arg(op.pos).arg(op.text));
        } else {
            throw filterError(QStringLiteral("第%1个字符处应是比较运算符，而不是“%2”。")
                                  .arg(op.pos)
                                  .arg(op.kind == Token::End ? QStringLiteral("结尾") : describe(op)));
        }
        const Token value = take();
        // NULL is allowed only with = and <>, and it becomes a null test with no literal.
        if (value.kind == Token::Null) {
            if (n->op != Op::Eq && n->op != Op::Ne)
                throw filterError(QStringLiteral("NULL 只能用 = 或 <> 比较。"));
            n->nullTest = true;
            return n;
        }
        if (value.kind != Token::String && value.kind != Token::Number && value.kind != Token::Date &&
            value.kind != Token::Truth)
            throw filterError(QStringLiteral("第%1个字符处应是比较值，而不是“%2”。")
                                  .arg(value.pos)
                                  .arg(value.kind == Token::End ? QStringLiteral("结尾") : describe(value)));
        // LIKE needs a quoted pattern. It is compiled here, and the field's type does not affect
        // it, since eval matches text.
        if (n->op == Op::Like) {
            if (value.kind != Token::String)
                throw filterError(QStringLiteral("LIKE 的比较值须用单引号括起。"));
            n->like = LikePattern::compile(value.text);
            return n;
        }
        setLiteral(*n, name.text, value);
        return n;
    }

    // Turns the literal into the form eval compares for the field's type, or throws a message
    // naming the field, its kind and the literal. Only the token's text is used, so a quoted
    // number is accepted for numeric fields; date and TRUE/FALSE tokens are not.
    void setLiteral(DatasetFilter::Node &n, const QString &fieldName, const Token &value)
    {
        const auto notA = [&](const QString &what) {
            return filterError(QStringLiteral("字段“%1”是%2，不能与“%3”比较。").arg(fieldName, what, value.text));
        };
        switch (n.type) {
        case DbType::Null:
        case DbType::Text:
            n.text = value.text;
            return;
        case DbType::Blob:
            throw filterError(QStringLiteral("字段“%1”不能用于筛选。").arg(fieldName));
        case DbType::Integer:
        case DbType::AutoInc:
        // A whole number keeps an exact integer comparison: "Qty >= 10" sets integer 10, while
        // "Qty >= 9.5" sets real 9.5 and realCompare. A float field reads only real.
        case DbType::Float: {
            bool ok = false;
            n.real = value.text.trimmed().toDouble(&ok);
            if (!ok || value.kind == Token::Date || value.kind == Token::Truth)
                throw notA(QStringLiteral("数字"));
            const qint64 i = value.text.trimmed().toLongLong(&ok);
            n.integer = i;
            n.realCompare = !ok;
            return;
        }
        case DbType::Currency:
        case DbType::Bcd: {
            const std::optional<Currency> c =
                value.kind == Token::Date || value.kind == Token::Truth ? std::nullopt : Currency::parse(value.text);
            if (!c)
                throw notA(QStringLiteral("数字"));
            n.integer = c->units();
            return;
        }
        case DbType::Boolean: {
            QVariant v;
            try {
                v = convertFieldValue(DbType::Boolean, value.text, fieldName);
            } catch (const DbError &) {
                throw notA(QStringLiteral("是非值"));
            }
            n.integer = v.toBool() ? 1 : 0;
            return;
        }
        // A date literal is parsed as a date-time and then stored into a one-row column of the
        // field's own type. A Date field therefore gets the raw value a Date column holds. An
        // empty or unparseable text is refused.
        case DbType::Date:
        case DbType::DateTime: {
            QVariant v;
            try {
                v = convertFieldValue(DbType::DateTime, value.text, fieldName);
            } catch (const DbError &) {
                throw notA(QStringLiteral("日期"));
            }
            if (v.isNull())
                throw notA(QStringLiteral("日期"));
            DatasetColumn one(n.type);
            one.appendNull();
            one.set(0, v);
            n.integer = one.rawInt(0);
            return;
        }
        }
    }

    // Limits only how deep parentheses may nest; AND and OR chains are flat and need no limit.
    static constexpr int kMaxDepth = 64;
    std::vector<Token> m_t;
    size_t m_i = 0;
    int m_depth = 0;
    const DatasetRowSource &m_src;
};

}  // namespace

DatasetFilter::DatasetFilter() = default;
DatasetFilter::~DatasetFilter() = default;
DatasetFilter::DatasetFilter(DatasetFilter &&) noexcept = default;
DatasetFilter &DatasetFilter::operator=(DatasetFilter &&) noexcept = default;

// A blank text gives a filter with no root, which keeps every row. Any other text must parse
// completely, or a DbError is thrown and no filter is returned.
DatasetFilter DatasetFilter::compile(const QString &text, const DatasetRowSource &source)
{
    DatasetFilter f;
    if (text.trimmed().isEmpty())
        return f;
    Parser p(tokenize(text), source);
    f.m_root = p.parseAll();
    return f;
}

// Builds a contains-search term in which every typed character stands for itself. '*', '%' and '['
// are each put in brackets, and quotes are doubled. For example, field "Name" with typed "50%"
// gives "[Name] LIKE '*50[%]*'".
QString DatasetFilter::containsTerm(const QString &field, const QString &typed)
{
    QString pattern;
    pattern.reserve(typed.size() + 8);
    for (const QChar c : typed) {
        if (c == QLatin1Char('*') || c == QLatin1Char('%') || c == QLatin1Char('['))
            pattern += QLatin1Char('[') + QString(c) + QLatin1Char(']');
        else if (c == QLatin1Char('\''))
            pattern += QLatin1String("''");
        else
            pattern += c;
    }
    return QStringLiteral("[%1] LIKE '*%2*'").arg(field, pattern);
}

// Without a root, from a blank text, every row is kept.
bool DatasetFilter::matches(const DatasetRowSource &source, int row) const
{
    return !m_root || m_root->eval(source, row);
}
