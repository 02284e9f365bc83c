#pragma once
// Putting a downloaded program file in place of ours. The download goes to
// "<program>.new"; the old program is kept as "<program>.old" and the new one
// is renamed over the program's name in one step, so that the name always
// names a complete program.
#include <QString>

QString NewProgramFile(const QString &program);  // "<program>.new"
QString OldProgramFile(const QString &program);  // "<program>.old"

// One upgrade at a time among the programs that share a program file: an
// open-file-description lock on "<program>.lock", dropped by the kernel when
// the program ends.
class UpgradeLock {
public:
    UpgradeLock() = default;
    ~UpgradeLock();
    UpgradeLock(UpgradeLock &&other) noexcept;
    UpgradeLock &operator=(UpgradeLock &&other) noexcept;
    UpgradeLock(const UpgradeLock &) = delete;
    UpgradeLock &operator=(const UpgradeLock &) = delete;

    // Not held when another program holds it or the lock file cannot be made.
    static UpgradeLock tryAcquire(const QString &program);
    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};

// Deletes "<program>.new" and "<program>.old"; false when one of them stays.
bool RemoveUpgradeLeftovers(const QString &program);

// Puts "<program>.new" (complete and verified) in the program's place: synced
// to disk, given the old program's permissions with execute where read is
// allowed, the old program kept as "<program>.old" (a hard link, or a copy
// where the file system refuses links), then renamed over the program. False
// with the reason when a step fails; the program file is then the old one.
bool InstallNewProgram(const QString &program, QString *why = nullptr);
