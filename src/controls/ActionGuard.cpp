/*
 * Runs an action and turns its failures into a false result: StopSilently gives no message, a
 * DbError shows its own message and any other std::exception its what() text read as UTF-8; other
 * thrown types are not caught here.
 */
#include "ActionGuard.h"

#include "DbError.h"
#include "TavuFunctions.h"

bool guardAction(QWidget *owner, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const StopSilently &) {
    } catch (const DbError &e) {
        ShowWarningBox(e.message(), owner);
    } catch (const std::exception &e) {
        ShowWarningBox(QString::fromUtf8(e.what()), owner);
    }
    return false;
}
