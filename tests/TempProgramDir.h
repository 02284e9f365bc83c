#pragma once
#include "ProgramDir.h"

#include <QTemporaryDir>
#include <QtGlobal>

// Points the program folder at a fresh temporary folder for the life of the object.
class TempProgramDir {
public:
    TempProgramDir()
    {
        qputenv("MH_PROGRAM_DIR", m_dir.path().toUtf8());
        ProgramDir::reset();
    }
    ~TempProgramDir()
    {
        qunsetenv("MH_PROGRAM_DIR");
        ProgramDir::reset();
    }
    TempProgramDir(const TempProgramDir &) = delete;
    TempProgramDir &operator=(const TempProgramDir &) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
