#pragma once
// The parts of a zip package (an .xlsx file) by name, read through minizip
// within a byte budget shared by all parts. Errors go through ExcelRead.
#include "ExcelBook.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class ZipPackage {
public:
    // Opens the package and lists its parts. Throws ExcelError.
    ZipPackage(const QString &path, const ExcelLimits &limits);
    ~ZipPackage();
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;

    // Part names compare without regard to case, as the package format says.
    bool contains(const QString &name) const;
    // The whole part; throws ExcelError when it is missing (required), damaged,
    // encrypted or beyond the budget. A missing optional part gives an empty array.
    QByteArray read(const QString &name, bool required = true);

private:
    struct Part {
        quint64 posInCentralDir = 0;
        quint64 numFile = 0;
        bool encrypted = false;
    };
    void listParts();

    QString m_path;
    const ExcelLimits &m_limits;
    void *m_zip = nullptr;
    QHash<QString, Part> m_parts;   // folded name -> position
    qint64 m_read = 0;              // bytes inflated so far
};
