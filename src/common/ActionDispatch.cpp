/*
 * Runs an action and handles each exception it throws: a silent stop ends quietly, a database
 * failure is logged and shown, a file-write failure is only shown.
 */
#include "ActionDispatch.h"

#include "DbError.h"
#include "TavuFunctions.h"

void RunAction(const std::function<void()> &action, QWidget *owner)
{
    try {
        action();
    } catch (const StopSilently &) {
    } catch (const DbError &e) {
        AppendErrLog(e.logText());
        ShowWarningBox(e.message(), owner);
    } catch (const FileWriteError &e) {
        ShowWarningBox(e.message(), owner);
    } catch (const std::exception &e) {
        // Any other standard exception is also logged and shown, its text read in the local 8-bit
        // encoding.
        AppendErrLog(QString::fromLocal8Bit(e.what()));
        ShowWarningBox(QString::fromLocal8Bit(e.what()), owner);
    }
}
