/*
 * Reads and writes layout files on disk and connects them to the tdPrint Dataset. LoadLayoutFile
 * checks that the file exists, opens it, refuses oversized files, reads it and decodes it.
 * SaveLayoutFile encodes first and then saves atomically. The Dataset overloads go through
 * FillLayoutRecord and LayoutOfRecord, and DoFixRptCargoWord uses them to rewrite a placeholder in
 * each row's text and save the result.
 */
#include "PrintLayoutFile.h"

#include "AtomicFile.h"
#include "AdtgFile.h"
#include "Dataset.h"
#include "DbError.h"
#include "PrintLayoutRecord.h"
#include "TavuConsts.h"

#include <QDir>
#include <QFile>

QString LayoutFilePath(const QString &billCode)
{
    // An empty DBSetDir means no book is open; otherwise the path is the code plus ".rpt" in that
    // folder.
    if (DBSetDir.isEmpty())
        throw DbError(DbError::CannotOpen, QStringLiteral("没有打开的账册，找不到打印样式文件的文件夹。"));
    return QDir(DBSetDir).filePath(billCode + QStringLiteral(".rpt"));
}

Layout LoadLayoutFile(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        throw DbError(DbError::CannotOpen, QStringLiteral("打印样式文件“%1”不存在。").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(DbError::CannotOpen, QStringLiteral("打印样式文件“%1”无法打开：%2").arg(path, f.errorString()));
    // A huge file is refused before it is read.
    if (f.size() > Adtg::MaxFileSize)
        throw DbError(DbError::Generic, QStringLiteral("打印样式文件“%1”有 %2 字节，不是打印样式文件。")
                                            .arg(path, QString::number(f.size())));
    const QByteArray bytes = f.readAll();
    // readAll reports no failure itself, so the device error is checked after it.
    if (f.error() != QFileDevice::NoError)
        throw DbError(DbError::CannotOpen, QStringLiteral("打印样式文件“%1”无法读取：%2").arg(path, f.errorString()));
    return decodeLayoutFile(bytes, path);
}

void SaveLayoutFile(const Layout &layout, const QString &path)
{
    // Encoding comes first, so a layout that encodeLayoutFile refuses leaves the existing file
    // untouched.
    const QByteArray bytes = encodeLayoutFile(layout, path);
    auto failed = [&](const QString &why) {
        return DbError(DbError::Generic, QStringLiteral("打印样式文件“%1”无法保存：%2").arg(path, why));
    };
    QString why;
    if (!SaveFileAtomically(path, bytes, &why))
        throw failed(why);
}

void LoadLayoutFile(Dataset &tdPrint, const QString &path)
{
    FillLayoutRecord(tdPrint, LoadLayoutFile(path));
}

void SaveLayoutFile(const Dataset &tdPrint, const QString &path)
{
    SaveLayoutFile(LayoutOfRecord(tdPrint), path);
}

void DoFixRptCargoWord(Dataset &tdPrint, const QString &file, const QString &colNameCargo)
{
    LoadLayoutFile(tdPrint, file);
    const QString word = u'[' + colNameCargo + u']';
    DataField &printText = tdPrint.FieldByName(QStringLiteral("printText"));
    for (tdPrint.First(); !tdPrint.Eof(); tdPrint.Next()) {
        tdPrint.Edit();
        // Replaces every "[货品]", so with colNameCargo "货号" it becomes "[货号]"; rows without it are
        // posted unchanged.
        printText.setAsString(printText.AsString().replace(QStringLiteral("[货品]"), word));
        try {
            tdPrint.Post();
        } catch (const DbError &e) {
            tdPrint.Cancel();
            throw DbError(e.kind(), QStringLiteral("打印样式文件“%1”无法改写：%2").arg(file, e.message()));
        }
    }
    // Saved only after every row has been rewritten.
    SaveLayoutFile(tdPrint, file);
}
