#pragma once

#include "core/signature.h"

#include <QList>
#include <QString>

namespace lumo {

// <root>/etc/velmora/trusted-keys: where an operator puts the public keys of the repositories
// of their own.
QString operatorKeysFolder();

// The keys a repository signature may come from: those built into the program, and the
// operator's "*.pub" files, each only when neither it nor its folder could have been written
// by anyone with fewer rights than this program (a refused file is logged and left out).
QList<PublicKey> trustedRepositoryKeys(const QString& operatorFolder = operatorKeysFolder());

} // namespace lumo
