#include "RawDevice.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString timedOut(int timeoutMs)
{
    return QStringLiteral("打印机 %1 秒内没有接收数据").arg(timeoutMs / 1000.0);
}

// A FIFO or socket whose reader has gone raises SIGPIPE on write, which would
// end the program: hold it back on this thread while writing and drop the one
// this write caused.
class SigPipeBlock {
public:
    SigPipeBlock()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
    }
    ~SigPipeBlock()
    {
        if (m_gotPipe && !m_wasPending) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    void gotPipe() { m_gotPipe = true; }

private:
    sigset_t m_old;
    bool m_wasPending = false;
    bool m_gotPipe = false;
};

}  // namespace

namespace RawDevice {

bool write(const QString &path, const QByteArray &bytes, int timeoutMs, QString *error)
{
    // No O_CREAT: a mistyped device path must fail, not leave a file behind.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = systemText(errno);
        return false;
    }
    SigPipeBlock sigPipe;
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    bool pollSaidReady = false;
    QElapsedTimer idle;   // time since the device last took a byte
    idle.start();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n > 0) {
            p += n;
            left -= n;
            idle.restart();
            pollSaidReady = false;
            continue;
        }
        const int err = n < 0 ? errno : EAGAIN;
        if (err == EINTR)
            continue;
        if (err != EAGAIN) {
            if (err == EPIPE)
                sigPipe.gotPipe();
            *error = systemText(err);
            ok = false;
            break;
        }
        const qint64 wait = timeoutMs - idle.elapsed();
        if (wait <= 0) {
            *error = timedOut(timeoutMs);
            ok = false;
            break;
        }
        // Some drivers answer poll at once whether or not they can take data:
        // then wait a little before trying again instead of spinning.
        if (pollSaidReady) {
            const timespec pause{0, 20'000'000};
            nanosleep(&pause, nullptr);
        }
        pollfd pfd{fd, POLLOUT, 0};
        pollSaidReady = ::poll(&pfd, 1, int(wait)) > 0;
    }
    // A USB printer's last block may still be on its way, and closing the
    // file would drop it: wait until the device is ready for more.
    while (ok) {
        pollfd pfd{fd, POLLOUT, 0};
        const int r = ::poll(&pfd, 1, int(qMax<qint64>(0, timeoutMs - idle.elapsed())));
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0) {
            *error = timedOut(timeoutMs);
            ok = false;
        }
        break;
    }
    if (::close(fd) != 0 && ok) {
        *error = systemText(errno);
        ok = false;
    }
    return ok;
}

}  // namespace RawDevice
