#pragma once

#include "repository/repository_trust.h"

#include <QByteArrayView>
#include <QString>

namespace lumo::lumpkg {

// Why a package index was refused, as one phrase of the one-line error; empty for an accepted
// one.
QString refusalText(const RepositoryTrust::Verdict& verdict);

// What a pinned digest that does not match says.
QString pinMismatchText();

// 64 lower-case hexadecimal digits, as a pinned index digest is written.
bool isSha256Digest(const QString& text);

} // namespace lumo::lumpkg
