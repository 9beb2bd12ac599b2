#pragma once

#include <QString>
#include <QStringList>

namespace lumo::platform {

// How a run through pkexec went.
struct ElevatedRun {
    enum class Outcome {
        finished,    // the program ran as root; exitCode is its code
        unavailable, // there is no pkexec
        refused,     // the user dismissed the password dialog, or was not allowed
    };
    Outcome outcome = Outcome::unavailable;
    int exitCode = -1;
};

// Starts `program` with `arguments` as root through pkexec (looked up in PATH), handing over
// the session variables that are set (XAUTHORITY defaults to ~/.Xauthority when that file is
// there, as X clients assume), and waits for its end. Standard input and output stay the
// caller's.
ElevatedRun runElevated(const QString& program, const QStringList& arguments);

} // namespace lumo::platform
