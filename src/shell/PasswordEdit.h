#pragma once
// A masked password box that turns a single quote into a double quote however
// the text arrives (typing, pasting, dropping, input methods).
#include <QLineEdit>
#include <QValidator>

class TQuoteValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

class TPasswordEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TPasswordEdit(QWidget *parent = nullptr);
};
